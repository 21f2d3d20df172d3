// The session worker: router, front-end list, front-end connection, login and registration.
#pragma once

#include <windows.h>

#include "ui/session_link.h"

namespace scorelink {
class ServiceConnection;

// Reports each step to `window` (session_status.h). True when the player logged in or
// registered (the connection stays open and logged in); false when the configuration lacks the
// router (result code 4), the network failed or the wait for requests failed (result code left
// as it was).
bool zqGameInitNetwork(ServiceConnection* connection, HWND window, int gameId);
}  // namespace scorelink
