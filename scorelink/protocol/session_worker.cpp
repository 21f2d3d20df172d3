/*
 * Takes a connection from the router to a logged-in front-end and tells the window how it goes
 * through blocking messages. zqGameInitNetwork reads the router's address, then chains fetching
 * the list, connecting and serving requests, so a failed stage skips the ones behind it. The
 * router's reply fills a RouterList: its entries drive the connects, and its routerValue goes
 * along with logins and registrations. ServeRequests sleeps on the session's request events, and a
 * handler that fails resets its event before the loop waits again.
 */
#include "protocol/session_worker.h"

#include <string>

#include "api/session_state.h"
#include "config/paths_log.h"
#include "config/simple_config.h"
#include "protocol/packet_wait.h"
#include "protocol/router_reply.h"
#include "protocol/service_connection.h"
#include "protocol/exchanges.h"

namespace scorelink {
namespace {

void Report(HWND window, SessionStatus status) { SendMessageA(window, WM_SESSION_STATUS, status, 0); }

bool RouterAddress(std::string& host, int32_t& port) {
  const CSimpleConfig& config = ProcessConfig();
  return config.GetString("RouterIP", host) && config.GetInt("RouterPort", port);
}

// The router answers as soon as it is connected and is then done with.
bool FetchFrontEndList(ServiceConnection& connection, HWND window, const std::string& host, int32_t port,
                       RouterList& list) {
  // A port beyond 16 bits would otherwise be cut down to some other port.
  bool portFits = port >= 0 && port <= 0xFFFF;
  // The range test comes first, so the cast never sees a port that does not fit: 70000 would
  // become 4464.
  if (!portFits || !connection.Connect(host.c_str(), static_cast<unsigned short>(port))) {
    Report(window, kStatusRouterUnreachable);
    return false;
  }
  Packet reply;
  if (!WaitForPacket(connection, reply)) {
    Report(window, kStatusNoRouterList);
    return false;
  }
  connection.Close();
  // Anything the router sent behind its list would otherwise be read as a front-end's reply.
  connection.ReceiveBuffer().Clear();
  ParseRouterReply(reply.bytes.get(), reply.length, &list);
  return true;
}

// Entries strictly in the router's order; the first that connects is kept.
bool ConnectFrontEnd(ServiceConnection& connection, HWND window, const RouterList& list) {
  // If the third of three entries connects, the window gets kStatusFrontEndFailed twice, then
  // kStatusConnected. An empty list goes straight to kStatusNoFrontEnd.
  for (const FrontEndEntry& entry : list.entries) {
    if (connection.Connect(entry.host.c_str(), entry.port)) {
      connection.MarkReadyForRequests();
      Report(window, kStatusConnected);
      return true;
    }
    Report(window, kStatusFrontEndFailed);
  }
  Report(window, kStatusNoFrontEnd);
  return false;
}

bool ServeLogin(ServiceConnection& connection, HWND window, uint32_t routerValue, int32_t gameId) {
  ScoreSessionState& session = Session();
  if (!RegisterUser(connection, routerValue, gameId)) {
    // Left signalled, the event would make ServeRequests repeat the refused login at once. The
    // reset comes before the report because a retry signalled while the window handles the status
    // would be wiped by a later reset.
    ResetEvent(session.requestEvents[kLoginEvent]);
    Report(window, kStatusRequestFailed);
    return false;
  }
  Report(window, kStatusLoggedIn);
  session.loggedIn = true;
  WriteLog("Login successfully\n");
  return true;
}

bool ServeRegistration(ServiceConnection& connection, HWND window, uint32_t routerValue, int32_t gameId) {
  ScoreSessionState& session = Session();
  HANDLE event = session.requestEvents[kRegisterEvent];
  // One missing text ends the attempt before anything is sent; false keeps ServeRequests waiting
  // for the next request.
  if (session.regName.empty() || session.regPassword.empty() || session.regEmail.empty()) {
    ResetEvent(event);
    Report(window, kStatusRegistered);
    return false;
  }
  if (!UserReg(connection, routerValue, gameId)) {
    ResetEvent(event);
    Report(window, kStatusRequestFailed);
    return false;
  }
  Report(window, kStatusRegistered);
  session.registered = true;
  WriteLog("Register successfully\n");
  session.loggedIn = true;
  WriteLog("Login successfully\n");
  return true;
}

// Serves the window's requests until one succeeds; the lowest signalled index goes first.
bool ServeRequests(ServiceConnection& connection, HWND window, uint32_t routerValue, int32_t gameId) {
  ScoreSessionState& session = Session();
  for (;;) {
    DWORD wait = WaitForMultipleObjects(kRequestEventCount, session.requestEvents, FALSE, INFINITE);
    // WAIT_FAILED is 0xFFFFFFFF and so lands here too; the run then ends without a status to the
    // window.
    if (wait >= WAIT_OBJECT_0 + kRequestEventCount) return false;
    switch (wait - WAIT_OBJECT_0) {
      case kLoginEvent:
        if (ServeLogin(connection, window, routerValue, gameId)) return true;
        break;
      case kNoticeEvent:
        ResetEvent(session.requestEvents[kNoticeEvent]);
        break;
      case kRegisterEvent:
        if (ServeRegistration(connection, window, routerValue, gameId)) return true;
        break;
    }
  }
}

}  // namespace

bool zqGameInitNetwork(ServiceConnection* connection, HWND window, int gameId) {
  std::string host;
  int32_t port = 0;
  // Result code 4 marks a missing host or port; the network stages leave the code as it was.
  if (!RouterAddress(host, port)) {
    Session().resultCode = 4;
    return false;
  }
  RouterList list;
  return FetchFrontEndList(*connection, window, host, port, list) && ConnectFrontEnd(*connection, window, list) &&
         ServeRequests(*connection, window, list.routerValue, gameId);
}

}  // namespace scorelink
