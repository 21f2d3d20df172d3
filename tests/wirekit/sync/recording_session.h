// A session that records every notification it gets, from whichever thread, so that tests can
// wait for a handler and then compare the calls with a table.
#pragma once

#include <wirekit/sync_session.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace wirekit_test {

struct Notification {
  std::string handler;  // "read", "write", "connect", "close", "timer"
  SOCKET socket;        // the timer identifier for "timer"
  unsigned long error;
  DWORD thread;
};

class RecordingSession : public KSyncSessionBase {
 public:
  explicit RecordingSession(SOCKET socket = INVALID_SOCKET) : socket_(socket) {}

  // When set, OnRead receives what the socket holds into Received().
  void DrainOnRead(bool drain) { drain_ = drain; }

  int OnRead(SOCKET socket, unsigned long error) override;
  int OnWrite(SOCKET socket, unsigned long error) override { return Record("write", socket, error); }
  int OnConnect(SOCKET socket, unsigned long error) override { return Record("connect", socket, error); }
  int OnClose(SOCKET socket, unsigned long error) override { return Record("close", socket, error); }
  int OnAccept(SOCKET, unsigned long) override { return 0; }
  int OnOutOfBand(SOCKET, unsigned long) override { return 0; }
  int OnError(unsigned long) override { return 0; }
  void OnTimer(unsigned int timer) override { Record("timer", timer, 0); }
  int OnIdle() override { return 0; }
  SOCKET GetSocket() override { return socket_; }
  void SetSocket(SOCKET socket) override { socket_ = socket; }

  // Waits up to the given milliseconds for a call of the handler; true once there is one.
  bool WaitFor(const std::string& handler, unsigned long milliseconds);
  std::vector<Notification> Calls();
  std::vector<std::string> Handlers();
  std::string Received();

 private:
  int Record(const char* handler, SOCKET socket, unsigned long error);

  SOCKET socket_;
  bool drain_ = false;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Notification> calls_;
  std::string received_;
};

// Dispatches this thread's window messages until the session has seen the handler, at most the
// given milliseconds; true when it has.
bool PumpUntil(RecordingSession& session, const std::string& handler, unsigned long milliseconds);
// Dispatches the messages already queued for this thread.
void PumpPending();

}  // namespace wirekit_test
