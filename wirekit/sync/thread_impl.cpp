/*
 * Runs a worker thread that sleeps on three events (stop, I/O and network) and turns Winsock
 * activity into calls on a session. Register ties a socket to the network event; when it fires,
 * the loop collects what happened and a dispatcher gets this object along with the record. The
 * On... handlers pass their socket and error on to the session, if there is one. The stop flag is
 * shared between the loop and the code that starts or stops it.
 */
#include "wirekit/thread_impl.h"

#include <cstring>

#include "detail/settings.h"
#include "sync/network_events.h"

namespace {

// The order must match waitList in ServeNetwork. When several events are signaled, the wait
// reports the lowest index, so stop goes before I/O and I/O before network.
enum WaitIndex { kStopIndex, kIoIndex, kNetworkIndex, kWaitCount };

HANDLE NewManualResetEvent() { return CreateEventA(nullptr, TRUE, FALSE, nullptr); }

bool StartWinsock() {
  WSADATA data;
  return WSAStartup(MAKEWORD(2, 0), &data) == 0;
}

}  // namespace

KThreadImpl::KThreadImpl(KSyncSessionBase* session, const StartGate& gate)
    : KThreadBase(NetworkThreadProc),
      network_event_(nullptr),
      io_event_(nullptr),
      session_(session),
      wait_timeout_(wirekit::detail::CurrentSettings().networkWaitTimeoutMs),
      stop_flag_(false),
      winsock_started_(false) {
  CreateEvents();
  HoldUntil(gate);
  StartThread(true);
}

KThreadImpl::KThreadImpl(const StartGate& gate) : KThreadImpl(static_cast<KSyncSessionBase*>(nullptr), gate) {}

KThreadImpl::KThreadImpl(LPTHREAD_START_ROUTINE procedure, bool start, const StartGate& gate)
    : KThreadBase(procedure),
      network_event_(nullptr),
      io_event_(nullptr),
      session_(nullptr),
      wait_timeout_(wirekit::detail::CurrentSettings().networkWaitTimeoutMs),
      stop_flag_(false),
      winsock_started_(false) {
  if (!start) return;
  CreateEvents();
  HoldUntil(gate);
  StartThread(true);
}

KThreadImpl::~KThreadImpl() {
  // The flag goes up before StopThread so that a loop waking from its wait leaves without handling
  // more. The handles are closed last because the loop waits on them.
  stop_flag_ = true;
  StopThread();
  if (network_event_ != nullptr) CloseHandle(network_event_);
  if (io_event_ != nullptr) CloseHandle(io_event_);
}

void KThreadImpl::CreateEvents() {
  network_event_ = NewManualResetEvent();
  io_event_ = NewManualResetEvent();
}

// Returns 1 on success, 0 on failure. WSAEventSelect also makes the socket non-blocking and
// replaces its earlier event selection.
int KThreadImpl::Register(SOCKET socket, long events) {
  return WSAEventSelect(socket, network_event_, events) == SOCKET_ERROR ? 0 : 1;
}

HANDLE KThreadImpl::GetIoEvent() { return io_event_; }

int KThreadImpl::OnBeforeEnter() {
  if (!StartWinsock()) return 0;
  winsock_started_ = true;
  return 1;
}

int KThreadImpl::OnBeforeExit() {
  // Cleared so that a second exit (a forced stop after the thread's own) cannot undo a start
  // that someone else still holds.
  if (winsock_started_) WSACleanup();
  winsock_started_ = false;
  return 1;
}

int KThreadImpl::OnRead(SOCKET socket, unsigned long error) {
  if (session_ == nullptr) return 0;
  session_->OnRead(socket, error);
  return error == 0 && socket != INVALID_SOCKET ? 1 : 0;
}

int KThreadImpl::OnClose(SOCKET socket, unsigned long error) {
  if (session_ != nullptr) session_->OnClose(socket, error);
  return 0;
}

int KThreadImpl::OnWrite(SOCKET socket, unsigned long error) {
  if (session_ != nullptr) session_->OnWrite(socket, error);
  return 0;
}

int KThreadImpl::OnConnect(SOCKET socket, unsigned long error) {
  if (session_ != nullptr) session_->OnConnect(socket, error);
  return 0;
}

SOCKET KThreadImpl::GetSocket() { return session_ != nullptr ? session_->GetSocket() : INVALID_SOCKET; }

void KThreadImpl::HandleTimeout() {}

int KThreadImpl::HandleIoEvents() { return 0; }

int KThreadImpl::Start() {
  // Must be cleared before the thread starts, or ServeNetwork would skip its loop at once.
  stop_flag_ = false;
  return StartThread();
}

int KThreadImpl::Stop() {
  stop_flag_ = true;
  return StopThread();
}

DWORD WINAPI KThreadImpl::NetworkThreadProc(void* object) {
  // Winsock counts its starts: this one is separate from the one OnBeforeEnter takes, and each has
  // its own WSACleanup.
  if (!StartWinsock()) return 0;
  try {
    if (object != nullptr) static_cast<KThreadImpl*>(object)->ServeNetwork();
  } catch (...) {
    // A handler that throws ends the thread here: no exit hook, no clean-up of this start.
    return 0;
  }
  WSACleanup();
  return 0;
}

void KThreadImpl::ServeNetwork() {
  OnBeforeEnter();
  const HANDLE waitList[kWaitCount] = {stop_event_, io_event_, network_event_};
  while (!stop_flag_) {
    const DWORD result = WaitForMultipleObjects(kWaitCount, waitList, FALSE, wait_timeout_);
    // The flag may have been set during the wait, so it is checked again before any handler runs.
    if (stop_flag_) break;
    if (!HandleWaitResult(result)) break;
  }
  OnBeforeExit();
}

// Returns false to end the loop, true to wait again.
bool KThreadImpl::HandleWaitResult(DWORD result) {
  switch (result) {
    case WAIT_TIMEOUT:
      HandleTimeout();
      return true;
    case WAIT_OBJECT_0 + kStopIndex:
      return false;
    case WAIT_OBJECT_0 + kIoIndex:
      HandleIoEvents();
      return true;
    case WAIT_OBJECT_0 + kNetworkIndex: {
      WSANETWORKEVENTS events;
      std::memset(&events, 0, sizeof(events));
      // Passing the event here also resets it; being manual-reset, it would otherwise stay
      // signaled and the next wait would return immediately. Without a session the socket is
      // INVALID_SOCKET, so the call fails and the loop ends.
      if (WSAEnumNetworkEvents(GetSocket(), network_event_, &events) == SOCKET_ERROR) return false;
      wirekit::detail::DispatchNetworkEvents(*this, events);
      return true;
    }
    default:  // a failed wait is tried again
      return true;
  }
}
