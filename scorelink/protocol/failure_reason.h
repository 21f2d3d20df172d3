// Why a step on a connection failed, in words for the log: the library's own diagnostic lines
// name the step, the peer, the reason and how long the step took. Portable: no Windows headers.
#pragma once

#include <string>

namespace scorelink {

// A connect that failed with this Winsock error (the socket's last error).
std::string ConnectFailure(int winsockError);

// A reply wait that ended without a packet, from the channel's error code (0: the channel is
// sound, so the wait ran out; see PacketChannel and ClientSocket for the negative codes).
std::string ReplyFailure(int channelError, unsigned waitMs);

}  // namespace scorelink
