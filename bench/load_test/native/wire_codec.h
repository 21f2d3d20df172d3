// The score service's packets as a game sends and receives them, written from the protocol's
// field tables: every packet starts with its own 32-bit little-endian length, requests carry a
// type byte behind it, and each reply answers with the request's type and an acknowledgement.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace load_test {

enum PacketType : uint8_t { kLogin = 0x6C, kUpload = 0x6D, kRegister = 0x6E };

// The largest packet the client accepts from a server; anything longer is a broken stream.
constexpr uint32_t kLongestReply = 4096;

std::string LoginRequest(uint32_t routerValue, int32_t game, const std::string& account, const std::string& password);
std::string UploadRequest(int32_t game, int32_t score, const std::string& account);
// The fixed 141-byte record; texts longer than their field (31, 31 and 63 bytes) are cut.
std::string RegisterRequest(uint32_t routerValue, int32_t game, const std::string& account, const std::string& password,
                            const std::string& email);

enum class Framing { kNeedMore, kPacket, kBroken };
// Takes the first whole packet (prefix included) off the front of `stream`. A prefix below 5
// (no room for a type byte) or above kLongestReply is kBroken.
Framing TakePacket(std::string& stream, std::string* packet);

struct FrontEnd {
  std::string host;
  uint16_t port = 0;
};

struct RouterReply {
  unsigned count = 0;             // entries the router says it lists
  FrontEnd first;                 // entry 0, when count > 0
  std::vector<FrontEnd> entries;  // every entry, in order
  uint32_t routerValue;           // the four bytes at offset 23
};
// False when the packet is too short for what its count promises, or an entry has no NUL.
bool ParseRouterReply(const std::string& packet, RouterReply* reply);

struct Ack {
  uint8_t type = 0;
  uint8_t code = 0;
};
bool ParseAck(const std::string& packet, Ack* ack);

}  // namespace load_test
