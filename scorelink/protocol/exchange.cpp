#include "protocol/exchange.h"

#include "config/settings.h"
#include "config/paths_log.h"
#include "protocol/packet_wait.h"
#include "protocol/reply.h"
#include "protocol/service_connection.h"
#include "protocol/failure_reason.h"
#include "protocol/service_requests.h"

namespace scorelink {
namespace {

// Waits for the reply to a request of `type` and releases it before returning.
Reply AwaitReply(ServiceConnection& connection, unsigned char type) {
  Packet packet;
  if (!WaitForPacket(connection, packet)) return Reply();
  return ReadReply(packet.bytes.get(), packet.length, type);
}

Acknowledgement LookUp(int code, const ExchangeTexts& texts) {
  Acknowledgement ack;
  ack.received = true;
  ack.code = code;
  for (size_t i = 0; i < texts.rowCount; ++i) {
    const AckRow& row = texts.rows[i];
    if (row.code != code) continue;
    // The result line and the row's line go out in one write: one flush instead of two.
    WriteLog("%s%s", texts.resultLog, row.logLine ? row.logLine : "");
    ack.notice = row.notice;
    ack.known = true;
    return ack;
  }
  WriteLog("%s", texts.resultLog);
  WriteLog(texts.unknownAckLog, code);
  ack.notice = texts.unknownAckNotice;
  return ack;
}

const char* RequestName(unsigned char type) {
  switch (type) {
    case kLoginPacket:
      return "login";
    case kRegistrationPacket:
      return "registration";
    case kUploadPacket:
      return "score upload";
    default:
      return "request";
  }
}

// Our own line beside the exchange's: which server, why and after how long.
void LogNoReply(const ServiceConnection& connection, unsigned char type, bool turnTaken, ULONGLONG start) {
  const unsigned waitMs = CurrentSettings().replyDeadlineMs;
  std::string reason = turnTaken ? ReplyFailure(connection.ErrorCode(), waitMs)
                                 : "another exchange held the connection for " + std::to_string(waitMs) + " ms";
  WriteLogLine("Front-end reply from %s:%u to the %s failed after %lu ms: %s\n", connection.TargetHost().c_str(),
               connection.TargetPort(), RequestName(type), static_cast<unsigned long>(GetTickCount64() - start),
               reason.c_str());
}

}  // namespace

Acknowledgement RunExchange(ServiceConnection& connection, const std::string& request, const std::string& sentLog,
                            const ExchangeTexts& texts) {
  Reply reply;
  const ULONGLONG start = GetTickCount64();
  bool turnTaken = false;
  {
    // The request and the wait for its reply are one unit: another thread's exchange on this
    // connection would otherwise take this reply, or this one take its.
    ExchangeTurn turn(connection, CurrentSettings().replyDeadlineMs);
    turnTaken = static_cast<bool>(turn);
    if (turn) {
      connection.SendPacket(request.data(), static_cast<int>(request.size()));
      if (!sentLog.empty()) WriteLog("%s", sentLog.c_str());
      reply = AwaitReply(connection, texts.replyType);
    }
  }
  // The turn is given back before any box: the player reading it holds up no other exchange.
  Acknowledgement failed;
  switch (reply.outcome) {
    case ReplyOutcome::kNoReply:
      WriteLog("%s", texts.noReplyLog);
      LogNoReply(connection, texts.replyType, turnTaken, start);
      failed.notice = texts.noReplyNotice;
      return failed;
    case ReplyOutcome::kWrongType:
      WriteLog(texts.wrongTypeLog, reply.type);
      failed.notice = texts.badReplyNotice;
      return failed;
    case ReplyOutcome::kTooShort:
      WriteLog(texts.tooShortLog, reply.length);
      failed.notice = texts.badReplyNotice;
      return failed;
    case ReplyOutcome::kAck:
      break;
  }
  return LookUp(reply.ack, texts);
}

}  // namespace scorelink
