// One load client: `connections` blocking connections, one thread each, that ping-pong a
// message of `size` bytes for `milliseconds` after every connection has made one round trip.
#pragma once

#include <winsock2.h>

namespace echo_bench {

// Round trips per second over all connections; negative when a connection failed or an echo
// came back wrong.
double MeasureRoundTrips(unsigned short port, unsigned connections, unsigned size, unsigned milliseconds);

// What `connections` connections cost the process beyond what it used before they came:
// anonymous resident bytes and the whole resident set, once every connection is open and idle,
// and again once each has made one round trip of `size` bytes. Taken with one client thread, so that
// no client stack is counted; the client's own sockets are counted alike for every server.
struct MemoryFigures {
  double idle_private = 0, idle_working = 0, active_private = 0, active_working = 0;
};
class EchoServer;
bool MeasureMemory(const EchoServer& server, unsigned connections, unsigned size, MemoryFigures& figures);

}  // namespace echo_bench
