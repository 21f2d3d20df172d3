/*
 * Turns requests into byte strings and replies back into values, keeping no state of its own. A
 * request's body is built field by field and Framed puts the length in front; in the other
 * direction TakePacket cuts one packet off the caller's stream, and ParseRouterReply or ParseAck
 * reads it at offsets that count the prefix.
 */
#include "wire_codec.h"

namespace load_test {
namespace {

void PutU32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

uint32_t GetU32(const std::string& in, size_t at) {
  uint32_t v = 0;
  // The cast stops a char of 0x80 or more from being sign-extended over the higher bytes. The
  // caller makes sure four bytes exist at the offset.
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(in[at + i]);
  return v;
}

void PutText(std::string& out, const std::string& text) {
  out += text;
  out.push_back('\0');
}

// A fixed field: the text cut to leave room for its NUL, then zeros to the field's end.
void PutField(std::string& out, const std::string& text, size_t field) {
  std::string cut = text.substr(0, field - 1);
  out += cut;
  out.append(field - cut.size(), '\0');
}

std::string Framed(std::string body) {
  std::string packet;
  // The length counts its own four bytes: a registration body of 1 + 4 + 4 + 32 + 32 + 64 = 137
  // gives 141.
  PutU32(packet, static_cast<uint32_t>(body.size() + 4));
  return packet + body;
}

}  // namespace

std::string LoginRequest(uint32_t routerValue, int32_t game, const std::string& account, const std::string& password) {
  std::string body(1, static_cast<char>(kLogin));
  PutU32(body, routerValue);
  PutU32(body, static_cast<uint32_t>(game));
  PutText(body, account);
  PutText(body, password);
  return Framed(body);
}

std::string UploadRequest(int32_t game, int32_t score, const std::string& account) {
  std::string body(1, static_cast<char>(kUpload));
  PutU32(body, static_cast<uint32_t>(game));
  PutU32(body, static_cast<uint32_t>(score));
  PutText(body, account);
  return Framed(body);
}

std::string RegisterRequest(uint32_t routerValue, int32_t game, const std::string& account, const std::string& password,
                            const std::string& email) {
  std::string body(1, static_cast<char>(kRegister));
  PutU32(body, routerValue);
  PutU32(body, static_cast<uint32_t>(game));
  PutField(body, account, 32);
  PutField(body, password, 32);
  PutField(body, email, 64);
  return Framed(body);
}

Framing TakePacket(std::string& stream, std::string* packet) {
  if (stream.size() < 4) return Framing::kNeedMore;
  const uint32_t length = GetU32(stream, 0);
  // Checked before the packet is complete, so a senseless prefix fails at once instead of waiting
  // for bytes that may never come.
  if (length < 5 || length > kLongestReply) return Framing::kBroken;
  if (stream.size() < length) return Framing::kNeedMore;
  packet->assign(stream, 0, length);
  stream.erase(0, length);
  return Framing::kPacket;
}

bool ParseRouterReply(const std::string& packet, RouterReply* reply) {
  // Entries of 18 bytes from offset 5; the router value sits at 23 whatever the count.
  if (packet.size() < 27) return false;
  reply->count = static_cast<uint8_t>(packet[4]);
  reply->routerValue = GetU32(packet, 23);
  reply->first = FrontEnd();
  reply->entries.clear();
  if (reply->count == 0) return true;
  // One entry ends at 23, so the router value needs four bytes more, 27 in all; two entries end at
  // 41 and already cover it.
  if (packet.size() < 5 + 18 * size_t(reply->count) + (reply->count == 1 ? 4 : 0)) return false;
  for (size_t i = 0, at = 5; i < reply->count; ++i, at += 18) {
    const size_t nul = packet.find('\0', at);
    // The NUL must lie within the 16-byte host field, which leaves 15 characters, enough for the
    // longest dotted IPv4 address.
    if (nul == std::string::npos || nul >= at + 16) return false;
    FrontEnd entry;
    entry.host = packet.substr(at, nul - at);
    entry.port =
        static_cast<uint16_t>(static_cast<uint8_t>(packet[at + 16]) | static_cast<uint8_t>(packet[at + 17]) << 8);
    reply->entries.push_back(entry);
  }
  reply->first = reply->entries[0];
  return true;
}

bool ParseAck(const std::string& packet, Ack* ack) {
  if (packet.size() < 6) return false;
  ack->type = static_cast<uint8_t>(packet[4]);
  ack->code = static_cast<uint8_t>(packet[5]);
  return true;
}

}  // namespace load_test
