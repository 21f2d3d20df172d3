// Taking whole packets out of a connection's received bytes, and the bounded wait for one.
#pragma once

#include <memory>

namespace scorelink {

class ServiceConnection;

// A packet as received, its length prefix included (body offsets count from the prefix).
struct Packet {
  std::unique_ptr<unsigned char[]> bytes;
  int length = 0;

  explicit operator bool() const { return bytes != nullptr; }
  // True when the packet holds `size` bytes at `offset`.
  bool Holds(int offset, int size) const { return offset >= 0 && size >= 0 && offset + size <= length; }
  unsigned char Type() const { return length > 4 ? bytes[4] : 0; }
  void Reset() {
    bytes.reset();
    length = 0;
  }
};

// The next whole packet, removed from the receive buffer; false when none is whole yet. A length
// prefix outside the framing bounds marks the connection broken (error code set, a log line,
// the received bytes dropped) and gives false.
bool ExtractPacket(ServiceConnection& connection, Packet& packet);

// Waits for the next packet up to the reply deadline of the settings, handing it out as soon as
// it is whole; fails at once on a socket error, a peer close or broken framing. Replaces what
// `packet` held.
bool WaitForPacket(ServiceConnection& connection, Packet& packet);

}  // namespace scorelink
