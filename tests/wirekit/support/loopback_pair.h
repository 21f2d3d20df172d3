// Raw Winsock helpers for tests that need a peer on 127.0.0.1. They use the platform calls
// directly, never the wirekit classes under test.
#pragma once

#include <winsock2.h>

#include <string>

namespace wirekit_test {

// Starts Winsock 2.2 for the test's lifetime.
class WinsockScope {
 public:
  WinsockScope();
  ~WinsockScope();
  WinsockScope(const WinsockScope&) = delete;
  WinsockScope& operator=(const WinsockScope&) = delete;
  bool started() const { return started_; }

 private:
  bool started_;
};

// A listening socket on 127.0.0.1 with a port of the platform's choice; INVALID_SOCKET on failure.
SOCKET ListenOnLoopback(unsigned short& port);
// Accepts one connection, waiting at most the given milliseconds; INVALID_SOCKET on time-out.
SOCKET AcceptWithin(SOCKET listener, int milliseconds);
// A blocking client connected to 127.0.0.1:port; INVALID_SOCKET on failure.
SOCKET ConnectToLoopback(unsigned short port);
// A loopback port that nothing listens on (bound once, then closed).
unsigned short ClosedLoopbackPort();
// Receives until count bytes arrived or the peer stopped (closed, reset or its receive time-out
// passed); returns what arrived.
std::string ReceiveExactly(SOCKET peer, size_t count);
// True while the handle names an open socket.
bool IsOpenSocket(SOCKET socket);

}  // namespace wirekit_test
