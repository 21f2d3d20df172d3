// UploadGameScore: a score for the logged-in account.
#include <string>

#include "config/paths_log.h"
#include "protocol/exchange.h"
#include "protocol/exchanges.h"
#include "protocol/service_requests.h"

namespace scorelink {
namespace {

// The single row holds code 1, the same code UploadGameScore takes as success.
const AckRow kUploadAcks[] = {
    {1, "    Upload game score successfully!\n", {}},
};

const ExchangeTexts kUploadTexts = {
    kUploadPacket,
    "Upload GameScore : wait for packet error\n",
    "UploadGameScore : packet type error: %d\n",
    "UploadGameScore : packet too short: %d\n",
    {},
    {},
    "OnUploadScoreResult:\n",
    kUploadAcks,
    sizeof kUploadAcks / sizeof kUploadAcks[0],
    "    Error on sending score: ACK=%d\n",
    {},
};

}  // namespace

bool UploadGameScore(ServiceConnection& connection, int32_t gameId, int32_t score, const char* account,
                     const WaitLimit& limit) {
  // Building a std::string from a null pointer is undefined, so a null account becomes an empty
  // name.
  const std::string name = account ? account : "";
  std::string request = UploadRequest(gameId, score, name);
  // An empty request is how UploadRequest turns down a name that is too long; returning here
  // spends none of the reply wait.
  if (request.empty()) {
    WriteLog("Upload GameScore: account name longer than %u bytes, not sent\n", static_cast<unsigned>(kMaxLoginText));
    return false;
  }
  const std::string sent = "Upload GameScore: " + std::to_string(score) + ", GameID : " + std::to_string(gameId) +
                           ", User name: " + name + "\n";
  Acknowledgement ack = RunExchange(connection, request, sent, kUploadTexts, limit);
  // A missing reply and a refusal both give false; the code counts only when a reply came.
  return ack.received && ack.code == 1;
}

}  // namespace scorelink
