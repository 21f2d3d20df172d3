// Connection to a router or front-end server: one per session, used first for the router and,
// after a close, for a front-end server.
//
// Two threads use the session's connection: the session worker (which connects it and logs in
// over it, also after the login window has closed) and the game's thread (uploads). One exchange
// runs at a time: an exchange takes the connection's turn before its request goes out and gives
// it back once its reply is in (ExchangeTurn). Requests are made only once the worker has
// connected a front-end (ReadyForRequests); until then only the worker touches the connection.
#pragma once

#include <windows.h>

#include <atomic>
#include <string>

#include "protocol/packet_channel.h"

namespace scorelink {

class ServiceConnection : public PacketChannel {
 public:
  ServiceConnection();
  ~ServiceConnection() override;

  // Opens a non-blocking socket without send coalescing and connects it to a dotted address or
  // a host name, waiting up to the connect wait of the settings. Clears the error code on
  // success; on failure the socket is closed and its last error tells why. Either way the
  // connection is not ready for requests until MarkReadyForRequests.
  virtual bool Connect(const char* host, unsigned short port);
  // Connect with a connect wait of its own, for a caller whose waits share one limit.
  bool ConnectWithin(const char* host, unsigned short port, DWORD waitMs);
  // The host and port the last Connect aimed at, for the log.
  const std::string& TargetHost() const { return targetHost_; }
  unsigned short TargetPort() const { return targetPort_; }

  // Set by the worker once a front-end is connected.
  void MarkReadyForRequests() { ready_.store(true); }
  bool ReadyForRequests() const { return ready_.load(); }

  // Waits up to `ms` for the connection's turn; true when this thread holds it. The turn is
  // recursive (a thread that holds it takes it again at once, and gives it back as often), and
  // a turn whose holder's thread ended without giving it back goes to the next thread that
  // asks. Taking a free turn and giving it back cost no system call.
  bool TakeTurn(DWORD ms);
  // Only the holder gives the turn back; from any other thread it does nothing.
  void GiveBackTurn();

 private:
  // True when the turn was free, or its holder `holder` has ended, and is now this thread's.
  bool TryTake(LONG me, LONG holder);

  volatile LONG holder_ = 0;   // thread id of the thread whose exchange runs, 0 while free
  LONG depth_ = 0;             // times the holder took the turn; only the holder touches it
  volatile LONG waiters_ = 0;  // threads in TakeTurn's wait
  HANDLE freed_;               // auto-reset event: the turn was given back while a thread waited
  std::atomic<bool> ready_{false};
  std::string targetHost_;
  unsigned short targetPort_ = 0;
};

// The turn of one exchange, given back when it goes.
class ExchangeTurn {
 public:
  ExchangeTurn(ServiceConnection& connection, DWORD ms) : connection_(connection), held_(connection.TakeTurn(ms)) {}
  ~ExchangeTurn() {
    if (held_) connection_.GiveBackTurn();
  }
  ExchangeTurn(const ExchangeTurn&) = delete;
  ExchangeTurn& operator=(const ExchangeTurn&) = delete;
  explicit operator bool() const { return held_; }

 private:
  ServiceConnection& connection_;
  bool held_;
};

}  // namespace scorelink
