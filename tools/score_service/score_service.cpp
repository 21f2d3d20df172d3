// More sockets than the platform's default of 64 may wait in one select.
#define FD_SETSIZE 256
#include "score_service.h"

#include <winsock2.h>

#include <cstdio>

#include "front_end_session.h"
#include "http_responder.h"

namespace score_service {
namespace {

enum Kind { kRouter, kFrontEnd, kHttp };

// select() returns at least this often so that Stop() is noticed.
constexpr long kPollMicroseconds = 20000;

void PrintLine(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

// Opens a non-blocking listening socket and reports the port really taken, so that wanted 0 lets
// the system choose. Only a numeric IPv4 address is understood; a host name gives INADDR_NONE and
// fails.
SOCKET Listen(const std::string& host, int wanted, uint16_t* port) {
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = inet_addr(host.c_str());
  if (address.sin_addr.s_addr == INADDR_NONE) return INVALID_SOCKET;
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) return s;
  address.sin_port = htons(static_cast<u_short>(wanted));
  int length = sizeof address;
  u_long nonBlocking = 1;
  if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(s, SOMAXCONN) != 0 ||
      getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
      ioctlsocket(s, FIONBIO, &nonBlocking) != 0) {
    closesocket(s);
    return INVALID_SOCKET;
  }
  *port = ntohs(address.sin_port);
  return s;
}

}  // namespace

struct ScoreService::Listener {
  SOCKET socket;
  Kind kind;
};

// Owns its socket. At most one of frontEnd and http is set; a router link has neither, so whatever
// its client sends is read and dropped.
struct ScoreService::Link {
  SOCKET socket = INVALID_SOCKET;
  std::unique_ptr<FrontEndSession> frontEnd;
  std::unique_ptr<HttpExchange> http;
  std::string pending;          // bytes still to send
  bool closeAfterSend = false;  // close once `pending` is out
  bool dead = false;
  ~Link() {
    if (socket != INVALID_SOCKET) closesocket(socket);
  }
};

// Without a journal the lines go to PrintLine, so journal_ is never empty and the service calls it
// unchecked.
ScoreService::ScoreService(ServiceScript script, Journal journal, const StoreSettings& store)
    : script_(std::move(script)),
      journal_(journal ? std::move(journal) : Journal(PrintLine)),
      book_(store),
      wakeSocket_(INVALID_SOCKET) {
  WSADATA wsa;
  winsock_ = WSAStartup(MAKEWORD(2, 2), &wsa) == 0;
}

// The thread and the sockets must be gone before WSACleanup, after which Winsock calls fail.
ScoreService::~ScoreService() {
  Stop();
  if (winsock_) WSACleanup();
}

// May run on whichever thread brings the book's code. The datagram ends the select in Serve before
// its 20 ms run out.
void ScoreService::Wake() { send(wakeSocket_, "w", 1, 0); }

// A negative port leaves this server out, which counts as success and does not touch the reported
// port.
bool ScoreService::Open(const std::string& address, int wanted, int kind, uint16_t* port) {
  if (wanted < 0) return true;
  SOCKET s = Listen(address, wanted, port);
  if (s == INVALID_SOCKET) return false;
  listeners_.push_back(std::unique_ptr<Listener>(new Listener{s, static_cast<Kind>(kind)}));
  return true;
}

bool ScoreService::Start(const ServicePorts& ports) {
  if (thread_.joinable() || !book_.Opened() || !book_.Data()->SetFrontEnds(script_.frontEnds)) return false;
  frontEnds_ = book_.Data()->FrontEnds();
  if (!Open(ports.address, ports.router, kRouter, &routerPort_) ||
      !Open(ports.address, ports.frontEnd, kFrontEnd, &frontEndPort_) ||
      !Open(ports.address, ports.http, kHttp, &httpPort_)) {
    CloseAll();
    return false;
  }
  // A UDP socket bound to a free loopback port and connected to itself: what Wake sends comes back
  // as readable data, and datagrams from other senders are filtered out.
  SOCKET wake = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  sockaddr_in self = {};
  self.sin_family = AF_INET;
  self.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int length = sizeof self;
  if (wake == INVALID_SOCKET || bind(wake, reinterpret_cast<sockaddr*>(&self), sizeof self) != 0 ||
      getsockname(wake, reinterpret_cast<sockaddr*>(&self), &length) != 0 ||
      connect(wake, reinterpret_cast<sockaddr*>(&self), sizeof self) != 0) {
    if (wake != INVALID_SOCKET) closesocket(wake);
    CloseAll();
    return false;
  }
  // Set before the thread starts, because Serve puts this socket into its first select. The flag
  // below may still be true from an earlier Stop.
  wakeSocket_ = wake;
  stop_ = false;
  thread_ = std::thread([this] { Serve(); });
  return true;
}

// The join comes before CloseAll because Serve uses the links and listeners without a lock. Not to
// be called on the serving thread, which cannot join itself. A second call finds nothing to join
// and does no harm.
void ScoreService::Stop() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  CloseAll();
}

void ScoreService::CloseAll() {
  // The sessions go first and log out of the book. The wake socket is closed only after the flush,
  // because a callback that comes during it may still call Wake.
  links_.clear();
  // Scores still waiting for their commit are kept; their connections are gone.
  book_.Flush();
  if (wakeSocket_ != INVALID_SOCKET) closesocket(wakeSocket_);
  wakeSocket_ = INVALID_SOCKET;
  for (auto& listener : listeners_) closesocket(listener->socket);
  listeners_.clear();
  routerPort_ = frontEndPort_ = httpPort_ = 0;
}

void ScoreService::Serve() {
  while (!stop_) {
    fd_set readable, writable;
    FD_ZERO(&readable);
    FD_ZERO(&writable);
    for (auto& listener : listeners_) FD_SET(listener->socket, &readable);
    FD_SET(wakeSocket_, &readable);
    for (auto& link : links_) {
      FD_SET(link->socket, &readable);
      if (!link->pending.empty()) FD_SET(link->socket, &writable);
    }
    timeval poll = {0, kPollMicroseconds};
    if (select(0, &readable, &writable, nullptr, &poll) < 0) continue;
    if (FD_ISSET(wakeSocket_, &readable)) {
      char drop[64];
      // Drained before the Resume calls below: a code that comes after the drain leaves a new
      // datagram, so the next select returns at once.
      recv(wakeSocket_, drop, sizeof drop, 0);
    }
    for (auto& link : links_) {
      if (!link->frontEnd || !link->frontEnd->Waiting()) continue;
      SessionOutput out = link->frontEnd->Resume();
      link->pending += out.send;
      link->closeAfterSend = link->closeAfterSend || out.close;
    }
    for (auto& listener : listeners_)
      if (FD_ISSET(listener->socket, &readable)) AcceptFrom(*listener);
    for (auto& link : links_) {
      if (FD_ISSET(link->socket, &readable)) ReadFrom(*link);
      // Tried without asking the writable set, because a reply made in this pass was not pending
      // when the sets were built. If the socket cannot take it, the bytes stay in pending and the
      // next select waits for room.
      if (!link->dead && !link->pending.empty()) WriteTo(*link);
      if (link->pending.empty() && link->closeAfterSend) link->dead = true;
    }
    // Goes backwards so that an erase does not shift the entries still to be visited.
    for (size_t i = links_.size(); i-- > 0;)
      if (links_[i]->dead) links_.erase(links_.begin() + i);
  }
}

void ScoreService::AcceptFrom(Listener& listener) {
  SOCKET s = accept(listener.socket, nullptr, nullptr);
  if (s == INVALID_SOCKET) return;
  u_long nonBlocking = 1;
  ioctlsocket(s, FIONBIO, &nonBlocking);
  std::unique_ptr<Link> link(new Link);
  link->socket = s;
  if (listener.kind == kRouter) {
    if (script_.routerMode == RouterMode::kAnswer) {
      link->pending = RouterAnswer(frontEnds_, script_.routerValue, frontEndPort_, journal_);
      link->closeAfterSend = true;
    } else {
      journal_("router: connection held without an answer");
    }
  } else if (listener.kind == kFrontEnd) {
    link->frontEnd.reset(new FrontEndSession(book_, script_, journal_, nextSession_++, [this] { Wake(); }));
  } else {
    link->http.reset(new HttpExchange(script_.pages, journal_));
  }
  if (!link->pending.empty()) WriteTo(*link);
  links_.push_back(std::move(link));
}

void ScoreService::ReadFrom(Link& link) {
  char buffer[4096];
  int n = recv(link.socket, buffer, sizeof buffer, 0);
  if (n <= 0) {
    // WSAEWOULDBLOCK only means that nothing is there just now; zero is the client's orderly
    // close.
    if (n == 0 || WSAGetLastError() != WSAEWOULDBLOCK) link.dead = true;
    return;
  }
  std::string bytes(buffer, n);
  SessionOutput out;
  if (link.frontEnd) out = link.frontEnd->Receive(bytes);
  if (link.http) out = link.http->Receive(bytes);
  link.pending += out.send;
  link.closeAfterSend = link.closeAfterSend || out.close;
}

void ScoreService::WriteTo(Link& link) {
  // May take only part: if 60 of 100 pending bytes go out, the last 40 stay for a later pass.
  int n = send(link.socket, link.pending.data(), static_cast<int>(link.pending.size()), 0);
  if (n > 0) {
    link.pending.erase(0, n);
  } else if (WSAGetLastError() != WSAEWOULDBLOCK) {
    link.dead = true;
  }
}

// Lets the system pick a free port and closes the listener again, so connecting there is refused
// as long as no other program takes the port. Returns 0 on failure.
uint16_t ClosedLoopbackPort() {
  WSADATA wsa;
  if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) return 0;
  uint16_t port = 0;
  SOCKET s = Listen("127.0.0.1", 0, &port);
  if (s == INVALID_SOCKET)
    port = 0;
  else
    closesocket(s);
  WSACleanup();
  return port;
}

}  // namespace score_service
