// The ceiling the service is compared with: connections that ping-pong a message of a fixed size
// with an echo server, one message in flight per connection, as the players do with uploads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace load_test {

struct EchoResult {
  bool ok = false;  // every connection connected and every echo came back whole and unchanged
  std::string fault;
  long roundTrips = 0;
  double warmMs = 0;  // until every connection was connected and had made its first round trip
  double seconds = 0;
  std::vector<double> roundTripMs;
  long fewest = 0;        // round trips of the connection that made the fewest in the window
  long starved = 0;       // connections that made none in the window
  long serverReads = -1;  // read calls of the watched process over the window (-1: none watched)
  double serverCpu = -1;  // its CPU time over the window, in cores (1.0 = one core all the time)
};

// Connects `connections` at once, waits until each has made one round trip, then counts round
// trips for `milliseconds`. Gives up after `deadlineMs` in all. With a `watchPid` (Wine's server:
// one read call per request it serves) its read calls and CPU time over the window are counted
// from /proc.
EchoResult MeasureEcho(uint16_t port, int connections, int size, int milliseconds, int deadlineMs, int watchPid = 0);

}  // namespace load_test
