// The requests to a front-end server, byte for byte. Portable: no Windows headers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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

// A request as its fields in wire order (the exchanges hand each field to the connection on its
// own). Empty when a text is too long for its field.
using RequestFields = std::vector<std::string>;

RequestFields LoginRequest(uint32_t routerValue, int32_t gameId, const std::string& name,
                           const std::string& password);
RequestFields UploadRequest(int32_t gameId, int32_t score, const std::string& account);
// One block of 141 bytes, zero-filled behind each text.
RequestFields RegistrationRequest(uint32_t routerValue, int32_t gameId, const std::string& name,
                                  const std::string& password, const std::string& email);

std::string Joined(const RequestFields& fields);

}  // namespace scorelink
