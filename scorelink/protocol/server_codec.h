// The other end of the same packets: the requests as a server reads them, and the router reply
// and the acknowledgement as a server writes them. Kept beside the client's side so that both
// ends of our own protocol share one reading of it; the independent codec of the load client
// and the golden bytes of the protocol's tables check it from outside. Portable: no Windows
// headers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "protocol/packet_framing.h"
#include "protocol/router_reply.h"
#include "protocol/service_requests.h"

namespace scorelink {

struct LoginFields {
  uint32_t routerValue = 0;
  int32_t gameId = 0;
  std::string name, password;
};

struct UploadFields {
  int32_t gameId = 0;
  int32_t score = 0;
  std::string account;
};

struct RegistrationFields {
  uint32_t routerValue = 0;
  int32_t gameId = 0;
  std::string name, password, email;
};

// Each takes one whole packet (length prefix included). False when the packet is too short for
// its fields, a text lacks its NUL inside the packet (inside its field for a registration), or a
// login or upload text is longer than the protocol's 255 bytes: nothing longer is read, let
// alone hashed or stored. The type byte is the caller's to check.
bool ReadLoginRequest(const std::string& packet, LoginFields* fields);
bool ReadUploadRequest(const std::string& packet, UploadFields* fields);
bool ReadRegistrationRequest(const std::string& packet, RegistrationFields* fields);

// Moves the first whole packet (length prefix included) from the front of `stream` into
// `packet`; kIncomplete and kBroken leave both unchanged.
FrameState TakeFrame(std::string& stream, std::string* packet);

// N (at most 255 entries are written) and the entries, each host in its 16-byte field (cut to
// 15 bytes and a NUL). The client reads the router value at offset 23 whatever N is: with N <= 1
// it is written there (behind a zero-filled slot when N = 0); with more entries, whose second one
// covers offset 23, it follows the last entry.
std::string RouterReplyPacket(const std::vector<FrontEndEntry>& entries, uint32_t routerValue);

// The six-byte reply to a request of `type`.
std::string AckPacket(unsigned char type, unsigned char ack);

}  // namespace scorelink
