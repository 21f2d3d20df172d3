/*
 * Judges from the length prefix alone whether a stream starts with a whole packet; both overloads
 * share one rule.
 */
#include "protocol/packet_framing.h"

#include "protocol/block_buffer.h"
#include "protocol/byte_codec.h"

namespace scorelink {

namespace {

FrameState Judge(uint32_t length, size_t held) {
  // Bounds come first, so a bad prefix is not waited on: 4 is broken at once, while 5 with four
  // bytes held is incomplete.
  if (length < kMinPacketLength || length > kMaxPacketLength) return FrameState::kBroken;
  return held < length ? FrameState::kIncomplete : FrameState::kWhole;
}

}  // namespace

FrameState InspectFrame(const BlockBuffer& received, uint32_t* length) {
  unsigned char prefix[4];
  if (received.Size() < 4 || !received.Peek(4, prefix)) return FrameState::kIncomplete;
  *length = GetU32LE(prefix);
  return Judge(*length, static_cast<size_t>(received.Size()));
}

FrameState InspectFrame(const unsigned char* bytes, size_t size, uint32_t* length) {
  if (size < 4) return FrameState::kIncomplete;
  *length = GetU32LE(bytes);
  return Judge(*length, size);
}

}  // namespace scorelink
