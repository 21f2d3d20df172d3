// Framing of the service's TCP stream: each packet starts with its own length (unsigned 32-bit,
// little-endian) counting the whole packet. Portable: no Windows headers.
#pragma once

#include <cstddef>
#include <cstdint>

namespace scorelink {

class BlockBuffer;

// Smallest sound packet: the length and a type byte.
constexpr uint32_t kMinPacketLength = 5;
// The largest legal packet, a router reply of 255 entries, is 4,595 bytes; anything longer
// means the stream is not ours or out of step.
constexpr uint32_t kMaxPacketLength = 8192;

enum class FrameState { kIncomplete, kWhole, kBroken };

// Looks at the front of the received bytes without taking any. `length` receives the length
// prefix once all four of its bytes are there.
FrameState InspectFrame(const BlockBuffer& received, uint32_t* length);
// The same over the first `size` bytes of a stream held in one piece (the server's side).
FrameState InspectFrame(const unsigned char* bytes, size_t size, uint32_t* length);

}  // namespace scorelink
