/*
 * Reads requests out of whole packets and builds reply packets. TakeFrame cuts one packet off the
 * stream; a reader then checks the least size before it fetches numbers at fixed offsets, and lets
 * TextAt bound each text. The reply builders prepend a length that counts its own four bytes. No
 * state is kept between calls.
 */
#include "protocol/server_codec.h"

#include "protocol/byte_codec.h"
#include "protocol/reply.h"

namespace scorelink {
namespace {

// Behind the length, the type byte and two 4-byte numbers: 4 + 1 + 4 + 4 = 13.
constexpr size_t kLoginTextsAt = 13;
constexpr size_t kUploadTextAt = 13;

uint32_t U32At(const std::string& packet, size_t offset) {
  return GetU32LE(reinterpret_cast<const unsigned char*>(packet.data()) + offset);
}

// The NUL-terminated text at `offset` of at most `longest` bytes, whose NUL lies before `end`.
bool TextAt(const std::string& packet, size_t offset, size_t end, size_t longest, std::string* text,
            size_t* next = nullptr) {
  if (end > packet.size() || offset >= end) return false;
  const size_t nul = packet.find('\0', offset);
  // The search runs on past `end`, so a NUL found in a later field must be refused: a registration
  // name of 32 nonzero bytes has its first NUL at 45 or later.
  if (nul == std::string::npos || nul >= end || nul - offset > longest) return false;
  text->assign(packet, offset, nul - offset);
  if (next != nullptr) *next = nul + 1;
  return true;
}

// A text in a zero-filled field of `size` bytes, cut so that its NUL fits.
std::string Field(const std::string& text, size_t size) {
  std::string field = text.substr(0, size - 1);
  field.resize(size, '\0');
  return field;
}

}  // namespace

bool ReadLoginRequest(const std::string& packet, LoginFields* fields) {
  // The two extra bytes are the NULs of two empty texts, the shortest login that can be read.
  if (packet.size() < kLoginTextsAt + 2) return false;
  fields->routerValue = U32At(packet, 5);
  fields->gameId = static_cast<int32_t>(U32At(packet, 9));
  size_t next = 0;
  // The password starts right behind the name's NUL. When a text fails, the fields read before it
  // stay filled in.
  return TextAt(packet, kLoginTextsAt, packet.size(), kMaxLoginText, &fields->name, &next) &&
         TextAt(packet, next, packet.size(), kMaxLoginText, &fields->password);
}

bool ReadUploadRequest(const std::string& packet, UploadFields* fields) {
  if (packet.size() < kUploadTextAt + 1) return false;
  fields->gameId = static_cast<int32_t>(U32At(packet, 5));
  fields->score = static_cast<int32_t>(U32At(packet, 9));
  return TextAt(packet, kUploadTextAt, packet.size(), kMaxLoginText, &fields->account);
}

bool ReadRegistrationRequest(const std::string& packet, RegistrationFields* fields) {
  if (packet.size() < kRegistrationLength) return false;
  fields->routerValue = U32At(packet, 5);
  fields->gameId = static_cast<int32_t>(U32At(packet, 9));
  return TextAt(packet, kRegNameOffset, kRegPasswordOffset, kMaxRegNameText, &fields->name) &&
         TextAt(packet, kRegPasswordOffset, kRegEmailOffset, kMaxRegPasswordText, &fields->password) &&
         TextAt(packet, kRegEmailOffset, kRegistrationLength, kMaxRegEmailText, &fields->email);
}

FrameState TakeFrame(std::string& stream, std::string* packet) {
  uint32_t length = 0;
  const FrameState state = InspectFrame(reinterpret_cast<const unsigned char*>(stream.data()), stream.size(), &length);
  if (state != FrameState::kWhole) return state;
  packet->assign(stream, 0, length);
  stream.erase(0, length);
  return state;
}

std::string RouterReplyPacket(const std::vector<FrontEndEntry>& entries, uint32_t routerValue) {
  const size_t count = entries.size() > 255 ? 255 : entries.size();
  std::string body(1, static_cast<char>(count));
  body.reserve(1 + count * kRouterEntrySize + 4);
  for (size_t i = 0; i < count; ++i) {
    body += Field(entries[i].host, kRouterHostSize);
    body += static_cast<char>(entries[i].port & 0xFF);
    body += static_cast<char>(entries[i].port >> 8);
  }
  // With N = 0 the body grows from 1 to 19 bytes, so that the value lands at 4 + 19 = 23; with N =
  // 1 it already has 1 + 18 = 19.
  if (count == 0) body.resize(kRouterValueOffset - 4, '\0');
  body += U32LE(routerValue);
  return U32LE(static_cast<uint32_t>(4 + body.size())) + body;
}

std::string AckPacket(unsigned char type, unsigned char ack) {
  return U32LE(kReplyAckOffset + 1) + static_cast<char>(type) + static_cast<char>(ack);
}

}  // namespace scorelink
