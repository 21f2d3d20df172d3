// What the load client needs of an echo server: a loopback port, and a bounded stop.
#pragma once

#include <winsock2.h>

#include <atomic>

namespace echo_bench {

class EchoServer {
 public:
  virtual ~EchoServer() {}
  virtual const char* Name() const = 0;
  // Listens on a loopback port of the platform's choice and starts serving on `threads`.
  virtual bool Start(unsigned threads) = 0;
  virtual unsigned short Port() const = 0;
  // Connections the server still holds; the client waits for 0 between measurements.
  virtual long Open() const = 0;
  virtual void Stop() = 0;
};

// inlined: connections with the read/write socket's inline completions; lean: with its lean idle
// reads; growing: with its growing reads.
EchoServer* NewWirekitEcho(bool inlined = false, bool lean = false, bool growing = false);
// Connections accepted into a pool of reusable objects; zeroReceive sets their receive buffer to 0.
EchoServer* NewWirekitReuseEcho(bool zeroReceive);
// skip: sockets marked to skip the port when a request finishes at once, which is then handled
// inline, at most 16 in a row per connection before the next goes through the port.
EchoServer* NewRawEcho(bool skip = false);
EchoServer* NewAsioEcho();

// Connects and closes at once: ends an accept that a server still has outstanding.
void Knock(unsigned short port);
// Knocks until the server reports its outstanding accept ended, for at most about 5 s: a
// server whose accept is gone for another reason must not hang the stop.
bool KnockUntilAcceptEnded(unsigned short port, const std::atomic<bool>& ended);

}  // namespace echo_bench
