// The seam between the session worker and the login window: the worker reports each step of
// the session to the window with one message, and the window acts on the named status.
#pragma once

#include <windows.h>

namespace scorelink {

// Sent synchronously by the worker thread: the worker goes on once the window has handled it.
// wParam is a SessionStatus, lParam 0.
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

}  // namespace scorelink
