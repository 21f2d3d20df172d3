// A completion port with worker threads that deliver its packets: by default every packet with
// an OVERLAPPED goes to its wirekit result's Complete (bytes, key, the dequeue's success flag
// and, on failure, the system error), as a server on the completion-port layer must do it.
//
// Counting and the drain: a request counts when the call that issued it returned 1 and a packet
// will follow (Issued / Expect); Send() with nothing to send returns 1 and issues nothing, so it
// is not counted. A packet counts as delivered once its delivery has returned, so a handler may
// free the socket and its results and the host touches none of them afterwards. A host that
// counts must count every packet it will see; one that counts nothing (Outstanding() stays at or
// below 0) has nothing to drain.
//
// Shutting down in this order is safe: close the sockets (their pending requests then complete
// with errors), Stop (which first waits until every counted packet has been delivered and only
// then ends the workers), and only then free sockets and results. Stop never ends the workers
// while a counted packet is still to come: it returns false and leaves them running instead.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <functional>
#include <vector>

namespace wirekit_host {

class CompletionHost {
 public:
  // Hands one dequeued packet with an OVERLAPPED to its owner; ok is the dequeue's flag, error
  // the system error when ok is 0.
  using Deliver = std::function<void(DWORD bytes, ULONG_PTR key, OVERLAPPED* request, int ok, DWORD error)>;
  // The default: KAsyncResultImpl::FromOverlapped(request)->Complete(bytes, key, ok, error).
  static void DeliverToResult(DWORD bytes, ULONG_PTR key, OVERLAPPED* request, int ok, DWORD error);

  static constexpr DWORD kStopWaitMs = 5000;

  explicit CompletionHost(Deliver deliver = DeliverToResult);
  // Stop; workers that a failed drain left running are ended anyway; then the port is closed.
  ~CompletionHost();
  CompletionHost(const CompletionHost&) = delete;
  CompletionHost& operator=(const CompletionHost&) = delete;

  bool Start(unsigned workers);
  HANDLE Port() const { return port_; }
  // Non-zero on success, else the thread's last error says why.
  int Associate(SOCKET socket, const void* key);

  // Counts one outstanding packet when result is 1; returns result.
  int Issued(int result);
  void Expect(unsigned packets);
  // True once every counted packet was delivered, false when milliseconds passed first.
  bool Drain(DWORD milliseconds);
  long Outstanding() const { return outstanding_; }

  // Drains (at most milliseconds), then wakes every worker with a packet only they recognise
  // (closing the port does not wake a waiting thread everywhere) and waits for them to end.
  // False when the drain ran out (the workers keep running) or a worker did not end in time.
  bool Stop(DWORD milliseconds = kStopWaitMs);

  // Packets posted without an OVERLAPPED (other than the stop packet) come here.
  std::function<void(DWORD bytes, ULONG_PTR key)> on_bare_packet;

 private:
  static DWORD WINAPI WorkerMain(void* host);
  void Work();
  void Delivered();
  bool EndWorkers(DWORD milliseconds);

  HANDLE port_;
  // Auto-reset, set after a delivery only while a Drain waits: under Wine every SetEvent is a
  // request to the server, two per echo round trip if it were set after each delivery.
  HANDLE delivered_;
  Deliver deliver_;
  std::vector<HANDLE> workers_;
  volatile long outstanding_;
  volatile long draining_;  // Drain calls under way
};

}  // namespace wirekit_host
