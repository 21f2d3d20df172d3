/*
 * Builds each request as one byte string with little-endian numbers. Login and upload compute the
 * length first and then append their parts, so the constant in the length and the list of parts
 * must change together. Registration writes into a zeroed record of fixed size instead. A text
 * over its limit yields an empty string in all three.
 */
#include "protocol/service_requests.h"

#include "protocol/byte_codec.h"

namespace scorelink {
namespace {

std::string TypeByte(unsigned char type) { return std::string(1, static_cast<char>(type)); }
std::string WithNul(const std::string& text) { return std::string(text.c_str(), text.size()) + '\0'; }

// Copies a text into its zero-filled field; false when it and its NUL do not fit.
bool PutField(std::string& record, size_t offset, size_t maxText, const std::string& text) {
  // The limit is one below the field size, so the zero fill supplies the NUL: a name of 31 bytes
  // leaves the last of 32.
  if (text.size() > maxText) return false;
  // Replaces as many bytes as it inserts, so the later offsets still hold.
  record.replace(offset, text.size(), text);
  return true;
}

}  // namespace

std::string LoginRequest(uint32_t routerValue, int32_t gameId, const std::string& name, const std::string& password) {
  if (name.size() > kMaxLoginText || password.size() > kMaxLoginText) return {};
  // 4 + 1 + 4 + 4 and two NULs make 15; a 3-byte name and a 4-byte password give 22.
  uint32_t length = static_cast<uint32_t>(15 + name.size() + password.size());
  return U32LE(length) + TypeByte(kLoginPacket) + U32LE(routerValue) + U32LE(static_cast<uint32_t>(gameId)) +
         WithNul(name) + WithNul(password);
}

std::string UploadRequest(int32_t gameId, int32_t score, const std::string& account) {
  if (account.size() > kMaxLoginText) return {};
  // A single text means a single NUL, hence 14.
  uint32_t length = static_cast<uint32_t>(14 + account.size());
  return U32LE(length) + TypeByte(kUploadPacket) + U32LE(static_cast<uint32_t>(gameId)) +
         U32LE(static_cast<uint32_t>(score)) + WithNul(account);
}

std::string RegistrationRequest(uint32_t routerValue, int32_t gameId, const std::string& name,
                                const std::string& password, const std::string& email) {
  std::string record(kRegistrationLength, '\0');
  record.replace(0, 4, U32LE(kRegistrationLength));
  record[4] = static_cast<char>(kRegistrationPacket);
  record.replace(5, 4, U32LE(routerValue));
  record.replace(9, 4, U32LE(static_cast<uint32_t>(gameId)));
  if (!PutField(record, kRegNameOffset, kMaxRegNameText, name) ||
      !PutField(record, kRegPasswordOffset, kMaxRegPasswordText, password) ||
      !PutField(record, kRegEmailOffset, kMaxRegEmailText, email))
    return {};
  return record;
}

}  // namespace scorelink
