// What the login window knows of the session that shows it, and all it knows: the status message
// that the session worker sends it, and the requests it hands on. The session layer speaks this
// from above; the window never sees the session record.
#pragma once

#include <windows.h>

#include <string>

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

// The window's way into the session: handed to it before it is shown. Every call returns at once
// (the worker does the rest on its own thread) and is made on the window's thread.
class LoginRequests {
 public:
  // The texts as the player typed them, in the system's ANSI code page, checked by the window.
  virtual void RequestLogin(const std::string& name, const std::string& password) = 0;
  virtual void RequestRegistration(const std::string& name, const std::string& password, const std::string& email) = 0;
  // The player chose to play without the score service.
  virtual void SwitchServiceOff() = 0;

 protected:
  ~LoginRequests() = default;
};

}  // namespace scorelink
