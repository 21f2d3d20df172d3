#include "wirekit/completion_host.h"

#include <utility>

#include "detail/settings.h"
#include "host/ready_queue.h"
#include "wirekit/async_result.h"

namespace {

const char stop_marker = 0;
ULONG_PTR StopKey() { return reinterpret_cast<ULONG_PTR>(&stop_marker); }

}  // namespace

void KCompletionHostImpl::DeliverToResult(DWORD bytes, ULONG_PTR key, OVERLAPPED* request, int ok, DWORD error) {
  KAsyncResultImpl::FromOverlapped(request)->Complete(bytes, reinterpret_cast<const void*>(key), ok, error);
}

KCompletionHostImpl::KCompletionHostImpl(Deliver deliver)
    : port_(CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 0)),
      delivered_(CreateEventA(nullptr, FALSE, FALSE, nullptr)),
      deliver_(deliver ? std::move(deliver) : Deliver(DeliverToResult)),
      outstanding_(0),
      draining_(0) {}

KCompletionHostImpl::~KCompletionHostImpl() {
  if (!Stop()) EndWorkers(wirekit::detail::CurrentSettings().completionHostStopWaitMs);
  if (port_ != nullptr) CloseHandle(port_);
  if (delivered_ != nullptr) CloseHandle(delivered_);
}

bool KCompletionHostImpl::Start(unsigned workers) {
  if (port_ == nullptr || delivered_ == nullptr) return false;
  for (unsigned i = 0; i < workers; ++i) {
    HANDLE thread = CreateThread(nullptr, 0, WorkerMain, this, 0, nullptr);
    if (thread == nullptr) return false;
    workers_.push_back(thread);
  }
  return true;
}

int KCompletionHostImpl::Associate(SOCKET socket, const void* key) {
  return CreateIoCompletionPort(reinterpret_cast<HANDLE>(socket), port_, reinterpret_cast<ULONG_PTR>(key), 0) != nullptr
             ? 1
             : 0;
}

int KCompletionHostImpl::Issued(int result) {
  if (result == 1) Expect(1);
  return result;
}

void KCompletionHostImpl::Expect(unsigned packets) {
  InterlockedExchangeAdd(&outstanding_, static_cast<long>(packets));
}

bool KCompletionHostImpl::Drain(DWORD milliseconds) {
  // Both sides step with interlocked operations (full barriers): either the worker that
  // delivers sees this drain and sets the event, or the drain sees the count that worker left.
  InterlockedIncrement(&draining_);
  const DWORD started = GetTickCount();
  bool drained = true;
  while (InterlockedCompareExchange(&outstanding_, 0, 0) > 0) {
    const DWORD passed = GetTickCount() - started;
    if (passed >= milliseconds) {
      drained = false;
      break;
    }
    WaitForSingleObject(delivered_, milliseconds - passed);
  }
  InterlockedDecrement(&draining_);
  return drained;
}

bool KCompletionHostImpl::Stop() { return Stop(wirekit::detail::CurrentSettings().completionHostStopWaitMs); }

bool KCompletionHostImpl::Stop(DWORD milliseconds) {
  if (workers_.empty()) return true;
  // A worker that ended now would leave a packet still to come with no one to deliver it, and
  // its request's memory could never be freed.
  if (!Drain(milliseconds)) return false;
  return EndWorkers(milliseconds);
}

bool KCompletionHostImpl::EndWorkers(DWORD milliseconds) {
  if (workers_.empty()) return true;
  for (size_t i = 0; i < workers_.size(); ++i) PostQueuedCompletionStatus(port_, 0, StopKey(), nullptr);
  // One thread at a time against one deadline: WaitForMultipleObjects takes at most 64 handles.
  const DWORD started = GetTickCount();
  bool ended = true;
  for (HANDLE thread : workers_) {
    const DWORD passed = GetTickCount() - started;
    const DWORD left = passed >= milliseconds ? 0 : milliseconds - passed;
    if (WaitForSingleObject(thread, left) != WAIT_OBJECT_0) ended = false;
    CloseHandle(thread);
  }
  workers_.clear();
  return ended;
}

DWORD WINAPI KCompletionHostImpl::WorkerMain(void* host) {
  static_cast<KCompletionHostImpl*>(host)->Work();
  return 0;
}

// Completions that a socket's inline row left to this worker's ready queue are delivered as the
// port's packets would be, but are no packets: Delivered() does not count them. The worker takes
// turns: a pass over what its queue held when the pass began, then the port's packets, as many as
// it holds (taken without waiting) but no more than a pass, so that a connection waits about one
// round of all the others whether it is in the queue or in the port. A port found empty costs a
// request for nothing, so the pass after it is at least inlineReadyPollEvery long. The worker
// waits on the port only with an empty queue. The stop packet ends the worker only once its queue
// is empty, so that every completion it took on is still delivered.
void KCompletionHostImpl::Work() {
  const wirekit::detail::Settings& settings = wirekit::detail::CurrentSettings();
  wirekit::detail::ReadyQueue ready(port_, &share_, settings.inlineReadyQueueSize);
  const unsigned long least = settings.inlineReadyPollEvery == 0 ? 1 : settings.inlineReadyPollEvery;
  const auto round = [&] { return ready.Size() > 1 ? ready.Size() : 1; };
  unsigned long pass = 0;   // completions of the queue still to deliver before the port's turn
  unsigned long taken = 0;  // packets taken in the port's turn
  bool stopping = false;
  for (;;) {
    wirekit::detail::ReadyCompletion next;
    if ((stopping || pass > 0) && ready.Pop(next)) {
      if (pass > 0) --pass;
      deliver_(next.bytes, next.key, next.request, 1, 0);
      continue;
    }
    if (stopping) return;
    DWORD bytes = 0;
    ULONG_PTR key = 0;
    OVERLAPPED* request = nullptr;
    const bool wait = ready.Empty();
    if (wait) InterlockedIncrement(&share_.idle);
    const BOOL ok = GetQueuedCompletionStatus(port_, &bytes, &key, &request, wait ? INFINITE : 0);
    const DWORD error = ok ? 0 : GetLastError();
    if (wait) InterlockedDecrement(&share_.idle);
    if (request == nullptr && !ok && !wait && error == WAIT_TIMEOUT) {
      pass = ready.Size() > least ? ready.Size() : least;  // the port is empty: the queue's turn
      taken = 0;
      continue;
    }
    if (request == nullptr) {
      // No packet at all means the port is gone.
      if (!ok || key == StopKey()) {
        stopping = true;
        continue;
      }
      if (on_bare_packet) on_bare_packet(bytes, key);
    } else {
      deliver_(bytes, key, request, ok ? 1 : 0, error);
    }
    Delivered();
    // After a wait, or once the port has had its share, the queue's turn.
    if (wait || ++taken >= round()) {
      pass = ready.Size();
      taken = 0;
    }
  }
}

void KCompletionHostImpl::Delivered() {
  if (InterlockedDecrement(&outstanding_) <= 0 && InterlockedCompareExchange(&draining_, 0, 0) > 0)
    SetEvent(delivered_);
}

KHostedSessionBase::KHostedSessionBase(KCompletionHostImpl& host, KApplicationBase* application)
    : host_(host), application_(application) {}

KHostedSessionBase::KHostedSessionBase(KApplicationBase* application)
    : owned_host_(new KCompletionHostImpl), host_(*owned_host_), application_(application) {}

KHostedSessionBase::~KHostedSessionBase() {}

int KHostedSessionBase::HandleRead(KAsyncReadResultImpl&) { return 0; }

int KHostedSessionBase::HandleWrite(KAsyncWriteResultImplEx&) { return 0; }

int KHostedSessionBase::HandleWrite(KAsyncWriteResultImpl&) { return 0; }

int KHostedSessionBase::HandleAccept(KAsyncAcceptResultImpl&) { return 0; }

int KHostedSessionBase::HandleTransmitFile(KAsyncTransmitFileResultImplEx&) { return 0; }

int KHostedSessionBase::HandleTransmitFile(KAsyncTransmitFileResultImpl&) { return 0; }

int KHostedSessionBase::HandleAutoPush(KAutoPushResultImpl&) { return 0; }

int KHostedSessionBase::AssociateSocket(SOCKET socket, const void* key) { return host_.Associate(socket, key); }

SOCKET KHostedSessionBase::CreateSocket(int family, int type) {
  return WSASocketA(family, type, 0, nullptr, 0, WSA_FLAG_OVERLAPPED);
}

int KHostedSessionBase::OnAcceptorCreated(KAsyncAcceptSocketBase*, DWORD) { return 0; }

KApplicationBase* KHostedSessionBase::GetApplication() { return application_; }
