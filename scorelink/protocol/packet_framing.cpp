#include "protocol/packet_framing.h"

#include "protocol/block_buffer.h"
#include "protocol/byte_codec.h"

namespace scorelink {

FrameState InspectFrame(const BlockBuffer& received, uint32_t* length) {
  unsigned char prefix[4];
  if (received.Size() < 4 || !received.Peek(4, prefix)) return FrameState::kIncomplete;
  *length = GetU32LE(prefix);
  if (*length < kMinPacketLength || *length > kMaxPacketLength) return FrameState::kBroken;
  if (static_cast<uint32_t>(received.Size()) < *length) return FrameState::kIncomplete;
  return FrameState::kWhole;
}

}  // namespace scorelink
