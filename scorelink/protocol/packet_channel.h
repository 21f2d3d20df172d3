// A non-blocking TCP connection with a receive buffer and a send queue.
#pragma once

#include "net/client_socket.h"
#include "protocol/block_buffer.h"

namespace scorelink {

// What one pass of reading saw.
struct ReadPass {
  enum Outcome {
    kBytes,       // bytes were appended to the receive buffer
    kNothing,     // nothing to read yet
    kClosed,      // the connection is gone: the error code is set
    kFailed,      // a receive failed without the connection being gone; `error` says why
    kPollFailed,  // the readiness poll failed; `error` says why
  };
  Outcome outcome = kNothing;
  int bytes = 0;  // appended in this pass
  int error = 0;  // the Winsock error of kFailed and kPollFailed
};

class PacketChannel {
 public:
  // Error code of a channel whose peer broke the framing (a length prefix out of bounds).
  static constexpr int kFramingError = -3;
  // Sends and receives go through a stack buffer of this size.
  static constexpr int kPieceSize = 1000;

  PacketChannel() = default;
  virtual ~PacketChannel();
  PacketChannel(const PacketChannel&) = delete;
  PacketChannel& operator=(const PacketChannel&) = delete;

  // Sends what the socket takes now and queues the rest behind anything already queued;
  // false only when nothing could be sent or queued.
  bool SendPacket(const void* bytes, int n);
  // Pushes queued bytes to the socket; true while the channel is sound.
  bool FlushSend();
  // Moves everything received so far into the receive buffer, without waiting, and says what it
  // saw. A failed receive leaves the channel sound: only a connection that is gone breaks it.
  ReadPass ReadAvailable();
  // The same pass for a socket that a wait has just seen readable: its first receive goes out
  // without polling again.
  ReadPass ReadReadable();
  // ReadAvailable, true while the channel is sound and the poll worked.
  bool ReadAllData();
  // Closes the socket and drops the send queue; received bytes stay.
  bool Close();

  int ErrorCode() const { return errorCode_; }
  // Marks the stream as unusable: it stays so until the next successful connect.
  void MarkBroken(int errorCode) { errorCode_ = errorCode; }

  BlockBuffer& ReceiveBuffer() { return received_; }
  BlockBuffer& SendQueue() { return sendQueue_; }
  ClientSocket& Socket() { return socket_; }

 protected:
  BlockBuffer received_;
  BlockBuffer sendQueue_;
  ClientSocket socket_;
  int errorCode_ = 0;

 private:
  // One pass; `readable` skips the poll before the first receive.
  ReadPass Read(bool readable);
};

}  // namespace scorelink
