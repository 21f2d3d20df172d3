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
};

// Connects `connections` at once, waits until each has made one round trip, then counts round
// trips for `milliseconds`. Gives up after `deadlineMs` in all.
EchoResult MeasureEcho(uint16_t port, int connections, int size, int milliseconds, int deadlineMs);

}  // namespace load_test
