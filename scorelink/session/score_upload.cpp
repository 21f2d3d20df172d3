#include "session/score_upload.h"

#include <windows.h>

#include <memory>
#include <string>

#include "config/paths_log.h"
#include "config/settings.h"
#include "protocol/exchanges.h"
#include "protocol/failure_reason.h"
#include "protocol/service_connection.h"
#include "session/session_state.h"

namespace scorelink {
namespace {

unsigned long Since(ULONGLONG start) { return static_cast<unsigned long>(GetTickCount64() - start); }

// Closed by the peer or by a given-up wait, or failed. A look at the socket, without waiting,
// finds a close that no exchange has read yet; what it reads stays for the next reply.
bool ConnectionLost(ServiceConnection& connection) {
  if (!connection.Socket().IsOpen() || connection.ErrorCode() != 0) return true;
  const ReadPass pass = connection.ReadAvailable();
  return pass.outcome == ReadPass::kClosed || pass.outcome == ReadPass::kPollFailed;
}

// Why a login of a reconnect did not log in, for its line.
std::string LoginFailure(const Acknowledgement& ack) {
  if (ack.received) return "the login was refused (ACK=" + std::to_string(ack.code) + ")";
  return "the login got no reply";
}

// The router's list in order, each connect bounded as the worker's are (and by what is left of
// the upload's wait); on the first that connects, the session's login again when it had logged
// in. One line for the whole reconnect. True when the connection can take the upload.
bool Reconnect(ScoreSessionState& session, ServiceConnection& connection, const WaitLimit& limit) {
  RouterList list;
  if (!session.FrontEndList(list)) return false;
  const ULONGLONG start = GetTickCount64();
  const unsigned count = static_cast<unsigned>(list.entries.size());
  unsigned index = 0;
  for (const FrontEndEntry& entry : list.entries) {
    ++index;
    const DWORD left = limit.LeftMs();
    if (left == 0) break;
    const DWORD wait = left < CurrentSettings().connectWaitMs ? left : CurrentSettings().connectWaitMs;
    if (!connection.ConnectWithin(entry.host.c_str(), entry.port, wait)) continue;
    // Bytes of the lost connection are no reply to anything sent on this one.
    connection.ReceiveBuffer().Clear();
    std::string name, password, outcome = "connected; the session had not logged in";
    if (session.LoginToRepeat(name, password)) {
      // The player is not at the window: the outcome goes to the log, not into a box.
      Acknowledgement ack = RegisterUser(connection, list.routerValue, session.gameId, name, password, limit);
      if (!ack.Accepted()) {
        connection.Close();
        WriteLogLine("Reconnect to front-end %s:%u (entry %u of %u) failed after %lu ms: %s\n", entry.host.c_str(),
                     entry.port, index, count, Since(start), LoginFailure(ack).c_str());
        return false;
      }
      outcome = "logged in again as " + name;
    }
    connection.MarkReadyForRequests();
    WriteLogLine("Reconnect to front-end %s:%u (entry %u of %u) after %lu ms: %s\n", entry.host.c_str(), entry.port,
                 index, count, Since(start), outcome.c_str());
    return true;
  }
  WriteLogLine("Reconnect failed after %lu ms: none of the %u front-end server(s) listed could be connected (%s)\n",
               Since(start), count, count ? ConnectFailure(connection.Socket().GetLastError()).c_str() : "none listed");
  return false;
}

// Under the connection's turn: the connection as it is, or made again when it was lost and the
// backoff of the last failed reconnect has passed.
bool ReadyToSend(ScoreSessionState& session, ServiceConnection& connection, const WaitLimit& limit) {
  if (!ConnectionLost(connection)) return true;
  const ULONGLONG now = GetTickCount64();
  if (now < session.nextReconnect) {
    WriteLogLine("Upload not sent: the connection to the front-end is lost and the next reconnect is due in %lu ms\n",
                 static_cast<unsigned long>(session.nextReconnect - now));
    return false;
  }
  if (Reconnect(session, connection, limit)) return true;
  session.nextReconnect = GetTickCount64() + CurrentSettings().reconnectBackoffMs;
  return false;
}

}  // namespace

int UploadScore(int score) {
  if (!ServiceEnabled()) return -1;
  ScoreSessionState& session = Session();
  // This reference keeps the connection alive until the exchange returns, whatever the worker
  // does meanwhile. A connection that the worker is still setting up takes no requests; one that
  // was ready once is made again when lost.
  std::shared_ptr<ServiceConnection> connection = session.FrontEnd();
  RouterList known;
  if (!connection || (!connection->ReadyForRequests() && !session.FrontEndList(known))) return -1;
  const WaitLimit limit = WaitLimit::FromNow();
  ExchangeTurn turn(*connection, limit.LeftMs());
  if (!turn) {
    WriteLogLine("Upload not sent: another exchange held the connection for %u ms\n",
                 CurrentSettings().replyDeadlineMs);
    return 0;
  }
  if (!ReadyToSend(session, *connection, limit)) return 0;
  return UploadGameScore(*connection, session.gameId, score, session.accountName, limit) ? 1 : 0;
}

}  // namespace scorelink
