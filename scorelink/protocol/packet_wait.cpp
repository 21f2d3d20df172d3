#include "protocol/packet_wait.h"

#include <winsock2.h>
#include <windows.h>

#include <algorithm>
#include <new>

#include "config/settings.h"
#include "config/paths_log.h"
#include "protocol/packet_framing.h"
#include "protocol/service_connection.h"

namespace scorelink {
namespace {

// Waits until the socket has something to read (or, while bytes are queued, room to send).
// True when it woke because the socket polled readable.
bool WaitForSocket(ServiceConnection& connection, DWORD ms) {
  SOCKET handle = connection.Socket().Handle();
  fd_set readable, writable;
  FD_ZERO(&readable);
  FD_ZERO(&writable);
  FD_SET(handle, &readable);
  if (connection.SendQueue().Size() > 0) FD_SET(handle, &writable);
  timeval wait = {static_cast<long>(ms / 1000), static_cast<long>(ms % 1000) * 1000};
  if (select(64, &readable, &writable, nullptr, &wait) == SOCKET_ERROR) {
    Sleep(ms);
    return false;
  }
  return FD_ISSET(handle, &readable) != 0;
}

}  // namespace

WaitLimit WaitLimit::FromNow(HANDLE giveUp) {
  WaitLimit limit;
  limit.giveUp = giveUp;
  return limit.Fixed();
}

WaitLimit WaitLimit::Fixed() const {
  WaitLimit fixed = *this;
  if (fixed.deadline == 0) fixed.deadline = GetTickCount64() + CurrentSettings().replyDeadlineMs;
  return fixed;
}

DWORD WaitLimit::LeftMs() const {
  const ULONGLONG now = GetTickCount64();
  return now >= deadline ? 0 : static_cast<DWORD>(deadline - now);
}

bool ExtractPacket(ServiceConnection& connection, Packet& packet) {
  BlockBuffer& received = connection.ReceiveBuffer();
  uint32_t length = 0;
  switch (InspectFrame(received, &length)) {
    case FrameState::kIncomplete:
      return false;
    case FrameState::kBroken:
      // Nothing behind a bad prefix can be trusted: drop it all so that the next connection
      // does not start out of step.
      WriteLog("ExtractPacket: bad packet length %u\n", length);
      received.Clear();
      connection.MarkBroken(PacketChannel::kFramingError);
      return false;
    case FrameState::kWhole:
      break;
  }
  std::unique_ptr<unsigned char[]> bytes(new (std::nothrow) unsigned char[length]);
  if (!bytes) return false;
  received.Read(static_cast<int32_t>(length), bytes.get());
  packet.bytes = std::move(bytes);
  packet.length = static_cast<int>(length);
  return true;
}

bool WaitForPacket(ServiceConnection& connection, Packet& packet, const WaitLimit& limit) {
  const Settings& bounds = CurrentSettings();
  const WaitLimit fixed = limit.Fixed();
  const ULONGLONG deadline = fixed.deadline;
  // No read before the first look: a packet already held is handed out at once, and bytes that
  // are already waiting make the first wait return at once. A reply is seldom there the moment
  // its request has gone out, so a poll then would cost a call and find nothing.
  ReadPass pass;
  for (;;) {
    if (pass.outcome == ReadPass::kPollFailed || pass.outcome == ReadPass::kClosed) return false;
    if (!connection.FlushSend()) return false;
    Packet next;
    if (ExtractPacket(connection, next)) {
      packet = std::move(next);
      return true;
    }
    if (connection.ErrorCode() != 0) return false;
    if (fixed.GivenUp()) return false;
    ULONGLONG now = GetTickCount64();
    if (now >= deadline) return false;
    const DWORD step = static_cast<DWORD>(std::min<ULONGLONG>(bounds.replyStepMs, deadline - now));
    // A receive that failed without ending the connection leaves the socket readable: waiting
    // for readability would return at once and the loop would spin until the deadline.
    if (pass.outcome == ReadPass::kFailed) {
      Sleep(step);
      pass = connection.ReadAvailable();
    } else {
      // Seen readable: the receive needs no second poll.
      pass = WaitForSocket(connection, step) ? connection.ReadReadable() : connection.ReadAvailable();
    }
  }
}

}  // namespace scorelink
