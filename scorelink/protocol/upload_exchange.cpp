// UploadGameScore: a score for the logged-in account.
#include "config/paths_log.h"
#include "protocol/exchange.h"
#include "protocol/service_messages.h"

namespace scorelink {

bool UploadGameScore(ServiceConnection& connection, int32_t gameId, int32_t score, const char* account) {
  const std::string name = account ? account : "";
  std::string request = UploadRequest(gameId, score, name);
  if (request.empty()) {
    WriteLog("Upload GameScore: account name longer than %u bytes, not sent\n", static_cast<unsigned>(kMaxLoginText));
    return false;
  }
  SendRequest(connection, request);
  WriteLog("Upload GameScore: %d, GameID : %d, User name: %s\n", score, gameId, name.c_str());
  Reply reply = AwaitReply(connection, kUploadPacket);
  switch (reply.outcome) {
    case ReplyOutcome::kNoReply:
      WriteLog("Upload GameScore : wait for packet error\n");
      return false;
    case ReplyOutcome::kWrongType:
      WriteLog("UploadGameScore : packet type error: %d\n", reply.type);
      return false;
    case ReplyOutcome::kTooShort:
      WriteLog("UploadGameScore : packet too short: %d\n", reply.length);
      return false;
    case ReplyOutcome::kAck:
      break;
  }
  WriteLog("OnUploadScoreResult:\n");
  if (reply.ack == 1) {
    WriteLog("    Upload game score successfully!\n");
    return true;
  }
  WriteLog("    Error on sending score: ACK=%d\n", reply.ack);
  return false;
}

}  // namespace scorelink
