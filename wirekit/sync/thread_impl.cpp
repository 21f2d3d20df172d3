#include "wirekit/thread_impl.h"

#include <cstring>

#include "sync/network_events.h"

namespace {

enum WaitIndex { kStopIndex, kIoIndex, kNetworkIndex, kWaitCount };

HANDLE NewManualResetEvent() { return CreateEventA(nullptr, TRUE, FALSE, nullptr); }

bool StartWinsock() {
  WSADATA data;
  return WSAStartup(MAKEWORD(2, 0), &data) == 0;
}

}  // namespace

unsigned long KThreadImpl::s_waitTimeoutMs = KThreadImpl::kWaitTimeoutMs;

KThreadImpl::KThreadImpl(KSyncSessionBase* session, const StartGate& gate)
    : KThreadBase(NetworkThreadProc),
      networkEvent_(nullptr),
      ioEvent_(nullptr),
      session_(session),
      waitTimeout_(s_waitTimeoutMs),
      stopFlag_(false),
      winsockStarted_(false) {
  CreateEvents();
  HoldUntil(gate);
  StartThread(true);
}

KThreadImpl::KThreadImpl(const StartGate& gate) : KThreadImpl(static_cast<KSyncSessionBase*>(nullptr), gate) {}

KThreadImpl::KThreadImpl(LPTHREAD_START_ROUTINE procedure, bool start, const StartGate& gate)
    : KThreadBase(procedure),
      networkEvent_(nullptr),
      ioEvent_(nullptr),
      session_(nullptr),
      waitTimeout_(s_waitTimeoutMs),
      stopFlag_(false),
      winsockStarted_(false) {
  if (!start) return;
  CreateEvents();
  HoldUntil(gate);
  StartThread(true);
}

KThreadImpl::~KThreadImpl() {
  stopFlag_ = true;
  StopThread();
  if (networkEvent_ != nullptr) CloseHandle(networkEvent_);
  if (ioEvent_ != nullptr) CloseHandle(ioEvent_);
}

void KThreadImpl::CreateEvents() {
  networkEvent_ = NewManualResetEvent();
  ioEvent_ = NewManualResetEvent();
}

int KThreadImpl::Register(unsigned int socket, long events) {
  return WSAEventSelect(socket, networkEvent_, events) == SOCKET_ERROR ? 0 : 1;
}

HANDLE KThreadImpl::GetIoEvent() { return ioEvent_; }

int KThreadImpl::OnBeforeEnter() {
  if (!StartWinsock()) return 0;
  winsockStarted_ = true;
  return 1;
}

int KThreadImpl::OnBeforeExit() {
  // Cleared so that a second exit (a forced stop after the thread's own) cannot undo a start
  // that someone else still holds.
  if (winsockStarted_) WSACleanup();
  winsockStarted_ = false;
  return 1;
}

int KThreadImpl::OnRead(unsigned int socket, unsigned long error) {
  if (session_ == nullptr) return 0;
  session_->OnRead(socket, error);
  return error == 0 && socket != INVALID_SOCKET ? 1 : 0;
}

int KThreadImpl::OnClose(unsigned int socket, unsigned long error) {
  if (session_ != nullptr) session_->OnClose(socket, error);
  return 0;
}

int KThreadImpl::OnWrite(unsigned int socket, unsigned long error) {
  if (session_ != nullptr) session_->OnWrite(socket, error);
  return 0;
}

int KThreadImpl::OnConnect(unsigned int socket, unsigned long error) {
  if (session_ != nullptr) session_->OnConnect(socket, error);
  return 0;
}

unsigned int KThreadImpl::GetSocket() { return session_ != nullptr ? session_->GetSocket() : INVALID_SOCKET; }

void KThreadImpl::HandleTimeout() {}

int KThreadImpl::HandleIoEvents() { return 0; }

int KThreadImpl::Start() {
  stopFlag_ = false;
  return StartThread();
}

int KThreadImpl::Stop() {
  stopFlag_ = true;
  return StopThread();
}

DWORD WINAPI KThreadImpl::NetworkThreadProc(void* object) {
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
  const HANDLE waitList[kWaitCount] = {stopEvent_, ioEvent_, networkEvent_};
  while (!stopFlag_) {
    const DWORD result = WaitForMultipleObjects(kWaitCount, waitList, FALSE, waitTimeout_);
    if (stopFlag_) break;
    if (!HandleWaitResult(result)) break;
  }
  OnBeforeExit();
}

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
      if (WSAEnumNetworkEvents(GetSocket(), networkEvent_, &events) == SOCKET_ERROR) return false;
      wirekit_sync::DispatchNetworkEvents(*this, events);
      return true;
    }
    default:  // a failed wait is tried again
      return true;
  }
}
