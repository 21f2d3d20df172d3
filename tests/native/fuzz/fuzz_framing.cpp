// The client's framing (the receive queue and its front inspected as the reply wait does it)
// against the score service's: the same stream, arriving in pieces, gives both sides the same
// packets in the same order and the same point where the framing breaks. Each packet is then read
// as the reply to each request: its type at offset 4, its code at offset 5, nothing further.
#include <algorithm>
#include <memory>
#include <vector>

#include "fuzz_check.h"
#include "protocol/block_buffer.h"
#include "protocol/byte_codec.h"
#include "protocol/packet_framing.h"
#include "protocol/reply.h"
#include "protocol/service_requests.h"
#include "protocol/server_codec.h"

using namespace scorelink;

namespace {

struct Outcome {
  std::vector<std::string> packets;
  bool broken = false;
  size_t left = 0;  // bytes held, not yet a whole packet
};

// Takes whole packets the way ExtractPacket does.
bool ClientTake(BlockBuffer& received, Outcome& out) {
  for (;;) {
    uint32_t length = 0;
    switch (InspectFrame(received, &length)) {
      case FrameState::kIncomplete:
        return true;
      case FrameState::kBroken:
        FUZZ_CHECK(received.Size() >= 4);
        FUZZ_CHECK(length < kMinPacketLength || length > kMaxPacketLength);
        return false;
      case FrameState::kWhole: {
        FUZZ_CHECK(length >= kMinPacketLength && length <= kMaxPacketLength);
        FUZZ_CHECK(length <= static_cast<uint32_t>(received.Size()));
        std::unique_ptr<unsigned char[]> bytes(new unsigned char[length]);
        FUZZ_CHECK(received.Read(static_cast<int32_t>(length), bytes.get()));
        FUZZ_CHECK(GetU32LE(bytes.get()) == length);
        out.packets.emplace_back(reinterpret_cast<const char*>(bytes.get()), length);
        break;
      }
    }
  }
}

bool ServiceTake(std::string& stream, Outcome& out) {
  for (;;) {
    std::string packet;
    size_t before = stream.size();
    switch (TakeFrame(stream, &packet)) {
      case FrameState::kIncomplete:
        FUZZ_CHECK(stream.size() == before);
        return true;
      case FrameState::kBroken:
        FUZZ_CHECK(stream.size() == before);
        return false;
      case FrameState::kWhole:
        FUZZ_CHECK(packet.size() == GetU32LE(reinterpret_cast<const unsigned char*>(packet.data())));
        FUZZ_CHECK(stream.size() + packet.size() == before);
        out.packets.push_back(packet);
        break;
    }
  }
}

void CheckReply(const std::string& packet) {
  // An exactly sized copy: a read past the packet shows.
  std::unique_ptr<unsigned char[]> bytes(new unsigned char[packet.size()]);
  std::copy(packet.begin(), packet.end(), bytes.get());
  for (unsigned char type : {kLoginPacket, kUploadPacket, kRegistrationPacket}) {
    const Reply r = ReadReply(bytes.get(), static_cast<int>(packet.size()), type);
    FUZZ_CHECK(r.length == static_cast<int>(packet.size()) && r.type == bytes[4]);
    if (bytes[4] != type) {
      FUZZ_CHECK(r.outcome == ReplyOutcome::kWrongType);
    } else if (packet.size() < 6) {
      FUZZ_CHECK(r.outcome == ReplyOutcome::kTooShort);
    } else {
      FUZZ_CHECK(r.outcome == ReplyOutcome::kAck && r.ack == bytes[5]);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in(data, size);
  const unsigned piece = in.Byte() + 1u;  // the pieces vary in size around this
  const std::string stream = in.Rest();

  BlockBuffer received;
  std::string pending;
  Outcome client, service;
  size_t at = 0;
  for (unsigned i = 0; at < stream.size() && !client.broken; ++i) {
    size_t n = std::min<size_t>(stream.size() - at, (piece * (i % 7 + 1)) % 1500 + 1);
    FUZZ_CHECK(received.Append(stream.data() + at, static_cast<int32_t>(n)));
    pending.append(stream, at, n);
    at += n;
    client.broken = !ClientTake(received, client);
    service.broken = !ServiceTake(pending, service);
    FUZZ_CHECK(client.broken == service.broken);
    FUZZ_CHECK(client.packets == service.packets);
  }
  for (const std::string& packet : client.packets) CheckReply(packet);
  client.left = static_cast<size_t>(received.Size());
  service.left = pending.size();
  FUZZ_CHECK(client.left == service.left);
  return 0;
}
