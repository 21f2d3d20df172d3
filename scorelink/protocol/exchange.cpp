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
Reply AwaitReply(ServiceConnection& connection, unsigned char type, const WaitLimit& limit) {
  Packet packet;
  if (!WaitForPacket(connection, packet, limit)) return Reply();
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

enum class Ending { kReply, kNoTurn, kGivenUp };

// Our own line beside the exchange's: which server, why and after how long.
void LogNoReply(const ServiceConnection& connection, unsigned char type, Ending ending, ULONGLONG start,
                unsigned waitMs) {
  std::string reason;
  switch (ending) {
    case Ending::kReply:
      reason = ReplyFailure(connection.ErrorCode(), waitMs);
      break;
    case Ending::kNoTurn:
      reason = "another exchange held the connection for " + std::to_string(waitMs) + " ms";
      break;
    case Ending::kGivenUp:
      reason = "given up, nobody waits for it any more; the connection is closed";
      break;
  }
  WriteLogLine("Front-end reply from %s:%u to the %s failed after %lu ms: %s\n", connection.TargetHost().c_str(),
               connection.TargetPort(), RequestName(type), static_cast<unsigned long>(GetTickCount64() - start),
               reason.c_str());
}

}  // namespace

Acknowledgement RunExchange(ServiceConnection& connection, const std::string& request, const std::string& sentLog,
                            const ExchangeTexts& texts, const WaitLimit& limit) {
  Reply reply;
  const ULONGLONG start = GetTickCount64();
  const WaitLimit fixed = limit.Fixed();
  // What the wait was allowed, for the log: the whole reply wait, or what was left of a shared one.
  const unsigned waitMs = limit.deadline == 0
                              ? CurrentSettings().replyDeadlineMs
                              : static_cast<unsigned>(limit.deadline > start ? limit.deadline - start : 0);
  Ending ending = Ending::kNoTurn;
  {
    // The request and the wait for its reply are one unit: another thread's exchange on this
    // connection would otherwise take this reply, or this one take its.
    ExchangeTurn turn(connection, fixed.LeftMs());
    if (turn) {
      connection.SendPacket(request.data(), static_cast<int>(request.size()));
      if (!sentLog.empty()) WriteLog("%s", sentLog.c_str());
      reply = AwaitReply(connection, texts.replyType, fixed);
      ending = Ending::kReply;
      if (reply.outcome == ReplyOutcome::kNoReply && fixed.GivenUp()) {
        // Still under the turn: a reply that comes late must not be there for the next exchange.
        connection.Close();
        connection.ReceiveBuffer().Clear();
        ending = Ending::kGivenUp;
      }
    }
  }
  // The turn is given back before any box: the player reading it holds up no other exchange.
  Acknowledgement failed;
  switch (reply.outcome) {
    case ReplyOutcome::kNoReply:
      WriteLog("%s", texts.noReplyLog);
      LogNoReply(connection, texts.replyType, ending, start, waitMs);
      failed.givenUp = ending == Ending::kGivenUp;
      // Nobody is there to read a box about a wait that was given up.
      if (!failed.givenUp) failed.notice = texts.noReplyNotice;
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
