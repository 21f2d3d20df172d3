#include "protocol/service_connection.h"

#include "config/settings.h"

namespace scorelink {

namespace {

// A thread that no longer runs: its object is signalled, or gone with its last handle.
bool Ended(LONG thread) {
  HANDLE handle = OpenThread(SYNCHRONIZE, FALSE, static_cast<DWORD>(thread));
  if (!handle) return GetLastError() == ERROR_INVALID_PARAMETER;
  const bool ended = WaitForSingleObject(handle, 0) == WAIT_OBJECT_0;
  CloseHandle(handle);
  return ended;
}

}  // namespace

ServiceConnection::ServiceConnection() : freed_(CreateEventA(nullptr, FALSE, FALSE, nullptr)) {}

ServiceConnection::~ServiceConnection() {
  if (freed_) CloseHandle(freed_);
}

bool ServiceConnection::TryTake(LONG me, LONG holder) {
  if (holder != 0 && !Ended(holder)) return false;
  if (InterlockedCompareExchange(&holder_, me, holder) != holder) return false;
  depth_ = 1;
  return true;
}

// Each exchange of a session takes the turn once, and nearly always finds it free: that path is
// one interlocked step. Only a thread that finds it held waits, on the give-back event and on
// the holder's thread, so that a holder which ended (a worker stopped by force in the middle of
// an exchange) does not keep the turn.
bool ServiceConnection::TakeTurn(DWORD ms) {
  if (!freed_) return false;
  const LONG me = static_cast<LONG>(GetCurrentThreadId());
  if (holder_ == me) {
    ++depth_;
    return true;
  }
  if (TryTake(me, 0)) return true;
  InterlockedIncrement(&waiters_);
  const ULONGLONG deadline = GetTickCount64() + ms;
  bool taken = false;
  for (;;) {
    // Counted as a waiter before this look: a give-back from now on sets the event.
    const LONG holder = holder_;
    if (TryTake(me, holder)) {
      taken = true;
      break;
    }
    const ULONGLONG now = GetTickCount64();
    if (now >= deadline) break;
    const DWORD left = static_cast<DWORD>(deadline - now);
    HANDLE thread = holder != 0 ? OpenThread(SYNCHRONIZE, FALSE, static_cast<DWORD>(holder)) : nullptr;
    // The holder ended, and its last handle closed, since the look above: its end can no longer
    // be waited for, and nothing else would wake this wait. Look again.
    if (holder != 0 && thread == nullptr && GetLastError() == ERROR_INVALID_PARAMETER) continue;
    HANDLE wakes[2] = {freed_, thread};
    WaitForMultipleObjects(thread ? 2 : 1, wakes, FALSE, left);
    if (thread) CloseHandle(thread);
  }
  // A give-back meant for this thread that it no longer waits for goes on to the next waiter.
  if (InterlockedDecrement(&waiters_) > 0 && !taken) SetEvent(freed_);
  return taken;
}

void ServiceConnection::GiveBackTurn() {
  if (holder_ != static_cast<LONG>(GetCurrentThreadId())) return;
  if (--depth_ > 0) return;
  InterlockedExchange(&holder_, 0);
  if (waiters_ > 0) SetEvent(freed_);
}

bool ServiceConnection::Connect(const char* host, unsigned short port) {
  return ConnectWithin(host, port, CurrentSettings().connectWaitMs);
}

bool ServiceConnection::ConnectWithin(const char* host, unsigned short port, DWORD waitMs) {
  ready_.store(false);
  targetHost_ = host ? host : "";
  targetPort_ = port;
  u_long nonBlocking = 1;
  const int noDelay = 1;
  socket_.Close();  // a connection still open would otherwise leak its handle
  socket_.SetConnectWaitMs(waitMs);
  bool connected =
      socket_.Create(SOCK_STREAM, 0, AF_INET) && socket_.IOCtl(FIONBIO, &nonBlocking) &&
      socket_.ConnectWait(host ? host : "", port) &&
      socket_.SetSockOpt(IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&noDelay), sizeof noDelay);
  if (!connected) {
    socket_.Close();
    return false;
  }
  errorCode_ = 0;
  return true;
}

}  // namespace scorelink
