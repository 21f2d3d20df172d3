// wirekit/completion_host.h - the completion port and worker threads that a server on the
// completion-port layer needs, and a session that is hosted on them.
//
// KCompletionHostImpl owns one completion port and the threads that wait on it. Every packet with
// an OVERLAPPED goes to its delivery function; the default turns it back into its wirekit result
// and calls the result's Complete with the bytes, the key, the dequeue's success flag and, when
// that flag is 0, the system error, as async_session.h asks of a host. Packets without an
// OVERLAPPED (other than the host's own stop packet) go to on_bare_packet.
//
// Counting and the drain: a request counts when the call that issued it returned 1 and a packet
// will follow (Issued / Expect). Send() with nothing to send returns 1 and issues nothing, and a
// socket with inline completions delivers some completions without a packet: neither may be
// counted. A packet counts as delivered once its delivery has returned, so a handler may free the
// socket and its results and the host touches none of them afterwards. A host that counts must
// count every packet it will see; one that counts nothing (Outstanding() stays at or below 0) has
// nothing to drain.
//
// Shutting down in this order is safe: stop issuing requests (a flag the handlers check under the
// lock they issue with), close the sockets or cancel their requests (the pending ones then
// complete with errors), Stop (which first waits until every counted packet has been delivered
// and only then ends the workers), and only then free sockets and results. Stop never ends the
// workers while a counted packet is still to come: it returns false and leaves them running, and
// the program must then not free what a pending request points into.
//
// Ready queues: a completion that finished at once on a socket with inline completions, but whose
// row of inline completions was full, is left to the worker that runs the row (when the socket's
// port is this host's), not posted to the port. Each worker keeps such completions in a queue of
// its own and delivers them through the same delivery function, in turns with the port's packets:
// a pass over what its queue held, then what the port holds (without waiting) up to as many; it
// waits on the port only with an empty queue. A worker queues nothing while another waits idle on
// the port, nor more than a few beyond its share of all queued completions; then the completion
// is posted as before. They are no packets and do not count; the stop packet ends a worker only
// once its queue is empty.
//
// KHostedSessionBase is the session interface as such a host implements it: handles are made
// overlapped and associated with the host's port, log lines go to the given application, and
// every handler does nothing and returns 0 until the program overrides it. It uses the host it is
// given (several sessions may share one) or owns one of its own. Its workers call the session's
// handlers: stop the host in the destructor of the class that overrides them, before its members
// go.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "wirekit/async_session.h"

class WIREKIT_API KCompletionHostImpl {
 public:
  // Hands one dequeued packet with an OVERLAPPED to its owner; ok is the dequeue's flag, error
  // the system error when ok is 0.
  using Deliver = std::function<void(DWORD bytes, ULONG_PTR key, OVERLAPPED* request, int ok, DWORD error)>;
  // The default: KAsyncResultImpl::FromOverlapped(request)->Complete(bytes, key, ok, error).
  static void DeliverToResult(DWORD bytes, ULONG_PTR key, OVERLAPPED* request, int ok, DWORD error);

  // An enumerator rather than a static constant: a program that binds it to a reference would
  // otherwise need a data symbol that no dllimport can reach.
  // kStopWaitMs: how long Stop() and the destructor wait, first for the drain, then for the workers.
  enum : unsigned long { kStopWaitMs = 5000 };

  // An empty deliver stands for DeliverToResult. The port is made here; Start runs the workers.
  explicit KCompletionHostImpl(Deliver deliver = DeliverToResult);
  // Stop; workers that a failed drain left running are ended anyway; then the port is closed.
  ~KCompletionHostImpl();
  KCompletionHostImpl(const KCompletionHostImpl&) = delete;
  KCompletionHostImpl& operator=(const KCompletionHostImpl&) = delete;

  // Starts that many more workers. False when the port could not be made or a thread could not
  // start (those that started keep running until Stop).
  bool Start(unsigned workers);
  unsigned Workers() const { return static_cast<unsigned>(workers_.size()); }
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
  // (closing the port does not wake a waiting thread everywhere) and waits, at most milliseconds
  // again, for them to end. False when the drain ran out (the workers keep running) or a worker
  // did not end in time. Without an argument it waits kStopWaitMs.
  bool Stop(DWORD milliseconds);
  bool Stop();

  // Packets posted without an OVERLAPPED (other than the stop packet) come here. Set it before
  // Start.
  std::function<void(DWORD bytes, ULONG_PTR key)> on_bare_packet;

  // What the workers' ready queues (completions that a socket's row of inline completions left to
  // the worker running it) tell each other, without a request to the system.
  struct ReadyShare {
    volatile long idle = 0;     // workers waiting on the port with nothing of their own to deliver
    volatile long queued = 0;   // completions in all ready queues
    volatile long running = 0;  // workers with a ready queue
  };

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
  ReadyShare share_;
};

class WIREKIT_API KHostedSessionBase : public KAsyncSessionBase {
 public:
  // On a host of the program's (which must outlive the session).
  KHostedSessionBase(KCompletionHostImpl& host, KApplicationBase* application);
  // On a host of its own with the default delivery; Host().Start runs it.
  explicit KHostedSessionBase(KApplicationBase* application);
  ~KHostedSessionBase() override;

  using KAsyncSessionBase::HandleAccept;

  int HandleRead(KAsyncReadResultImpl& result) override;
  int HandleWrite(KAsyncWriteResultImplEx& result) override;
  int HandleWrite(KAsyncWriteResultImpl& result) override;
  int HandleAccept(KAsyncAcceptResultImpl& result) override;
  int HandleTransmitFile(KAsyncTransmitFileResultImplEx& result) override;
  int HandleTransmitFile(KAsyncTransmitFileResultImpl& result) override;
  int HandleAutoPush(KAutoPushResultImpl& result) override;
  // Associates the handle with the host's port under key.
  int AssociateSocket(SOCKET socket, const void* key) override;
  // WSASocketA(family, type, 0, nullptr, 0, WSA_FLAG_OVERLAPPED).
  SOCKET CreateSocket(int family, int type) override;
  int OnAcceptorCreated(KAsyncAcceptSocketBase* acceptor, DWORD reserved) override;
  KApplicationBase* GetApplication() override;

  KCompletionHostImpl& Host() { return host_; }

 private:
  std::unique_ptr<KCompletionHostImpl> owned_host_;  // made before host_ refers to it
  KCompletionHostImpl& host_;
  KApplicationBase* application_;
};
