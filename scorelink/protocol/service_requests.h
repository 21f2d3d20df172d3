// The requests to a front-end server, byte for byte. Portable: no Windows headers.
#pragma once

#include <cstdint>
#include <string>

namespace scorelink {

enum PacketType : unsigned char {
  kLoginPacket = 0x6C,         // 'l'
  kUploadPacket = 0x6D,        // 'm'
  kRegistrationPacket = 0x6E,  // 'n'
};

// Login and upload texts travel NUL-terminated and are read into 256-byte buffers by the
// server's peers; registration texts have fixed fields of 32, 32 and 64 bytes.
constexpr size_t kMaxLoginText = 255;
constexpr size_t kMaxRegNameText = 31;
constexpr size_t kMaxRegPasswordText = 31;
constexpr size_t kMaxRegEmailText = 63;
constexpr size_t kRegistrationLength = 141;
constexpr size_t kRegNameOffset = 13;
constexpr size_t kRegPasswordOffset = 45;
constexpr size_t kRegEmailOffset = 77;

// Each request is built whole and handed to the connection in one call: on a connection without
// send coalescing, one call per field would cost a segment, and a server round trip, per field.
// Empty when a text is too long for its field: nothing is ever cut.
std::string LoginRequest(uint32_t routerValue, int32_t gameId, const std::string& name, const std::string& password);
std::string UploadRequest(int32_t gameId, int32_t score, const std::string& account);
// Always 141 bytes, zero-filled behind each text.
std::string RegistrationRequest(uint32_t routerValue, int32_t gameId, const std::string& name,
                                const std::string& password, const std::string& email);

}  // namespace scorelink
