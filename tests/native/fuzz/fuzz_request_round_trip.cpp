// The client's requests read by the service's side of the codec, and the service's replies read
// by the client. Texts reach the builders as C strings, so they hold no NUL. A request whose
// texts fit is one whole packet to both framings, the service reads back every field, and
// building it again from them makes the very same bytes; a text that does not fit gives no
// request at all (and golden_packets.h holds both sides to the protocol's bytes). A reply carries its type and
// acknowledgement code to the client's reading of it, and a reply of another exchange reads as one.
#include <memory>

#include "fuzz_check.h"
#include "protocol/block_buffer.h"
#include "protocol/packet_framing.h"
#include "protocol/reply.h"
#include "protocol/service_requests.h"
#include "protocol/server_codec.h"

using namespace scorelink;

namespace {

std::string CString(std::string text) { return text.substr(0, text.find('\0')); }

// One whole packet to the client's framing and to the service's; the service's packet is returned.
std::string Framed(const std::string& bytes) {
  BlockBuffer received;
  FUZZ_CHECK(received.Append(bytes.data(), static_cast<int32_t>(bytes.size())));
  uint32_t length = 0;
  FUZZ_CHECK(InspectFrame(received, &length) == FrameState::kWhole);
  FUZZ_CHECK(length == bytes.size());
  std::string stream = bytes, packet;
  FUZZ_CHECK(TakeFrame(stream, &packet) == FrameState::kWhole);
  FUZZ_CHECK(stream.empty() && packet == bytes);
  return packet;
}

// Zero from the end of the text to the end of its field.
bool ZeroBehind(const std::string& record, size_t offset, size_t fieldSize, size_t textSize) {
  return record.find_first_not_of('\0', offset + textSize) >= offset + fieldSize;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in(data, size);
  const uint32_t routerValue = in.U32();
  const int32_t game = static_cast<int32_t>(in.U32());
  const int32_t score = static_cast<int32_t>(in.U32());
  const std::string name = CString(in.Text(300));
  const std::string password = CString(in.Text(300));
  const std::string email = CString(in.Text(80));
  const uint8_t ack = in.Byte();

  // Login.
  const std::string login = LoginRequest(routerValue, game, name, password);
  if (name.size() > kMaxLoginText || password.size() > kMaxLoginText) {
    FUZZ_CHECK(login.empty());
  } else {
    FUZZ_CHECK(login.size() == 15 + name.size() + password.size());
    const std::string packet = Framed(login);
    FUZZ_CHECK(static_cast<uint8_t>(packet[4]) == kLoginPacket);
    LoginFields parsed;
    FUZZ_CHECK(ReadLoginRequest(packet, &parsed));
    FUZZ_CHECK(parsed.routerValue == routerValue && parsed.gameId == game);
    FUZZ_CHECK(parsed.name == name && parsed.password == password);
    FUZZ_CHECK(LoginRequest(parsed.routerValue, parsed.gameId, parsed.name, parsed.password) == login);
  }

  // Upload.
  const std::string upload = UploadRequest(game, score, name);
  if (name.size() > kMaxLoginText) {
    FUZZ_CHECK(upload.empty());
  } else {
    FUZZ_CHECK(upload.size() == 14 + name.size());
    const std::string packet = Framed(upload);
    FUZZ_CHECK(static_cast<uint8_t>(packet[4]) == kUploadPacket);
    UploadFields parsed;
    FUZZ_CHECK(ReadUploadRequest(packet, &parsed));
    FUZZ_CHECK(parsed.gameId == game && parsed.score == score && parsed.account == name);
    FUZZ_CHECK(UploadRequest(parsed.gameId, parsed.score, parsed.account) == upload);
  }

  // Registration.
  const std::string reg = RegistrationRequest(routerValue, game, name, password, email);
  if (name.size() > kMaxRegNameText || password.size() > kMaxRegPasswordText || email.size() > kMaxRegEmailText) {
    FUZZ_CHECK(reg.empty());
  } else {
    FUZZ_CHECK(reg.size() == kRegistrationLength);
    const std::string packet = Framed(reg);
    FUZZ_CHECK(static_cast<uint8_t>(packet[4]) == kRegistrationPacket);
    FUZZ_CHECK(ZeroBehind(reg, kRegNameOffset, 32, name.size()));
    FUZZ_CHECK(ZeroBehind(reg, kRegPasswordOffset, 32, password.size()));
    FUZZ_CHECK(ZeroBehind(reg, kRegEmailOffset, 64, email.size()));
    RegistrationFields parsed;
    FUZZ_CHECK(ReadRegistrationRequest(packet, &parsed));
    FUZZ_CHECK(parsed.routerValue == routerValue && parsed.gameId == game);
    FUZZ_CHECK(parsed.name == name && parsed.password == password && parsed.email == email);
    FUZZ_CHECK(RegistrationRequest(parsed.routerValue, parsed.gameId, parsed.name, parsed.password, parsed.email) ==
               reg);
  }

  // The reply to each, read for each request.
  for (unsigned char sent : {kLoginPacket, kUploadPacket, kRegistrationPacket}) {
    const std::string reply = Framed(AckPacket(sent, ack));
    for (unsigned char expected : {kLoginPacket, kUploadPacket, kRegistrationPacket}) {
      const Reply r =
          ReadReply(reinterpret_cast<const unsigned char*>(reply.data()), static_cast<int>(reply.size()), expected);
      FUZZ_CHECK(r.type == sent);
      if (sent == expected) {
        FUZZ_CHECK(r.outcome == ReplyOutcome::kAck && r.ack == ack);
      } else {
        FUZZ_CHECK(r.outcome == ReplyOutcome::kWrongType);
      }
    }
  }
  return 0;
}
