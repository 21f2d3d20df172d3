// Reading a front-end server's reply to a request: its type byte and the acknowledgement code
// behind it. Portable: no Windows headers.
#pragma once

namespace scorelink {

enum class ReplyOutcome {
  kNoReply,    // the wait gave up or the connection failed
  kWrongType,  // a reply of another exchange (consumed)
  kTooShort,   // the right type but no acknowledgement byte
  kAck,
};

struct Reply {
  ReplyOutcome outcome = ReplyOutcome::kNoReply;
  int type = 0;    // the type byte received (kWrongType)
  int length = 0;  // the packet length (kTooShort)
  int ack = 0;     // the acknowledgement code, unsigned (kAck)
};

constexpr int kReplyTypeOffset = 4;
constexpr int kReplyAckOffset = 5;

// What a whole packet (length prefix included, `length` bytes) says as the reply to a request of
// `type`. Reads nothing beyond offset 5, and nothing beyond the packet.
Reply ReadReply(const unsigned char* packet, int length, unsigned char type);

}  // namespace scorelink
