// The session worker: router, front-end list, front-end connection, login and registration.
#pragma once

#include <windows.h>

namespace scorelink {
class ServiceConnection;

// Window message from the worker to the login window; wParam is a status code.
constexpr UINT WM_SESSION_STATUS = WM_APP + 1001;

// True when the player logged in or registered; false on failure (result code 4 for an
// incomplete configuration, else 0).
bool zqGameInitNetwork(ServiceConnection* connection, HWND window);
}  // namespace scorelink
