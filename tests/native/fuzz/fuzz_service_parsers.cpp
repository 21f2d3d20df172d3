// The score service's reading of a front-end stream on any bytes: the framing hands out only
// packets whose prefix is their size and within bounds, and the three request parsers read
// nothing outside the packet (every string access is bounds-checked in this build). A parsed
// text is the packet's bytes at its offset up to a NUL inside the packet (inside its field for a
// registration), and building the request again from what was parsed gives the same fields.
#include "fuzz_check.h"
#include "wire_format.h"

using namespace score_service;

namespace {

// The text at `offset` up to the first NUL before `end`.
bool TextIs(const std::string& packet, size_t offset, size_t end, const std::string& text) {
  return offset + text.size() < end && packet.compare(offset, text.size(), text) == 0 &&
         text.find('\0') == std::string::npos && packet[offset + text.size()] == '\0';
}

void CheckLogin(const std::string& packet) {
  LoginRequest r;
  if (!ParseLogin(packet, &r)) return;
  FUZZ_CHECK(r.routerValue == ReadU32(packet, 5) && static_cast<uint32_t>(r.game) == ReadU32(packet, 9));
  FUZZ_CHECK(TextIs(packet, 13, packet.size(), r.account));
  FUZZ_CHECK(TextIs(packet, 14 + r.account.size(), packet.size(), r.password));
  const std::string again = LoginPacket(r);
  FUZZ_CHECK(again.size() == 15 + r.account.size() + r.password.size() && again.size() <= packet.size());
  FUZZ_CHECK(again.compare(5, std::string::npos, packet, 5, again.size() - 5) == 0);
}

void CheckUpload(const std::string& packet) {
  UploadRequest r;
  if (!ParseUpload(packet, &r)) return;
  FUZZ_CHECK(static_cast<uint32_t>(r.game) == ReadU32(packet, 5));
  FUZZ_CHECK(static_cast<uint32_t>(r.score) == ReadU32(packet, 9));
  FUZZ_CHECK(TextIs(packet, 13, packet.size(), r.account));
  const std::string again = UploadPacket(r);
  FUZZ_CHECK(again.size() == 14 + r.account.size() && again.size() <= packet.size());
  FUZZ_CHECK(again.compare(5, std::string::npos, packet, 5, again.size() - 5) == 0);
}

void CheckRegister(const std::string& packet) {
  RegisterRequest r;
  if (!ParseRegister(packet, &r)) return;
  FUZZ_CHECK(packet.size() >= 141);
  FUZZ_CHECK(TextIs(packet, 13, 45, r.account));
  FUZZ_CHECK(TextIs(packet, 45, 77, r.password));
  FUZZ_CHECK(TextIs(packet, 77, 141, r.email));
  RegisterRequest again;
  FUZZ_CHECK(ParseRegister(RegisterPacket(r), &again));
  FUZZ_CHECK(again.routerValue == r.routerValue && again.game == r.game && again.account == r.account &&
             again.password == r.password && again.email == r.email);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string stream(reinterpret_cast<const char*>(data), size);
  for (;;) {
    std::string packet;
    const size_t before = stream.size();
    const Framing framing = TakePacket(stream, packet);
    if (framing != Framing::kPacket) {
      FUZZ_CHECK(stream.size() == before);
      if (framing == Framing::kBroken) {
        const uint32_t length = ReadU32(stream, 0);
        FUZZ_CHECK(length < kMinPacket || length > kMaxPacket);
      } else {
        FUZZ_CHECK(before < 4 || ReadU32(stream, 0) > before);
      }
      break;
    }
    FUZZ_CHECK(packet.size() == ReadU32(packet, 0));
    FUZZ_CHECK(packet.size() >= kMinPacket && packet.size() <= kMaxPacket);
    FUZZ_CHECK(stream.size() + packet.size() == before);
    // Each parser on every packet: the type byte is the caller's to check.
    CheckLogin(packet);
    CheckUpload(packet);
    CheckRegister(packet);
  }
  return 0;
}
