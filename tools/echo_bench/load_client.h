// One load client: `connections` blocking connections, one thread each, that ping-pong a
// message of `size` bytes for `milliseconds` after every connection has made one round trip.
#pragma once

#include <winsock2.h>

namespace echo_bench {

// Round trips per second over all connections; negative when a connection failed or an echo
// came back wrong.
double MeasureRoundTrips(unsigned short port, unsigned connections, unsigned size, unsigned milliseconds);

}  // namespace echo_bench
