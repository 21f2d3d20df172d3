// wirekit/window_impl.h - serves one session by async select onto a hidden window.
//
// Handlers run on the thread that constructed the object, inside its message dispatch: that
// thread must run a message loop. A read notification is checked with a zero-time select first,
// so a stale one (the data was read already) calls nothing.
//
// Virtual operations in slot order: OnUserNotify (inherited), destructor.
#pragma once

#include "wirekit/config.h"
#include "wirekit/sync_session.h"
#include "wirekit/window_base.h"

class WIREKIT_API KWindowImpl : public KWindowBase {
 public:
  // The message that Winsock posts: wParam the socket, lParam the event (low word) and error.
  enum : unsigned int { kSocketMessage = WM_APP + 1001 };

  explicit KWindowImpl(KSyncSessionBase* session);
  ~KWindowImpl() override;

  // Socket events onto the window; 1, or 0 with the Winsock reason.
  int Register(SOCKET socket, long events);
  // A window timer reported to the session's OnTimer; the platform's results.
  unsigned int SetTimer(unsigned int timer, unsigned long period);
  int KillTimer(unsigned int timer);

 protected:
  static LRESULT CALLBACK WindowProc(HWND window, unsigned int message, WPARAM wParam, LPARAM lParam);

  KSyncSessionBase* session_;

 private:
  static void DispatchSocketMessage(KSyncSessionBase* session, WPARAM wParam, LPARAM lParam);
};
