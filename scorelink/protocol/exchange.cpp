#include "protocol/exchange.h"

#include "protocol/service_connection.h"

namespace scorelink {

void SendRequest(ServiceConnection& connection, const std::string& request) {
  connection.SendPacket(request.data(), static_cast<int>(request.size()));
}

Reply AwaitReply(ServiceConnection& connection, unsigned char type) {
  Reply reply;
  Packet packet;
  if (!WaitForPacket(connection, packet)) return reply;
  reply.type = packet.Type();
  reply.length = packet.length;
  if (packet.Type() != type) {
    reply.outcome = ReplyOutcome::kWrongType;
  } else if (!packet.Holds(kReplyAckOffset, 1)) {
    reply.outcome = ReplyOutcome::kTooShort;
  } else {
    reply.outcome = ReplyOutcome::kAck;
    reply.ack = packet.bytes[kReplyAckOffset];
  }
  return reply;
}

}  // namespace scorelink
