// The session worker: router, front-end list, front-end connection, login and registration.
#pragma once

#include <windows.h>

namespace scorelink {
class ServiceConnection;

// Window message from the worker to the login window, sent synchronously; wParam is a status
// code, lParam 0.
constexpr UINT WM_SESSION_STATUS = WM_APP + 1001;

enum SessionStatus {
  kStatusConnected = 0,  // a front-end answers; requests can be made
  kStatusLoggedIn = 1,
  kStatusRequestFailed = 2,  // login or registration refused, wrong reply or none
  kStatusRegistered = 3,     // or a registration lacked a text and was not sent
  kStatusRouterUnreachable = 4,
  kStatusNoRouterList = 5,
  kStatusFrontEndFailed = 6,  // one entry; the next is tried
  kStatusNoFrontEnd = 7,
};

// True when the player logged in or registered (the connection stays open and logged in);
// false when the configuration lacks the router (result code 4), the network failed or the
// wait for requests failed (result code left as it was).
bool zqGameInitNetwork(ServiceConnection* connection, HWND window);
}  // namespace scorelink
