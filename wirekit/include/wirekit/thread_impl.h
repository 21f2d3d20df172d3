// wirekit/thread_impl.h - a network thread that serves one session by event select.
//
// The thread waits on, in this order, the stop event, the I/O event and the network event, at
// most the wait time-out at a time. A time-out calls HandleTimeout; the I/O event (manual-reset,
// signalled by any thread) calls HandleIoEvents, which must reset it through GetIoEvent or be
// called again at once; the network event enumerates the events of GetSocket() and delivers
// read, write, connect and close, in that order, to the handlers below. The thread ends when the
// stop flag is set, the stop event is signalled or the enumeration fails. An exception leaving a
// handler ends the thread at once, without OnBeforeExit.
//
// Every handler runs on the network thread; other threads only touch the stop flag and the two
// events. The starting constructors hold the thread back until the object is built (see
// thread_base.h for the gate that subclasses pass on).
//
// Virtual operations in slot order: destructor, Run (inherited), OnBeforeEnter, OnBeforeExit,
// OnRead, OnClose, OnWrite, OnConnect, GetSocket, HandleTimeout, HandleIoEvents, Start, Stop.
#pragma once

#include <atomic>

#include "wirekit/config.h"
#include "wirekit/sync_session.h"
#include "wirekit/thread_base.h"

class WIREKIT_API KThreadImpl : public KThreadBase {
 public:
  // The wait time-out that each new object takes by default.
  enum : unsigned long { kWaitTimeoutMs = 100 };

  // Creates both events and starts the network thread for the session (not owned).
  explicit KThreadImpl(KSyncSessionBase* session, const StartGate& gate = StartGate());
  explicit KThreadImpl(const StartGate& gate = StartGate());
  // Runs the given routine (null: the default routine) without a session. With start false
  // nothing is created or started until Start().
  KThreadImpl(LPTHREAD_START_ROUTINE procedure, bool start, const StartGate& gate = StartGate());
  ~KThreadImpl() override;

  // Socket events onto the network event; 1, or 0 with the Winsock reason.
  int Register(SOCKET socket, long events);
  HANDLE GetIoEvent();

  // Starts Winsock 2.0 once more for the hooks' lifetime; 1 on success.
  int OnBeforeEnter() override;
  int OnBeforeExit() override;
  // The session's handler; 1 when the read is good (error 0, valid socket), else 0.
  virtual int OnRead(SOCKET socket, unsigned long error);
  // The session's handlers; 0.
  virtual int OnClose(SOCKET socket, unsigned long error);
  virtual int OnWrite(SOCKET socket, unsigned long error);
  virtual int OnConnect(SOCKET socket, unsigned long error);
  // The session's socket, INVALID_SOCKET without a session.
  virtual SOCKET GetSocket();
  virtual void HandleTimeout();
  virtual int HandleIoEvents();
  // Start only when no thread runs; both give StartThread's / StopThread's result.
  virtual int Start();
  virtual int Stop();

 protected:
  HANDLE network_event_;
  HANDLE io_event_;
  KSyncSessionBase* session_;
  unsigned long wait_timeout_;
  std::atomic<bool> stop_flag_;
  bool winsock_started_;

 private:
  static DWORD WINAPI NetworkThreadProc(void* object);
  void CreateEvents();
  void ServeNetwork();
  // False when the loop must end.
  bool HandleWaitResult(DWORD result);
};
