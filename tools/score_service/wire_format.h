// The score service's packets as the server side reads and writes them: framing, the router
// reply and the three front-end requests with their replies. Portable: no Windows headers, so
// the protocol moves unchanged when the transport under it changes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace score_service {

constexpr uint8_t kLoginType = 0x6C;     // 'l'
constexpr uint8_t kUploadType = 0x6D;    // 'm'
constexpr uint8_t kRegisterType = 0x6E;  // 'n'

// Sound packets carry at least a length and a type byte; nothing of this protocol comes near the
// upper bound, so a longer prefix means a stream out of step.
constexpr uint32_t kMinPacket = 5;
constexpr uint32_t kMaxPacket = 8192;

struct FrontEndAddress {
  std::string host;  // at most 15 bytes fit the entry's 16-byte field with its NUL
  uint16_t port = 0;
};

struct LoginRequest {
  uint32_t routerValue = 0;
  int32_t game = 0;
  std::string account, password;
};

struct RegisterRequest {
  uint32_t routerValue = 0;
  int32_t game = 0;
  std::string account, password, email;
};

struct UploadRequest {
  int32_t game = 0;
  int32_t score = 0;
  std::string account;
};

std::string U32(uint32_t value);
uint32_t ReadU32(const std::string& bytes, size_t offset);

// N, then N entries of 18 bytes. The client reads the router value at offset 23 whatever N is:
// with N <= 1 it is written there (behind a zero-filled slot when N = 0); with more entries,
// whose second one covers offset 23, it follows the last entry.
std::string RouterReply(const std::vector<FrontEndAddress>& frontEnds, uint32_t routerValue);

enum class Framing { kNeedMore, kPacket, kBroken };
// Moves the first whole packet (length prefix included) from `stream` into `packet`.
Framing TakePacket(std::string& stream, std::string& packet);

// False when the packet is too short or a text lacks its NUL inside the packet.
bool ParseLogin(const std::string& packet, LoginRequest* request);
bool ParseUpload(const std::string& packet, UploadRequest* request);
bool ParseRegister(const std::string& packet, RegisterRequest* request);

std::string AckReply(uint8_t type, uint8_t ack);

// A player's text as the journal prints it: control bytes (below 0x20, and 0x7F) as \xNN and a
// backslash doubled, so that a name cannot move the cursor, clear the console or forge a line;
// every other byte, GBK's included, unchanged.
std::string PrintableText(const std::string& text);

// Requests (for tests and tools that play the client).
std::string LoginPacket(const LoginRequest& request);
std::string UploadPacket(const UploadRequest& request);
std::string RegisterPacket(const RegisterRequest& request);

}  // namespace score_service
