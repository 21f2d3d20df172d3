/*
 * Runs worker threads that take packets off one completion port and pass them to a callback, while
 * a shared count tracks the packets still owed. Issued and Expect raise that count, each worker
 * lowers it after a delivery has returned, and Drain waits for it to fall to zero. Stop drains
 * first and only then has EndWorkers post the stop packets. The count is changed by interlocked
 * steps, but the list of threads has no lock, so calls to Start and Stop must not overlap.
 */
#include "completion_host.h"

#include <wirekit/async_result.h>

namespace wirekit_host {

namespace {

// Only the address matters: no other object in the process shares it, so a key that points to a
// live object cannot be mistaken for the stop key.
const char stop_marker = 0;
ULONG_PTR StopKey() { return reinterpret_cast<ULONG_PTR>(&stop_marker); }

}  // namespace

void CompletionHost::DeliverToResult(DWORD bytes, ULONG_PTR key, OVERLAPPED* request, int ok, DWORD error) {
  KAsyncResultImpl::FromOverlapped(request)->Complete(bytes, reinterpret_cast<const void*>(key), ok, error);
}

CompletionHost::CompletionHost(Deliver deliver)
    : port_(CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 0)),
      delivered_(CreateEventA(nullptr, FALSE, FALSE, nullptr)),
      deliver_(deliver),
      outstanding_(0),
      draining_(0) {}

CompletionHost::~CompletionHost() {
  if (!Stop()) EndWorkers(kStopWaitMs);
  if (port_ != nullptr) CloseHandle(port_);
  if (delivered_ != nullptr) CloseHandle(delivered_);
}

bool CompletionHost::Start(unsigned workers) {
  if (port_ == nullptr || delivered_ == nullptr) return false;
  for (unsigned i = 0; i < workers; ++i) {
    HANDLE thread = CreateThread(nullptr, 0, WorkerMain, this, 0, nullptr);
    // Threads already created stay in workers_, so Stop or the destructor still ends them.
    if (thread == nullptr) return false;
    workers_.push_back(thread);
  }
  return true;
}

int CompletionHost::Associate(SOCKET socket, const void* key) {
  return CreateIoCompletionPort(reinterpret_cast<HANDLE>(socket), port_, reinterpret_cast<ULONG_PTR>(key), 0) != nullptr
             ? 1
             : 0;
}

int CompletionHost::Issued(int result) {
  // A worker may deliver the packet before it is counted here, so outstanding_ can dip to -1 and
  // then return to 0.
  if (result == 1) Expect(1);
  return result;
}

void CompletionHost::Expect(unsigned packets) { InterlockedExchangeAdd(&outstanding_, static_cast<long>(packets)); }

bool CompletionHost::Drain(DWORD milliseconds) {
  // Both sides step with interlocked operations (full barriers): either the worker that
  // delivers sees this drain and sets the event, or the drain sees the count that worker left.
  InterlockedIncrement(&draining_);
  const DWORD started = GetTickCount();
  bool drained = true;
  while (InterlockedCompareExchange(&outstanding_, 0, 0) > 0) {
    // Unsigned subtraction survives the wrap of the tick count: from 0xFFFFFFF0 to 0x10 gives 32
    // ms.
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

bool CompletionHost::Stop(DWORD milliseconds) {
  if (workers_.empty()) return true;
  // A worker that ended now would leave a packet still to come with no one to deliver it, and
  // its request's memory could never be freed.
  if (!Drain(milliseconds)) return false;
  return EndWorkers(milliseconds);
}

bool CompletionHost::EndWorkers(DWORD milliseconds) {
  if (workers_.empty()) return true;
  // A worker returns on the first stop packet it takes, so one packet per worker reaches them all.
  for (size_t i = 0; i < workers_.size(); ++i) PostQueuedCompletionStatus(port_, 0, StopKey(), nullptr);
  const DWORD waited = WaitForMultipleObjects(static_cast<DWORD>(workers_.size()), workers_.data(), TRUE, milliseconds);
  for (HANDLE thread : workers_) CloseHandle(thread);
  workers_.clear();
  return waited != WAIT_TIMEOUT && waited != WAIT_FAILED;
}

DWORD WINAPI CompletionHost::WorkerMain(void* host) {
  static_cast<CompletionHost*>(host)->Work();
  return 0;
}

void CompletionHost::Work() {
  for (;;) {
    DWORD bytes = 0;
    ULONG_PTR key = 0;
    OVERLAPPED* request = nullptr;
    const BOOL ok = GetQueuedCompletionStatus(port_, &bytes, &key, &request, INFINITE);
    const DWORD error = ok ? 0 : GetLastError();
    if (request == nullptr) {
      if (!ok || key == StopKey()) return;  // no packet at all means the port is gone
      if (on_bare_packet) on_bare_packet(bytes, key);
    } else {
      deliver_(bytes, key, request, ok ? 1 : 0, error);
    }
    // Packets without an OVERLAPPED lower the count too; the stop packet has already returned
    // above.
    Delivered();
  }
}

void CompletionHost::Delivered() {
  if (InterlockedDecrement(&outstanding_) <= 0 && InterlockedCompareExchange(&draining_, 0, 0) > 0)
    SetEvent(delivered_);
}

}  // namespace wirekit_host
