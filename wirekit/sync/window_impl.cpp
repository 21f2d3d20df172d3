/*
 * Delivers socket activity and timers to a session through window messages, so the handlers run on
 * the thread that owns the window and pumps its messages. Register and SetTimer make Windows send
 * them; WindowProc finds the session through the window's user data.
 */
#include "wirekit/window_impl.h"

namespace {

// 1 readable, 0 not, SOCKET_ERROR with the reason in the last error.
int PollReadable(SOCKET socket) {
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(socket, &readable);
  // A zero timeout makes select return at once instead of blocking the message loop.
  timeval now = {0, 0};
  return select(0, &readable, nullptr, nullptr, &now);
}

void DispatchRead(KSyncSessionBase* session, SOCKET socket) {
  const int result = PollReadable(socket);
  // A result of 0 calls nothing: the data may already have been read before this message was
  // handled.
  if (result > 0) {
    session->OnRead(socket, 0);
  } else if (result == SOCKET_ERROR) {
    const int error = WSAGetLastError();
    if (error != 0) session->OnRead(socket, error);
  }
}

}  // namespace

KWindowImpl::KWindowImpl(KSyncSessionBase* session) : KWindowBase(WindowProc), session_(session) { CreateSinkWindow(); }

// The base destructor calls this again, finds no window and does nothing.
KWindowImpl::~KWindowImpl() { DestroySinkWindow(); }

int KWindowImpl::Register(SOCKET socket, long events) {
  return WSAAsyncSelect(socket, window_, kSocketMessage, events) == SOCKET_ERROR ? 0 : 1;
}

unsigned int KWindowImpl::SetTimer(unsigned int timer, unsigned long period) {
  return static_cast<unsigned int>(::SetTimer(window_, timer, period, nullptr));
}

int KWindowImpl::KillTimer(unsigned int timer) { return ::KillTimer(window_, timer); }

LRESULT CALLBACK KWindowImpl::WindowProc(HWND window, unsigned int message, WPARAM wParam, LPARAM lParam) {
  // Null until CreateSinkWindow stores the pointer and again once DestroySinkWindow clears it;
  // such messages get default handling only.
  KWindowBase* base = reinterpret_cast<KWindowBase*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  KSyncSessionBase* session = base != nullptr ? static_cast<KWindowImpl*>(base)->session_ : nullptr;
  if (session != nullptr) {
    if (message == WM_TIMER) session->OnTimer(static_cast<unsigned int>(wParam));
    if (message == kSocketMessage) DispatchSocketMessage(session, wParam, lParam);
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

void KWindowImpl::DispatchSocketMessage(KSyncSessionBase* session, WPARAM wParam, LPARAM lParam) {
  const SOCKET socket = static_cast<SOCKET>(wParam);
  // The high word holds the error, the low word the event: 0x274D0010 is FD_CONNECT (0x10) with
  // error 10061, connection refused.
  const unsigned long error = WSAGETSELECTERROR(lParam);
  switch (WSAGETSELECTEVENT(lParam)) {
    case FD_READ:
      DispatchRead(session, socket);  // the error word is not used for reads
      break;
    case FD_WRITE:
      session->OnWrite(socket, error);
      break;
    case FD_CONNECT:
      session->OnConnect(socket, error);
      break;
    case FD_CLOSE:
      session->OnClose(socket, error);
      break;
    default:
      break;
  }
}
