// Completions that finished at once on a socket with inline completions but could not run inline,
// because that socket's row on this thread was full. A worker of the completion host keeps them in
// a queue of its own and delivers them in turn after the delivery it is in, instead of posting
// each one to the port: under Wine a post and the dequeue of its packet are two requests to the
// one Wine server thread, about one per round trip of a busy connection.
//
// The queue belongs to one worker thread and is only touched there: no lock. While it holds
// completions the worker still looks at the port (without waiting) every few turns, so that
// connections whose requests went pending are served between the ready ones.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include "wirekit/completion_host.h"

namespace wirekit {
namespace detail {

struct ReadyCompletion {
  DWORD bytes;
  ULONG_PTR key;
  OVERLAPPED* request;
};

// A ring of a fixed size, made when the worker starts: the worker that cannot have one posts as
// before. Made and destroyed on the worker's own thread, for which it is the queue while it lives.
class ReadyQueue {
 public:
  // share: what the host's queues tell each other. While a worker waits idle on the port, or this
  // queue holds more than its share of all queued completions, a completion goes to the port
  // instead, where the idle or less busy worker takes it.
  ReadyQueue(HANDLE port, KCompletionHostImpl::ReadyShare* share, unsigned long capacity);
  ~ReadyQueue();
  ReadyQueue(const ReadyQueue&) = delete;
  ReadyQueue& operator=(const ReadyQueue&) = delete;

  bool Empty() const { return count_ == 0; }
  unsigned long Size() const { return count_; }
  // False when empty.
  bool Pop(ReadyCompletion& completion);

  // Queues a completion whose packet would have gone to port on this thread's queue. False when
  // this thread runs no queue for that port, a worker waits idle on it, the queue holds more than
  // its share, or it is full: the caller posts the completion then.
  static bool Take(HANDLE port, const ReadyCompletion& completion);

 private:
  bool Push(const ReadyCompletion& completion);

  HANDLE port_;
  KCompletionHostImpl::ReadyShare* share_;
  ReadyCompletion* ring_;
  unsigned long capacity_;
  unsigned long first_;
  unsigned long count_;
  ReadyQueue* outer_;  // the queue this one hides on its thread (none in practice)
};

}  // namespace detail
}  // namespace wirekit
