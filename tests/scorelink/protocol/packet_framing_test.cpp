// Where one packet ends on the stream, and which length prefixes break it.
#include "protocol/packet_framing.h"

#include <gtest/gtest.h>

#include <string>

#include "protocol/block_buffer.h"
#include "protocol/byte_codec.h"

using namespace scorelink;

namespace {

// Feeds short byte strings to the frame inspector and checks how it classes the front of a stream:
// incomplete, whole or broken. The helper loads a fresh buffer for each string and also checks
// that inspecting leaves its size unchanged, since taking the packet out is a separate step. The
// table covers both sides of each length limit.
FrameState Inspect(const std::string& bytes, uint32_t* length) {
  BlockBuffer buffer;
  buffer.Append(bytes.data(), static_cast<int32_t>(bytes.size()));
  FrameState state = InspectFrame(buffer, length);
  EXPECT_EQ(buffer.Size(), static_cast<int32_t>(bytes.size())) << "inspecting takes nothing";
  return state;
}

}  // namespace

TEST(PacketFraming, StatesOfTheFrontOfTheStream) {
  struct Case {
    const char* what;
    std::string bytes;
    FrameState state;
    uint32_t length;  // checked once the prefix is whole
  } cases[] = {
      {"nothing", "", FrameState::kIncomplete, 0},
      {"half a prefix", std::string("\x06\x00", 2), FrameState::kIncomplete, 0},
      {"prefix only", U32LE(6), FrameState::kIncomplete, 6},
      {"one byte short", U32LE(6) + "m", FrameState::kIncomplete, 6},
      {"whole", U32LE(6) + "m\x01", FrameState::kWhole, 6},
      {"whole and more behind", U32LE(6) + "m\x01" + U32LE(6), FrameState::kWhole, 6},
      {"smallest", U32LE(5) + "m", FrameState::kWhole, 5},
      {"largest, incomplete", U32LE(kMaxPacketLength), FrameState::kIncomplete, kMaxPacketLength},
      {"below a type byte", U32LE(4), FrameState::kBroken, 4},
      {"zero", U32LE(0), FrameState::kBroken, 0},
      {"over the limit", U32LE(kMaxPacketLength + 1), FrameState::kBroken, kMaxPacketLength + 1},
      {"negative as signed", U32LE(0xFFFFFFF0u), FrameState::kBroken, 0xFFFFFFF0u},
  };
  for (const Case& c : cases) {
    uint32_t length = 0;
    EXPECT_EQ(Inspect(c.bytes, &length), c.state) << c.what;
    // With fewer than four bytes there is no length to report, so the output is compared only when
    // the prefix is whole. Broken lengths are reported too, which lets a caller log them.
    if (c.bytes.size() >= 4) {
      EXPECT_EQ(length, c.length) << c.what;
    }
  }
}

// 5 bytes of length and count, then 18 bytes for each of the 255 entries a one-byte count can
// announce, make 4595. A lower limit would break the connection on a legal router reply.
TEST(PacketFraming, LimitCoversTheLargestRouterReply) { EXPECT_GE(kMaxPacketLength, 5u + 18u * 255u); }
