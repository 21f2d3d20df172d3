#include "session/session_worker.h"

#include <string>

#include "config/paths_log.h"
#include "config/settings.h"
#include "config/simple_config.h"
#include "protocol/exchanges.h"
#include "protocol/failure_reason.h"
#include "protocol/packet_wait.h"
#include "protocol/router_reply.h"
#include "protocol/service_connection.h"
#include "session/notice_box.h"
#include "session/session_state.h"

namespace scorelink {
namespace {

static_assert(ClientSocket::kPeerClosed == -2 && PacketChannel::kFramingError == -3,
              "failure_reason.cpp names these codes");

void Report(HWND window, SessionStatus status) { SendMessageA(window, WM_SESSION_STATUS, status, 0); }

// Milliseconds since `start`, for the log.
unsigned long Since(ULONGLONG start) { return static_cast<unsigned long>(GetTickCount64() - start); }

bool RouterAddress(std::string& host, int32_t& port) {
  const CSimpleConfig& config = ProcessConfig();
  bool hasHost = config.GetString("RouterIP", host);
  bool hasPort = config.GetInt("RouterPort", port);
  if (!hasHost) WriteLogLine("Configuration has no \"RouterIP\" key: no router to ask\n");
  if (!hasPort) WriteLogLine("Configuration has no \"RouterPort\" key: no router to ask\n");
  return hasHost && hasPort;
}

// Checks what the router sent; the list keeps the entries that lie wholly inside the reply.
void ReadRouterList(const ServiceConnection& connection, const Packet& reply, unsigned long ms, RouterList& list) {
  const char* host = connection.TargetHost().c_str();
  const unsigned port = connection.TargetPort();
  if (!ParseRouterReply(reply.bytes.get(), reply.length, &list)) {
    WriteLogLine("Router reply from %s:%u malformed: %d bytes, too short for a front-end list (%d at least)\n", host,
                 port, reply.length, kRouterValueOffset + 4);
  } else if (static_cast<size_t>(reply.bytes[4]) > list.entries.size()) {
    WriteLogLine("Router reply from %s:%u malformed: %d front-end server(s) announced, %u in its %d bytes\n", host,
                 port, reply.bytes[4], static_cast<unsigned>(list.entries.size()), reply.length);
  }
  WriteLogLine("Router %s:%u listed %u front-end server(s) after %lu ms\n", host, port,
               static_cast<unsigned>(list.entries.size()), ms);
}

// The router answers as soon as it is connected and is then done with.
bool FetchFrontEndList(ServiceConnection& connection, HWND window, const std::string& host, int32_t port,
                       RouterList& list) {
  // A port beyond 16 bits would otherwise be cut down to some other port.
  if (port < 0 || port > 0xFFFF) {
    WriteLogLine("Router connect to %s:%d not tried: \"RouterPort\" is not a port number\n", host.c_str(),
                 static_cast<int>(port));
    Report(window, kStatusRouterUnreachable);
    return false;
  }
  ULONGLONG start = GetTickCount64();
  if (!connection.Connect(host.c_str(), static_cast<unsigned short>(port))) {
    WriteLogLine("Router connect to %s:%d failed after %lu ms: %s\n", host.c_str(), static_cast<int>(port),
                 Since(start), ConnectFailure(connection.Socket().GetLastError()).c_str());
    Report(window, kStatusRouterUnreachable);
    return false;
  }
  // A silent router holds the session for the whole wait: the log says so while it lasts.
  WriteLogLine("Router %s:%d connected after %lu ms; waiting up to %u ms for its list\n", host.c_str(),
               static_cast<int>(port), Since(start), CurrentSettings().replyDeadlineMs);
  start = GetTickCount64();
  Packet reply;
  if (!WaitForPacket(connection, reply)) {
    WriteLogLine("Router reply from %s:%d failed after %lu ms: %s\n", host.c_str(), static_cast<int>(port),
                 Since(start), ReplyFailure(connection.ErrorCode(), CurrentSettings().replyDeadlineMs).c_str());
    Report(window, kStatusNoRouterList);
    return false;
  }
  const unsigned long waited = Since(start);
  connection.Close();
  // Anything the router sent behind its list would otherwise be read as a front-end's reply.
  connection.ReceiveBuffer().Clear();
  ReadRouterList(connection, reply, waited, list);
  return true;
}

// Entries strictly in the router's order; the first that connects is kept.
bool ConnectFrontEnd(ServiceConnection& connection, HWND window, const RouterList& list) {
  const unsigned count = static_cast<unsigned>(list.entries.size());
  unsigned index = 0;
  for (const FrontEndEntry& entry : list.entries) {
    ++index;
    ULONGLONG start = GetTickCount64();
    if (connection.Connect(entry.host.c_str(), entry.port)) {
      WriteLogLine("Front-end %s:%u (entry %u of %u) connected after %lu ms\n", entry.host.c_str(), entry.port, index,
                   count, Since(start));
      // Kept before uploads may use the connection: a lost one is made again from this list.
      Session().KeepFrontEndList(list);
      connection.MarkReadyForRequests();
      Report(window, kStatusConnected);
      return true;
    }
    WriteLogLine("Front-end connect to %s:%u (entry %u of %u) failed after %lu ms: %s\n", entry.host.c_str(),
                 entry.port, index, count, Since(start), ConnectFailure(connection.Socket().GetLastError()).c_str());
    Report(window, kStatusFrontEndFailed);
  }
  if (count == 0) {
    WriteLogLine("No front-end server to connect: the router listed none\n");
  } else {
    WriteLogLine("No front-end server could be connected: all %u listed failed\n", count);
  }
  Report(window, kStatusNoFrontEnd);
  return false;
}

// A request made while the login window is open is given up when it closes: nobody waits for its
// outcome any more, and the game's uploads must not wait behind it. One made after the window had
// closed (through the exported interface) waits its whole reply wait.
WaitLimit RequestLimit() {
  HANDLE closed = Session().windowClosed;
  return WaitLimit{0, WaitForSingleObject(closed, 0) == WAIT_OBJECT_0 ? nullptr : closed};
}

// The login with the texts the window handed over. Every outcome the exchange's table knows names
// the account that was tried, refused or not: later uploads carry it.
bool ServeLogin(ServiceConnection& connection, HWND window, uint32_t routerValue, int32_t gameId) {
  ScoreSessionState& session = Session();
  const std::string name = session.loginName;
  const std::string password = session.loginPassword;
  Acknowledgement ack = RegisterUser(connection, routerValue, gameId, name, password, RequestLimit());
  if (ack.known) session.SetAccountName(name.c_str());
  Tell(ack.notice);
  if (!ack.Accepted()) {
    ResetEvent(session.requestEvents[kLoginEvent]);
    Report(window, kStatusRequestFailed);
    return false;
  }
  session.KeepLogin(name, password);
  Report(window, kStatusLoggedIn);
  session.loggedIn = true;
  WriteLog("Login successfully\n");
  return true;
}

bool ServeRegistration(ServiceConnection& connection, HWND window, uint32_t routerValue, int32_t gameId) {
  ScoreSessionState& session = Session();
  HANDLE event = session.requestEvents[kRegisterEvent];
  if (session.regName.empty() || session.regPassword.empty() || session.regEmail.empty()) {
    ResetEvent(event);
    Report(window, kStatusRegistered);
    return false;
  }
  const std::string name = session.regName;
  const std::string password = session.regPassword;
  Acknowledgement ack = UserReg(connection, routerValue, gameId, name, password, session.regEmail, RequestLimit());
  Tell(ack.notice);
  if (!ack.Accepted()) {
    ResetEvent(event);
    Report(window, kStatusRequestFailed);
    return false;
  }
  // A registration logs the new account in: it is the session's from here on.
  session.SetAccountName(name.c_str());
  session.KeepLogin(name, password);
  session.registered = true;
  session.loggedIn = true;
  Report(window, kStatusRegistered);
  WriteLog("Register successfully\n");
  WriteLog("Login successfully\n");
  return true;
}

// Serves the window's requests until one succeeds; the lowest signalled index goes first.
bool ServeRequests(ServiceConnection& connection, HWND window, uint32_t routerValue, int32_t gameId) {
  ScoreSessionState& session = Session();
  for (;;) {
    DWORD wait = WaitForMultipleObjects(kRequestEventCount, session.requestEvents, FALSE, INFINITE);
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
  if (!RouterAddress(host, port)) {
    Session().resultCode = 4;
    return false;
  }
  RouterList list;
  return FetchFrontEndList(*connection, window, host, port, list) && ConnectFrontEnd(*connection, window, list) &&
         ServeRequests(*connection, window, list.routerValue, gameId);
}

}  // namespace scorelink
