/*
 * Turns requests and replies into bytes and back, without keeping any state. A packet starts with
 * a little-endian length that counts its own four bytes; in requests and acknowledgements a type
 * byte follows at offset 4 and fields start at 5. TakePacket cuts one packet from a stream, and a
 * parser then reads it at offsets counted from the length prefix. The parsers do not look at the
 * type byte, so the caller has to choose by it first.
 */
#include "wire_format.h"

namespace score_service {
namespace {

constexpr size_t kEntrySize = 18;
constexpr size_t kHostField = 16;
constexpr size_t kRouterValueAt = 23;
// 13 bytes of length, type and two numbers, then fields of 32, 32 and 64 bytes.
constexpr size_t kRegisterLength = 141;

// Cuts the text to size - 1 bytes, so a NUL always fits: a 20-byte host in a 16-byte field keeps
// 15. The size must be at least 1.
std::string Field(const std::string& text, size_t size) {
  std::string field = text.substr(0, size - 1);
  field.resize(size, '\0');
  return field;
}

// The NUL-terminated text at `offset`, which must end inside [offset, end).
bool TextAt(const std::string& packet, size_t offset, size_t end, std::string* text, size_t* next) {
  if (end > packet.size() || offset >= end) return false;
  // The search may run past end into the next field, so a NUL found there is rejected below.
  size_t nul = packet.find('\0', offset);
  if (nul == std::string::npos || nul >= end) return false;
  *text = packet.substr(offset, nul - offset);
  if (next) *next = nul + 1;
  return true;
}

std::string Prefixed(const std::string& body) { return U32(static_cast<uint32_t>(4 + body.size())) + body; }

}  // namespace

std::string U32(uint32_t value) {
  std::string bytes(4, '\0');
  // Shifting fixes the byte order whatever the machine's own: 0x01020304 becomes 04 03 02 01.
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>(value >> (8 * i));
  return bytes;
}

uint32_t ReadU32(const std::string& bytes, size_t offset) {
  uint32_t value = 0;
  // Does no bounds check; the caller ensures offset + 4 bytes exist. The cast keeps a byte such as
  // 0xFF from being sign-extended over the higher bits.
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<uint8_t>(bytes[offset + i]);
  return value;
}

std::string RouterReply(const std::vector<FrontEndAddress>& frontEnds, uint32_t routerValue) {
  // The count travels in one byte, so entries after the 255th are dropped.
  size_t count = frontEnds.size() > 255 ? 255 : frontEnds.size();
  std::string body(1, static_cast<char>(count));
  body.reserve(1 + count * kEntrySize + 4);
  for (size_t i = 0; i < count; ++i) {
    body += Field(frontEnds[i].host, kHostField);
    body += static_cast<char>(frontEnds[i].port & 0xFF);
    body += static_cast<char>(frontEnds[i].port >> 8);
  }
  // Pads the body to 19 bytes, as long as a count and one entry, so that with the 4-byte prefix
  // the value lands at 23.
  if (count == 0) body.resize(kRouterValueAt - 4, '\0');
  return Prefixed(body + U32(routerValue));
}

Framing TakePacket(std::string& stream, std::string& packet) {
  if (stream.size() < 4) return Framing::kNeedMore;
  uint32_t length = ReadU32(stream, 0);
  // Checked before waiting for more, so an absurd length fails at once. The stream stays as it
  // was.
  if (length < kMinPacket || length > kMaxPacket) return Framing::kBroken;
  if (stream.size() < length) return Framing::kNeedMore;
  packet = stream.substr(0, length);
  stream.erase(0, length);
  return Framing::kPacket;
}

bool ParseLogin(const std::string& packet, LoginRequest* request) {
  // 13 fixed bytes plus two NULs, the shortest login with both texts empty.
  if (packet.size() < 15) return false;
  request->routerValue = ReadU32(packet, 5);
  request->game = static_cast<int32_t>(ReadU32(packet, 9));
  size_t next = 0;
  // The order matters: the first call sets next, where the password begins. On failure the request
  // may be partly filled.
  return TextAt(packet, 13, packet.size(), &request->account, &next) &&
         TextAt(packet, next, packet.size(), &request->password, nullptr);
}

bool ParseUpload(const std::string& packet, UploadRequest* request) {
  if (packet.size() < 14) return false;
  request->game = static_cast<int32_t>(ReadU32(packet, 5));
  request->score = static_cast<int32_t>(ReadU32(packet, 9));
  return TextAt(packet, 13, packet.size(), &request->account, nullptr);
}

bool ParseRegister(const std::string& packet, RegisterRequest* request) {
  if (packet.size() < kRegisterLength) return false;
  request->routerValue = ReadU32(packet, 5);
  request->game = static_cast<int32_t>(ReadU32(packet, 9));
  // Each text must end inside its own field, so an account without a NUL cannot run into the
  // password.
  return TextAt(packet, 13, 45, &request->account, nullptr) && TextAt(packet, 45, 77, &request->password, nullptr) &&
         TextAt(packet, 77, 141, &request->email, nullptr);
}

std::string AckReply(uint8_t type, uint8_t ack) {
  return Prefixed(std::string(1, static_cast<char>(type)) + static_cast<char>(ack));
}

std::string LoginPacket(const LoginRequest& r) {
  // The NULs are added as characters; a "\0" literal would append nothing.
  return Prefixed(std::string(1, static_cast<char>(kLoginType)) + U32(r.routerValue) +
                  U32(static_cast<uint32_t>(r.game)) + r.account + '\0' + r.password + '\0');
}

std::string UploadPacket(const UploadRequest& r) {
  return Prefixed(std::string(1, static_cast<char>(kUploadType)) + U32(static_cast<uint32_t>(r.game)) +
                  U32(static_cast<uint32_t>(r.score)) + r.account + '\0');
}

std::string RegisterPacket(const RegisterRequest& r) {
  return Prefixed(std::string(1, static_cast<char>(kRegisterType)) + U32(r.routerValue) +
                  U32(static_cast<uint32_t>(r.game)) + Field(r.account, 32) + Field(r.password, 32) +
                  Field(r.email, 64));
}

std::string PrintableText(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string printable;
  printable.reserve(text.size());
  // Unsigned, so bytes from 0x80 up do not compare as negative and get escaped. A newline becomes
  // \x0A.
  for (unsigned char c : text) {
    if (c == '\\') {
      printable += "\\\\";
    } else if (c < 0x20 || c == 0x7F) {
      printable += "\\x";
      printable += kHex[c >> 4];
      printable += kHex[c & 0xF];
    } else {
      printable += static_cast<char>(c);
    }
  }
  return printable;
}

}  // namespace score_service
