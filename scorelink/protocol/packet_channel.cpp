/*
 * Moves bytes between a non-blocking socket and two queues, in pieces of at most kPieceSize.
 * SendPacket tries the socket first and leaves an unsent tail in the send queue, which FlushSend
 * drains later. A read pass fills received_ and copies the socket's last error into errorCode_,
 * which stays set for later passes.
 */
#include "protocol/packet_channel.h"

#include <algorithm>

#include "config/paths_log.h"

namespace scorelink {

PacketChannel::~PacketChannel() {
  socket_.Close();
  sendQueue_.Clear();
  received_.Clear();
}

bool PacketChannel::SendPacket(const void* bytes, int n) {
  // Earlier bytes are still waiting, so this packet joins the tail; sending it now would put it
  // ahead of them in the stream.
  if (sendQueue_.Size() > 0) return sendQueue_.Append(bytes, n), true;
  if (n < 1) return false;
  const char* next = static_cast<const char*>(bytes);
  int remaining = n;
  while (remaining > 0) {
    int taken = socket_.Send(next, std::min(remaining, kPieceSize), 0);
    if (taken <= 0) break;
    next += taken;
    remaining -= taken;
  }
  if (remaining == n) return false;
  // Part of the packet is already on the wire, so the rest must follow: if 1000 of 2500 bytes were
  // taken, 1500 are queued.
  if (remaining > 0) sendQueue_.Append(next, remaining);
  return true;
}

bool PacketChannel::FlushSend() {
  char piece[kPieceSize];
  while (sendQueue_.Size() > 0) {
    int n = std::min<int>(sendQueue_.Size(), kPieceSize);
    // Peek leaves the bytes queued until the socket has taken them: if it takes 400 of 1000, Read
    // drops 400 and the other 600 stay in front.
    sendQueue_.Peek(n, piece);
    int taken = socket_.Send(piece, n, 0);
    if (taken <= 0) break;
    sendQueue_.Read(taken, nullptr);
  }
  return errorCode_ == 0;
}

ReadPass PacketChannel::ReadAvailable() { return Read(false); }

ReadPass PacketChannel::ReadReadable() { return Read(true); }

ReadPass PacketChannel::Read(bool readable) {
  ReadPass pass;
  char piece[kPieceSize];
  int received = 0;
  bool polled = readable;
  // A full piece may mean more is waiting, so the loop goes on; 2300 bytes arrive as 1000, 1000
  // and 300, and the short piece ends it.
  do {
    if (!polled) {
      fd_set ready_set;
      FD_ZERO(&ready_set);
      FD_SET(socket_.Handle(), &ready_set);
      timeval now = {0, 0};
      // Winsock ignores the first argument, and the zero timeout makes this a poll that returns at
      // once.
      int ready = select(64, &ready_set, nullptr, nullptr, &now);
      if (ready == SOCKET_ERROR) {
        pass.outcome = ReadPass::kPollFailed;
        pass.error = WSAGetLastError();
        return pass;
      }
      if (ready == 0) break;
    }
    polled = false;
    received = socket_.Recv(piece, kPieceSize, 0);
    if (received > 0) {
      received_.Append(piece, received);
      pass.bytes += received;
    } else if (received == SOCKET_ERROR) {
      // The wrapper keeps only the errors that end the connection; this one is taken here.
      pass.error = WSAGetLastError();
    }
  } while (received == kPieceSize);
  if (socket_.GetLastError() != 0) {
    WriteLog("ReadAllData: winsock_err=%d\n", socket_.GetLastError());
    errorCode_ = socket_.GetLastError();
  }
  // Tested before the byte count: bytes received ahead of a close are in received_ and in
  // pass.bytes, yet the outcome is kClosed.
  if (errorCode_ != 0) {
    pass.outcome = ReadPass::kClosed;
  } else if (pass.bytes > 0) {
    pass.outcome = ReadPass::kBytes;
  } else if (received == SOCKET_ERROR) {
    pass.outcome = ReadPass::kFailed;
  }
  return pass;
}

bool PacketChannel::ReadAllData() {
  ReadPass pass = ReadAvailable();
  return pass.outcome != ReadPass::kPollFailed && errorCode_ == 0;
}

bool PacketChannel::Close() {
  bool closed = socket_.Close();
  if (!closed) errorCode_ = socket_.GetLastError();
  sendQueue_.Clear();
  return closed;
}

}  // namespace scorelink
