// The steps that the three front-end exchanges share: send a request, wait for its reply and
// check it.
#pragma once

#include <string>

#include "protocol/packet_wait.h"
#include "protocol/service_requests.h"

namespace scorelink {

class ServiceConnection;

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
  int ack = 0;     // the acknowledgement code (kAck)
};

// Send failures are not looked at: they show later as a missing reply.
void SendRequest(ServiceConnection& connection, const std::string& request);

// Waits for the reply to a request of `type` and releases it before returning.
Reply AwaitReply(ServiceConnection& connection, unsigned char type);

constexpr int kReplyAckOffset = 5;

}  // namespace scorelink
