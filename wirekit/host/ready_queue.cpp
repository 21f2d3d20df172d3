#include "host/ready_queue.h"

#include <new>

namespace wirekit {
namespace detail {

namespace {

// The system's own slot rather than thread_local: with this toolchain a thread_local's first use
// on a thread that the system started gives the thread a pthread record, and with it a new handle
// (a duplicate of the thread's own), at a moment no program expects one. Taken once at load.
const DWORD g_slot = TlsAlloc();

ReadyQueue* Current() {
  if (g_slot == TLS_OUT_OF_INDEXES) return nullptr;
  // TlsGetValue clears the thread's last error; a caller may still read it.
  const DWORD error = GetLastError();
  ReadyQueue* queue = static_cast<ReadyQueue*>(TlsGetValue(g_slot));
  SetLastError(error);
  return queue;
}

void MakeCurrent(ReadyQueue* queue) {
  if (g_slot != TLS_OUT_OF_INDEXES) TlsSetValue(g_slot, queue);
}
// How far a queue may run ahead of the workers' average before it posts instead.
const long kSlack = 8;

}  // namespace

ReadyQueue::ReadyQueue(HANDLE port, KCompletionHostImpl::ReadyShare* share, unsigned long capacity)
    : port_(port),
      share_(share),
      ring_(capacity == 0 ? nullptr : new (std::nothrow) ReadyCompletion[capacity]),
      capacity_(ring_ == nullptr ? 0 : capacity),
      first_(0),
      count_(0),
      outer_(Current()) {
  MakeCurrent(this);
  InterlockedIncrement(&share_->running);
}

ReadyQueue::~ReadyQueue() {
  InterlockedDecrement(&share_->running);
  MakeCurrent(outer_);
  delete[] ring_;
}

bool ReadyQueue::Pop(ReadyCompletion& completion) {
  if (count_ == 0) return false;
  completion = ring_[first_];
  first_ = (first_ + 1) % capacity_;
  --count_;
  InterlockedDecrement(&share_->queued);
  return true;
}

bool ReadyQueue::Push(const ReadyCompletion& completion) {
  if (count_ == capacity_) return false;
  ring_[(first_ + count_) % capacity_] = completion;
  ++count_;
  InterlockedIncrement(&share_->queued);
  return true;
}

bool ReadyQueue::Take(HANDLE port, const ReadyCompletion& completion) {
  ReadyQueue* queue = Current();
  if (queue == nullptr || queue->port_ != port || port == nullptr) return false;
  // A worker asleep on the port would stay asleep while this one queues work for itself alone, and
  // one with a shorter queue would serve its connections more often than this one serves its own.
  KCompletionHostImpl::ReadyShare& share = *queue->share_;
  if (InterlockedCompareExchange(&share.idle, 0, 0) > 0) return false;
  const long running = InterlockedCompareExchange(&share.running, 0, 0);
  const long fair = InterlockedCompareExchange(&share.queued, 0, 0) / (running > 0 ? running : 1);
  if (static_cast<long>(queue->count_) > fair + kSlack) return false;
  return queue->Push(completion);
}

}  // namespace detail
}  // namespace wirekit
