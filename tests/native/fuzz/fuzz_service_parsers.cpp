// The service's reading of a front-end stream on any bytes: the framing hands out only packets
// whose prefix is their size and within bounds, and the three request readers read nothing
// outside the packet (every string access is bounds-checked in this build). A text read is the
// packet's bytes at its offset up to a NUL inside the packet (inside its field for a
// registration), never longer than the protocol allows, and building the request again from what
// was read gives the same fields.
#include "fuzz_check.h"
#include "protocol/byte_codec.h"
#include "protocol/server_codec.h"

using namespace scorelink;

namespace {

uint32_t ReadU32(const std::string& bytes, size_t offset) {
  return GetU32LE(reinterpret_cast<const unsigned char*>(bytes.data()) + offset);
}

// The text at `offset` up to the first NUL before `end`.
bool TextIs(const std::string& packet, size_t offset, size_t end, const std::string& text) {
  return offset + text.size() < end && packet.compare(offset, text.size(), text) == 0 &&
         text.find('\0') == std::string::npos && packet[offset + text.size()] == '\0';
}

void CheckLogin(const std::string& packet) {
  LoginFields r;
  if (!ReadLoginRequest(packet, &r)) return;
  FUZZ_CHECK(r.routerValue == ReadU32(packet, 5) && static_cast<uint32_t>(r.gameId) == ReadU32(packet, 9));
  FUZZ_CHECK(TextIs(packet, 13, packet.size(), r.name));
  FUZZ_CHECK(TextIs(packet, 14 + r.name.size(), packet.size(), r.password));
  FUZZ_CHECK(r.name.size() <= kMaxLoginText && r.password.size() <= kMaxLoginText);
  const std::string again = LoginRequest(r.routerValue, r.gameId, r.name, r.password);
  FUZZ_CHECK(again.size() == 15 + r.name.size() + r.password.size() && again.size() <= packet.size());
  FUZZ_CHECK(again.compare(5, std::string::npos, packet, 5, again.size() - 5) == 0);
}

void CheckUpload(const std::string& packet) {
  UploadFields r;
  if (!ReadUploadRequest(packet, &r)) return;
  FUZZ_CHECK(static_cast<uint32_t>(r.gameId) == ReadU32(packet, 5));
  FUZZ_CHECK(static_cast<uint32_t>(r.score) == ReadU32(packet, 9));
  FUZZ_CHECK(TextIs(packet, 13, packet.size(), r.account));
  FUZZ_CHECK(r.account.size() <= kMaxLoginText);
  const std::string again = UploadRequest(r.gameId, r.score, r.account);
  FUZZ_CHECK(again.size() == 14 + r.account.size() && again.size() <= packet.size());
  FUZZ_CHECK(again.compare(5, std::string::npos, packet, 5, again.size() - 5) == 0);
}

void CheckRegister(const std::string& packet) {
  RegistrationFields r;
  if (!ReadRegistrationRequest(packet, &r)) return;
  FUZZ_CHECK(packet.size() >= 141);
  FUZZ_CHECK(TextIs(packet, 13, 45, r.name));
  FUZZ_CHECK(TextIs(packet, 45, 77, r.password));
  FUZZ_CHECK(TextIs(packet, 77, 141, r.email));
  RegistrationFields again;
  FUZZ_CHECK(
      ReadRegistrationRequest(RegistrationRequest(r.routerValue, r.gameId, r.name, r.password, r.email), &again));
  FUZZ_CHECK(again.routerValue == r.routerValue && again.gameId == r.gameId && again.name == r.name &&
             again.password == r.password && again.email == r.email);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string stream(reinterpret_cast<const char*>(data), size);
  for (;;) {
    std::string packet;
    const size_t before = stream.size();
    const FrameState framing = TakeFrame(stream, &packet);
    if (framing != FrameState::kWhole) {
      FUZZ_CHECK(stream.size() == before);
      if (framing == FrameState::kBroken) {
        const uint32_t length = ReadU32(stream, 0);
        FUZZ_CHECK(length < kMinPacketLength || length > kMaxPacketLength);
      } else {
        FUZZ_CHECK(before < 4 || ReadU32(stream, 0) > before);
      }
      break;
    }
    FUZZ_CHECK(packet.size() == ReadU32(packet, 0));
    FUZZ_CHECK(packet.size() >= kMinPacketLength && packet.size() <= kMaxPacketLength);
    FUZZ_CHECK(stream.size() + packet.size() == before);
    // Each parser on every packet: the type byte is the caller's to check.
    CheckLogin(packet);
    CheckUpload(packet);
    CheckRegister(packet);
  }
  return 0;
}
