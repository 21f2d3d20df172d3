// Taking whole packets out of a connection's received bytes, and the bounded wait for one.
#pragma once

#include <windows.h>

#include <memory>

namespace scorelink {

class ServiceConnection;

// Where a wait ends: at the tick count `deadline` (GetTickCount64; 0: the reply deadline of the
// settings from when the wait starts), or as soon as `giveUp` is signalled when one is given. The
// waits of one call (its turn on the connection, its replies, its connects) share one limit, so
// that together they last no longer than one reply wait.
struct WaitLimit {
  ULONGLONG deadline = 0;
  HANDLE giveUp = nullptr;

  // The reply deadline of the settings from now on, with `giveUp` if given.
  static WaitLimit FromNow(HANDLE giveUp = nullptr);
  // This limit with its deadline fixed (a limit of 0 starts now).
  WaitLimit Fixed() const;
  // Milliseconds left before the deadline of a fixed limit; 0 once it has passed.
  DWORD LeftMs() const;
  bool GivenUp() const { return giveUp && WaitForSingleObject(giveUp, 0) == WAIT_OBJECT_0; }
};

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

// Waits for the next packet up to the reply deadline of the settings (or `limit`), handing it out
// as soon as it is whole; fails at once on a socket error, a peer close or broken framing, and
// within one wait step once the limit's give-up event is signalled. Replaces what `packet` held.
bool WaitForPacket(ServiceConnection& connection, Packet& packet, const WaitLimit& limit = WaitLimit());

}  // namespace scorelink
