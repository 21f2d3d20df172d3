/*
 * Classifies a reply by checking its type before its length.
 */
#include "protocol/reply.h"

namespace scorelink {

Reply ReadReply(const unsigned char* packet, int length, unsigned char type) {
  Reply reply;
  reply.length = length;
  // A null packet or one of 4 bytes counts as type 0, so it is kWrongType for any nonzero `type`.
  reply.type = packet && length > kReplyTypeOffset ? packet[kReplyTypeOffset] : 0;
  if (reply.type != type) {
    reply.outcome = ReplyOutcome::kWrongType;
  } else if (length <= kReplyAckOffset) {
    reply.outcome = ReplyOutcome::kTooShort;
  } else {
    reply.outcome = ReplyOutcome::kAck;
    reply.ack = packet[kReplyAckOffset];
  }
  return reply;
}

}  // namespace scorelink
