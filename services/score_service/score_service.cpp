// The transport: one Ex acceptor per listener with several accepts posted into connection
// objects, one outstanding read and at most one outstanding write per connection; a stored
// score's reply is written by the store's thread once its commit is done. Every request is
// counted by the completion host, so Stop can wait for the last completion before any
// connection object goes.
#include "score_service.h"

#include <wirekit/accept_results.h>
#include <wirekit/accept_socket.h>
#include <wirekit/application_base.h>
#include <wirekit/async_session.h>
#include <wirekit/completion_host.h>
#include <wirekit/read_write_results.h>
#include <wirekit/read_write_socket.h>
#include <ws2tcpip.h>
// After the Winsock headers: it needs their types.
#include <mstcpip.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <thread>
#include <cstdio>
#include <mutex>
#include <new>
#include <vector>

#include "front_end_session.h"
#include "http_responder.h"

namespace score_service {
namespace {

enum Kind { kRouter, kFrontEnd, kHttp };

// The largest request of the protocol is 141 bytes and a web request's head rarely passes 1 KiB;
// longer input simply takes several reads. The read buffer is committed in whole pages whatever
// its size, so it is one page: a smaller one would cost the same page, and lean idle reads give
// back only whole pages.
constexpr DWORD kReadSize = 4096;
// A shared response (a page of the board) is written this much at a time.
constexpr size_t kSharedPiece = 16 * 1024;

Listener Counted(int kind) { return static_cast<Listener>(kind); }
const char* KindName(int kind) { return kind == kRouter ? "router" : kind == kFrontEnd ? "front-end" : "http"; }

// Buffered: the program flushes standard output every few milliseconds and at its end.
void PrintLine(const std::string& line) { std::printf("%s\n", line.c_str()); }

// Lines of the completion-port layer: its errors go to standard error, its traces nowhere.
class ErrorLines : public KLogBase {
 public:
  void TraceV(int, const char*, va_list) override {}
  void ErrorV(const char* format, va_list values) override {
    std::lock_guard<std::mutex> hold(lock_);
    std::fputs("wirekit: ", stderr);
    std::vfprintf(stderr, format, values);
    std::fputs("\n", stderr);
  }

 private:
  std::mutex lock_;
};

class ServiceApplication : public KApplicationBase {
 public:
  ServiceApplication() { SetErrorSink(new ErrorLines); }
};

// Account names are the client's GBK bytes (code page 936); the score page is UTF-8.
bool Convert(const std::string& from, UINT fromPage, DWORD fromFlags, UINT toPage, std::string* to) {
  to->clear();
  if (from.empty()) return true;
  const int wide = MultiByteToWideChar(fromPage, fromFlags, from.data(), static_cast<int>(from.size()), nullptr, 0);
  if (wide <= 0) return false;
  std::wstring text(static_cast<size_t>(wide), L'\0');
  MultiByteToWideChar(fromPage, fromFlags, from.data(), static_cast<int>(from.size()), &text[0], wide);
  BOOL lossy = FALSE;
  BOOL* lossyFlag = toPage == CP_UTF8 ? nullptr : &lossy;
  const DWORD toFlags = toPage == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
  const int bytes = WideCharToMultiByte(toPage, toFlags, text.data(), wide, nullptr, 0, nullptr, lossyFlag);
  if (bytes <= 0) return false;
  to->assign(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(toPage, toFlags, text.data(), wide, &(*to)[0], bytes, nullptr, lossyFlag);
  return !lossy;
}

TextCodec GbkCodec() {
  TextCodec codec;
  codec.toUtf8 = [](const std::string& gbk, std::string* utf8) { return Convert(gbk, 936, 0, CP_UTF8, utf8); };
  codec.fromUtf8 = [](const std::string& utf8, std::string* gbk) {
    return Convert(utf8, CP_UTF8, MB_ERR_INVALID_CHARS, 936, gbk);
  };
  return codec;
}

// Wine's server carries every overlapped request of the process, so more completion threads
// only wait on it: measured with 1,000 players, 4 threads answered faster than 8 or 15. The
// password checks, which are work for every processor, have threads of their own.
unsigned DefaultThreads() {
  SYSTEM_INFO system;
  GetSystemInfo(&system);
  const unsigned n = system.dwNumberOfProcessors;
  return n < 2 ? 2 : n > 4 ? 4 : n;
}

// Reads and writes that finish at once are delivered on the issuing thread instead of through
// the port (one request less to Wine's server each). A front-end connection, which a player
// holds for hours and uses now and then, waits for its next request without holding its read
// buffer once it has been idle a second or more: its page goes back to the system. A busy one
// reads at once as without it. Router and web connections are one request each.
DWORD LinkOptions(Kind kind) {
  const DWORD options = KAsyncReadWriteSocketBase::kOptionRead | KAsyncReadWriteSocketBase::kOptionWrite |
                        KAsyncReadWriteSocketBase::kOptionInlineCompletions;
  return kind == kFrontEnd ? options | KAsyncReadWriteSocketBase::kOptionLeanIdle : options;
}

// Made before the session base that is handed it, and ended after it: the session's own host
// stops its workers before the application whose sinks they write to goes.
struct ServerParts {
  ServiceApplication service_application_;
};

}  // namespace

class ScoreService::Server : private ServerParts, public KHostedSessionBase {
 public:
  Server(const ServiceConfig& config, ServiceHooks* hooks, const Journal& journal, ScoreBook& book,
         const TransportSettings& settings, const PageSettings& page)
      : KHostedSessionBase(&service_application_),
        config_(config),
        hooks_(hooks),
        journal_(journal),
        book_(book),
        settings_(settings) {
    Host().on_bare_packet = [this](DWORD, ULONG_PTR) { ServeReady(); };
    scorePage_.store = book_.Data();
    scorePage_.codec = GbkCodec();
    scorePage_.settings = page;
  }
  ~Server() override;

  bool Start(const ServicePorts& ports);
  void Stop();
  uint16_t Port(Kind kind) const { return listeners_[kind] ? listeners_[kind]->port : 0; }
  long Open() const { return open_; }
  long Posted() {
    std::lock_guard<std::mutex> hold(lock_);
    long n = 0;
    for (auto& listener : listeners_)
      if (listener) n += listener->posted;
    return n;
  }

  using KHostedSessionBase::HandleAccept;
  using KHostedSessionBase::HandleWrite;
  int HandleAccept(KAsyncAcceptResultImplEx& result) override;
  int HandleRead(KAsyncReadResultImpl& result) override;
  int HandleWrite(KAsyncWriteResultImpl& result) override;

 private:
  struct Listener;

  // One connection object: accepted into, served, and accepted into again for the next one.
  class Link : public KAsyncReadWriteSocketBaseEx {
   public:
    Link(KAsyncSessionBase* session, Listener* owner, DWORD options)
        : KAsyncReadWriteSocketBaseEx(session, kReadSize, 0, options), listener(owner) {}
    static Link* Of(const void* key) {
      return static_cast<Link*>(const_cast<KSocketBase*>(static_cast<const KSocketBase*>(key)));
    }

    Listener* const listener;
    // Completions of one connection may run at once on different threads, and one that finishes
    // at once runs inside the request that issued it, on the thread that holds this already.
    std::recursive_mutex lock;
    DWORD generation = 0;  // which connection this object serves; a wake for an older one is dropped
    bool serving = false;
    bool reading = false, writing = false;
    bool closeAfterSend = false, ending = false;
    std::string sending;                        // the bytes of the outstanding write
    DWORD sent = 0;                             // of them, written already
    std::string queued;                         // bytes for the next write
    std::shared_ptr<const std::string> shared;  // written after `queued`, from where it lies
    size_t sharedSent = 0;
    bool writingShared = false;  // the outstanding write is a piece of `shared`
    std::unique_ptr<FrontEndSession> frontEnd;
    std::unique_ptr<HttpExchange> http;
    // For the deadlines (GetTickCount64): the accept, or the last request taken whole; the first
    // bytes of a request still incomplete (0: none); the outstanding write's issue.
    ULONGLONG since = 0, partSince = 0, writeSince = 0;
    int session = 0;  // the front-end session's id
    ULONG peer = 0;   // the peer's IPv4 address, as counted in perAddress_
    bool counted = false;
    bool perAddress = false;  // counted in perAddress_ and throttled by address
  };

  struct Listener {
    explicit Listener(KAsyncSessionBase* session, Kind k) : acceptor(session), kind(k) {}
    KAsyncAcceptSocketBaseEx acceptor;
    Kind kind;
    uint16_t port = 0;
    std::vector<Link*> idle;  // under the server's lock
    unsigned posted = 0;      // accepts outstanding, under the server's lock
  };

  bool Listen(const std::string& address, int wanted, Kind kind);
  Link* NewLink(Listener& listener);
  void PostAccept(Listener& listener, Link* link);
  void Refill(Listener& listener, Link* link);
  unsigned Wanted() const { return settings_.accepts != 0 ? settings_.accepts : 1; }
  void Begin(Link& link);
  void Take(Link& link, const SessionOutput& out);
  void Write(Link& link);
  void Read(Link& link);
  bool Held(const Link& link) const;
  void Shut(Link& link);
  void Finish(Link& link);
  void OnWake(Link* link, DWORD generation);
  void Ready(Link* link, DWORD generation);
  void ServeReady();
  bool Replied(const std::vector<Link*>& all);
  void SweepLoop();
  void Sweep();
  bool Missed(const Link& link, ULONGLONG now, Limit* limit) const;
  void Evict(int session);
  void Refuse(Limit limit, const std::string& line);
  void Serve(Link& link, const std::string& bytes);
  bool Quiet(const std::vector<Link*>& all);
  void PostServeReady();

  const ServiceConfig& config_;
  ServiceHooks* const hooks_;  // null but in a test build
  const Journal& journal_;
  ScoreBook& book_;
  TransportSettings settings_;
  std::unique_ptr<Listener> listeners_[3];
  std::vector<FrontEndAddress> frontEnds_;
  // The router answers a list given on the command line rather than the store's live one.
  bool FixedList() const { return !config_.listLive || !config_.frontEnds.empty(); }
  ScorePageSource scorePage_;
  std::unique_ptr<PageServer> pages_;  // the score page's thread, once the store is open

  std::mutex lock_;  // the link list, the idle lists, the acceptors' posting and closing
  std::vector<std::unique_ptr<Link>> links_;
  std::atomic<bool> stopping_{false};
  std::atomic<long> open_{0};
  std::atomic<int> nextSession_{1};
  std::map<int, Link*> sessions_;  // front-end sessions being served, under lock_
  // Connections admitted, in all and per peer address, under lock_.
  unsigned admitted_ = 0;
  std::map<ULONG, unsigned> perAddress_;
  bool Admit(Link& link, Limit* limit);

  // The thread that closes connections past a deadline.
  std::thread sweeper_;
  std::mutex sweepLock_;
  std::condition_variable sweepWake_;
  bool sweepStop_ = false;
  // Journal lines of refusals: at most kNotesPerSecond a second, the rest counted.
  std::mutex notesLock_;
  ULONGLONG notesSecond_ = 0;
  unsigned notesInSecond_ = 0, notesDropped_ = 0;

  // Connections whose scores were committed, waiting for a completion thread to reply. One
  // packet through the port takes a share of them and posts the next for the rest, so that
  // several threads write the replies of one commit and no packet is posted per reply.
  std::mutex readyLock_;
  std::vector<std::pair<Link*, DWORD>> ready_;
  bool servePosted_ = false;
};

ScoreService::Server::~Server() { Stop(); }

// How many waiting connections one packet serves before it leaves the rest to the next.
constexpr size_t kReadyShare = 16;
// Journal lines of refusals a second, at most.
constexpr unsigned kNotesPerSecond = 10;

void ScoreService::Server::Ready(Link* link, DWORD generation) {
  std::lock_guard<std::mutex> hold(readyLock_);
  ready_.emplace_back(link, generation);
  if (!servePosted_) PostServeReady();
}

// Under readyLock_.
void ScoreService::Server::PostServeReady() {
  servePosted_ = Host().Issued(PostQueuedCompletionStatus(Host().Port(), 0, 0, nullptr) ? 1 : 0) == 1;
  // Without a packet nothing would reply: this thread does it (the port is gone or full).
  if (!servePosted_) {
    std::vector<std::pair<Link*, DWORD>> all;
    all.swap(ready_);
    for (auto& r : all) OnWake(r.first, r.second);
  }
}

void ScoreService::Server::ServeReady() {
  std::vector<std::pair<Link*, DWORD>> share;
  {
    std::lock_guard<std::mutex> hold(readyLock_);
    const size_t n = ready_.size() < kReadyShare ? ready_.size() : kReadyShare;
    share.assign(ready_.begin(), ready_.begin() + static_cast<long>(n));
    ready_.erase(ready_.begin(), ready_.begin() + static_cast<long>(n));
    servePosted_ = false;
    if (!ready_.empty()) PostServeReady();
  }
  for (auto& r : share) OnWake(r.first, r.second);
}

bool ScoreService::Server::Listen(const std::string& address, int wanted, Kind kind) {
  if (wanted < 0) return true;
  std::unique_ptr<Listener> listener(new Listener(this, kind));
  listener->acceptor.SetBacklog(settings_.backlog);
  if (listener->acceptor.SetListenAddress(address.c_str()) != 1 ||
      listener->acceptor.Create(static_cast<UINT>(wanted), this) != 1)
    return false;
  sockaddr_in bound = {};
  int length = sizeof bound;
  if (getsockname(listener->acceptor.GetSocket(), reinterpret_cast<sockaddr*>(&bound), &length) != 0) return false;
  listener->port = ntohs(bound.sin_port);
  listeners_[kind] = std::move(listener);
  return true;
}

bool ScoreService::Server::Start(const ServicePorts& ports) {
  // The router would hand players this machine's 127.0.0.1, which is theirs, not ours.
  if (ports.address == "0.0.0.0" && ports.publicAddress.empty()) {
    journal_("cannot serve on 0.0.0.0 without the public address players reach it at");
    return false;
  }
  if (!book_.Opened()) return false;
  // A fixed list is the store's too (as before routers read the live front-ends); the live one
  // is the book's view of the store.
  if (FixedList() && !book_.Data()->SetFrontEnds(config_.frontEnds)) return false;
  if (FixedList()) frontEnds_ = book_.Data()->FrontEnds();
  pages_.reset(new PageServer(
      // Scores committed by any front-end sharing the store make a kept page stale.
      scorePage_, [this] { return book_.Data()->LastScoreId(); }, &book_.Metrics()));
  if (!Host().Start(settings_.threads != 0 ? settings_.threads : DefaultThreads())) return false;
  if (!Listen(ports.address, ports.router, kRouter) || !Listen(ports.address, ports.frontEnd, kFrontEnd) ||
      !Listen(ports.address, ports.http, kHttp))
    return false;
  {
    std::lock_guard<std::mutex> hold(lock_);
    for (auto& listener : listeners_) {
      if (!listener) continue;
      for (unsigned i = 0; i < Wanted(); ++i) PostAccept(*listener, NewLink(*listener));
    }
  }
  book_.SetTakeover(settings_.takeoverMs, [this](int session) { Evict(session); });
  book_.SetThrottle(settings_.throttle);
  sweeper_ = std::thread([this] { SweepLoop(); });
  // Listed by routers from now on (a port of 0, no front-end, is never listed).
  std::string shown = ports.publicAddress.empty() ? ports.address : ports.publicAddress;
  book_.SetPresence({shown, Port(kFrontEnd)}, [this] { return Open(); });
  return true;
}

// Under lock_.
ScoreService::Server::Link* ScoreService::Server::NewLink(Listener& listener) {
  if (!listener.idle.empty()) {
    Link* link = listener.idle.back();
    listener.idle.pop_back();
    return link;
  }
  links_.emplace_back(new Link(this, &listener, LinkOptions(listener.kind)));
  // Reads and writes that finish at once skip the port: one call less to Wine's server each.
  links_.back()->SetCompletionPort(Host().Port());
  return links_.back().get();
}

// Under lock_. A link whose accept could not be posted waits in the idle list.
void ScoreService::Server::PostAccept(Listener& listener, Link* link) {
  if (!stopping_) {
    link->SetSocket(CreateSocket(AF_INET, SOCK_STREAM));
    if (link->GetSocket() != INVALID_SOCKET && Host().Issued(listener.acceptor.Accept(link)) == 1) {
      ++listener.posted;
      return;
    }
    if (link->GetSocket() != INVALID_SOCKET) closesocket(link->GetSocket());
    link->SetSocket(INVALID_SOCKET);
  }
  listener.idle.push_back(link);
}

// Under lock_: the link takes an accept while fewer than the wanted number are posted, and
// waits in the idle list otherwise (without a handle), so a crowd that has left holds no
// sockets.
void ScoreService::Server::Refill(Listener& listener, Link* link) {
  if (listener.posted < Wanted())
    PostAccept(listener, link);
  else
    listener.idle.push_back(link);
}

int ScoreService::Server::HandleAccept(KAsyncAcceptResultImplEx& result) {
  Link& link = *static_cast<Link*>(result.GetClientSocket());
  Listener& listener = *link.listener;
  {
    std::lock_guard<std::mutex> hold(lock_);
    --listener.posted;
    // The accept is taken: another one keeps the number posted.
    if (result.ok && !stopping_) Refill(listener, NewLink(listener));
  }
  std::lock_guard<std::recursive_mutex> hold(link.lock);
  if (!result.ok || stopping_ || link.OnBeforeConnect(&listener.acceptor, this) != 1) {
    closesocket(link.GetSocket());
    link.SetSocket(INVALID_SOCKET);
    std::lock_guard<std::mutex> hold2(lock_);
    // A failed accept (a peer gone before it was taken) is posted again.
    Refill(listener, &link);
    return 0;
  }
  Limit limit = Limit::kCount;
  if (!Admit(link, &limit)) {
    Refuse(limit, std::string(KindName(listener.kind)) + " connection refused at accept: " + LimitName(limit));
    // Abortive: a flood's sockets are freed at once instead of lingering.
    const linger now = {1, 0};
    setsockopt(link.GetSocket(), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&now), sizeof now);
    closesocket(link.GetSocket());
    link.SetSocket(INVALID_SOCKET);
    std::lock_guard<std::mutex> hold2(lock_);
    Refill(listener, &link);
    return 0;
  }
  Begin(link);
  return 0;
}

// Under the link's lock: counts a new connection in, unless a cap says no.
bool ScoreService::Server::Admit(Link& link, Limit* limit) {
  sockaddr_in peer = {};
  int length = sizeof peer;
  link.peer =
      getpeername(link.GetSocket(), reinterpret_cast<sockaddr*>(&peer), &length) == 0 ? peer.sin_addr.s_addr : 0;
  link.perAddress = settings_.countLoopback || (ntohl(link.peer) >> 24) != 127;
  std::lock_guard<std::mutex> hold(lock_);
  if (admitted_ >= settings_.maxConnections) {
    *limit = Limit::kConnections;
    return false;
  }
  if (!link.perAddress) {
    ++admitted_;
    link.counted = true;
    return true;
  }
  unsigned& fromPeer = perAddress_[link.peer];
  if (fromPeer >= settings_.maxPerAddress) {
    if (fromPeer == 0) perAddress_.erase(link.peer);
    *limit = Limit::kConnectionsPerAddress;
    return false;
  }
  ++fromPeer;
  ++admitted_;
  link.counted = true;
  return true;
}

// Under the link's lock: a new connection.
void ScoreService::Server::Begin(Link& link) {
  ++open_;
  book_.Metrics().Opened(Counted(link.listener->kind));
  ++link.generation;
  link.serving = true;
  link.reading = link.writing = link.closeAfterSend = link.ending = false;
  link.sending.clear();
  link.queued.clear();
  link.sent = 0;
  link.shared.reset();
  link.sharedSent = 0;
  // Front-end replies may follow one another closely; router and web answers are one write each.
  if (link.listener->kind == kFrontEnd) {
    const int on = 1;
    setsockopt(link.GetSocket(), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
  }
  // A player whose network went sends nothing, not even a reset: only probes find it. Router and
  // web connections are one answer each and bounded by their deadlines; the call costs a
  // request to Wine's server, so it is made only where a login can be held.
  if (settings_.keepAliveMs != 0 && link.listener->kind == kFrontEnd) {
    tcp_keepalive alive = {1, settings_.keepAliveMs, settings_.keepAliveIntervalMs};
    DWORD returned = 0;
    WSAIoctl(link.GetSocket(), SIO_KEEPALIVE_VALS, &alive, sizeof alive, nullptr, 0, &returned, nullptr, nullptr);
  }
  link.since = GetTickCount64();
  link.partSince = link.writeSince = 0;
  link.OnConnected(0);
  SessionOutput first;
  switch (link.listener->kind) {
    case kRouter:
      if (hooks_ == nullptr || hooks_->RouterAnswers()) {
        first.send =
            RouterAnswer(FixedList() ? frontEnds_ : book_.RouterList(), config_.routerValue, Port(kFrontEnd), journal_);
        first.close = true;
      } else {
        journal_("router: connection held without an answer");
      }
      break;
    case kFrontEnd: {
      Link* self = &link;
      const DWORD generation = link.generation;
      // On the store's thread, right after the commit: the reply is written by the completion
      // threads, so that the next commit need not wait for the writes of this one.
      link.session = nextSession_++;
      in_addr peer = {};
      peer.s_addr = link.peer;
      link.frontEnd.reset(new FrontEndSession(
          book_, hooks_, journal_, link.session, [this, self, generation] { Ready(self, generation); },
          link.perAddress ? inet_ntoa(peer) : ""));
      link.frontEnd->AllowUnknown(settings_.maxUnknownPackets);
      std::lock_guard<std::mutex> hold(lock_);
      sessions_[link.session] = &link;
      break;
    }
    case kHttp: {
      Link* self = &link;
      const DWORD generation = link.generation;
      // On the page thread, once the page is built: written by the completion threads.
      link.http.reset(new HttpExchange(config_.pages, journal_, pages_.get(), &book_.Metrics(),
                                       [this, self, generation] { Ready(self, generation); }));
      break;
    }
  }
  // An answering router only writes and closes; a silent one reads, to see its peer go.
  if (link.listener->kind != kRouter || !first.close) Read(link);
  Take(link, first);
}

bool ScoreService::Server::Held(const Link& link) const {
  const size_t unsent = link.queued.size() + (link.sending.size() - link.sent);
  return unsent > settings_.mostHeldBytes || (link.frontEnd && link.frontEnd->Buffered() > settings_.mostHeldBytes);
}

// Under the link's lock. A connection that holds too much is read again once a write or a
// stored score's reply has made room.
void ScoreService::Server::Read(Link& link) {
  if (link.ending || link.reading || stopping_ || Held(link)) return;
  // Set before the request: its completion may run before Read returns.
  link.reading = true;
  if (link.KAsyncReadWriteSocketBase::Read() != 1) {
    link.reading = false;
    Shut(link);
  }
}

// Under the link's lock: queue what a session answered and write it.
void ScoreService::Server::Take(Link& link, const SessionOutput& out) {
  link.queued += out.send;
  if (out.shared) link.shared = out.shared, link.sharedSent = 0;
  link.closeAfterSend = link.closeAfterSend || out.close;
  Write(link);
}

void ScoreService::Server::Write(Link& link) {
  if (link.writing || link.ending) return;
  if (link.sent == link.sending.size()) {
    link.sending.swap(link.queued);
    link.queued.clear();
    link.sent = 0;
  }
  WSABUF rest;
  link.writingShared = link.sending.empty();
  if (!link.writingShared) {
    rest = {static_cast<ULONG>(link.sending.size() - link.sent), &link.sending[link.sent]};
  } else if (link.shared && link.sharedSent < link.shared->size()) {
    // Straight from the shared bytes, which the link's reference keeps alive until the write is
    // back: no copy per connection, and the next piece only once the peer took this one.
    const size_t left = link.shared->size() - link.sharedSent;
    rest = {static_cast<ULONG>(left < kSharedPiece ? left : kSharedPiece),
            const_cast<char*>(link.shared->data() + link.sharedSent)};
  } else {
    if (link.closeAfterSend) Shut(link);
    return;
  }
  link.writing = true;
  link.writeSince = GetTickCount64();
  if (link.Send(&rest, 1) != 1) {
    link.writing = false;
    Shut(link);
  }
}

// Under the link's lock: the connection ends. What was written goes out first (the close is a
// graceful one); the outstanding requests complete with errors and the last one finishes it.
void ScoreService::Server::Shut(Link& link) {
  if (!link.ending) {
    link.ending = true;
    closesocket(link.GetSocket());  // graceful: what was written still goes out
    link.SetSocket(INVALID_SOCKET);
  }
  if (!link.reading && !link.writing) Finish(link);
}

// Under the link's lock, with nothing outstanding: the object is ready for the next accept.
void ScoreService::Server::Finish(Link& link) {
  if (!link.serving) return;
  link.serving = false;
  link.frontEnd.reset();  // its login ends; a score still waiting for its commit is kept
  link.http.reset();
  link.shared.reset();
  --open_;
  book_.Metrics().Closed(Counted(link.listener->kind));
  std::lock_guard<std::mutex> hold(lock_);
  if (link.session != 0) sessions_.erase(link.session);
  link.session = 0;
  if (link.counted) {
    --admitted_;
    if (link.perAddress && --perAddress_[link.peer] == 0) perAddress_.erase(link.peer);
    link.counted = false;
  }
  Refill(*link.listener, &link);
}

int ScoreService::Server::HandleRead(KAsyncReadResultImpl& result) {
  Link& link = *Link::Of(result.key);
  std::lock_guard<std::recursive_mutex> hold(link.lock);
  link.reading = false;
  if (!result.ok || result.bytes == 0 || link.ending) {
    Shut(link);
    return 0;
  }
  // Stopping: what arrives now is not served (and so never acknowledged).
  if (stopping_) return 0;
  // Out of memory ends this connection, never the process: the peer is the one who asked.
  try {
    Serve(link, std::string(static_cast<char*>(link.GetBufferToRead()), result.bytes));
  } catch (const std::bad_alloc&) {
    Refuse(Limit::kHeldBytes, "connection closed: out of memory while serving it");
    Shut(link);
  }
  return 0;
}

// Under the link's lock: bytes received.
void ScoreService::Server::Serve(Link& link, const std::string& bytes) {
  SessionOutput out;
  if (link.frontEnd) {
    const unsigned long before = link.frontEnd->Requests();
    out = link.frontEnd->Receive(bytes);
    const ULONGLONG now = GetTickCount64();
    if (link.frontEnd->Requests() != before) link.since = now, link.partSince = 0;
    if (link.frontEnd->Buffered() == 0) {
      link.partSince = 0;
    } else if (link.partSince == 0) {
      link.partSince = now;
    }
  }
  if (link.http) out = link.http->Receive(bytes);
  Take(link, out);
  Read(link);
}

int ScoreService::Server::HandleWrite(KAsyncWriteResultImpl& result) {
  Link& link = *Link::Of(result.key);
  std::lock_guard<std::recursive_mutex> hold(link.lock);
  link.writing = false;
  if (!result.ok || result.bytes == 0 || link.ending) {
    Shut(link);
    return 0;
  }
  if (link.writingShared)
    link.sharedSent += result.bytes;
  else
    link.sent += result.bytes;
  Write(link);
  Read(link);
  return 0;
}

void ScoreService::Server::OnWake(Link* link, DWORD generation) {
  std::lock_guard<std::recursive_mutex> hold(link->lock);
  if (!link->serving || link->generation != generation || link->ending) return;
  if (link->http) Take(*link, link->http->Resume());
  if (!link->frontEnd) return;
  Take(*link, link->frontEnd->Resume());
  Read(*link);
}

// How often the deadlines are looked at: a quarter of the shortest, within 10 ms and 1 s.
unsigned long SweepEveryMs(const TransportSettings& s) {
  unsigned long shortest = 1000 * 4;
  for (unsigned long bound : {s.firstPacketMs, s.packetMs, s.httpMs, s.writeMs, s.idleMs})
    if (bound < shortest) shortest = bound;
  return shortest / 4 < 10 ? 10 : shortest / 4;
}

void ScoreService::Server::SweepLoop() {
  const auto every = std::chrono::milliseconds(SweepEveryMs(settings_));
  std::unique_lock<std::mutex> hold(sweepLock_);
  while (!sweepWake_.wait_for(hold, every, [this] { return sweepStop_; })) {
    hold.unlock();
    Sweep();
    hold.lock();
  }
}

// Under the link's lock: whether a wait of the link's peer ran past its deadline, and which.
// Nothing of ours that the peer waits for (a password check, a commit, a page) counts.
bool ScoreService::Server::Missed(const Link& link, ULONGLONG now, Limit* limit) const {
  if (link.writing && now - link.writeSince > settings_.writeMs) {
    *limit = Limit::kHeldBytes;
    return true;
  }
  if (link.frontEnd && !link.frontEnd->Waiting()) {
    const bool in = link.frontEnd->LoggedIn();
    if (link.partSince != 0 && now - link.partSince > settings_.packetMs) {
      *limit = Limit::kPacketDeadline;
    } else if (now - link.since > (in ? settings_.idleMs : settings_.firstPacketMs)) {
      *limit = in ? Limit::kIdle : Limit::kFirstPacketDeadline;
    } else {
      return false;
    }
    return true;
  }
  if (link.http && !link.http->Answered() && !link.http->Waiting() && now - link.since > settings_.httpMs) {
    *limit = Limit::kHttpDeadline;
    return true;
  }
  return false;
}

void ScoreService::Server::Sweep() {
  std::vector<Link*> all;
  {
    std::lock_guard<std::mutex> hold(lock_);
    for (auto& link : links_) all.push_back(link.get());
  }
  for (Link* link : all) {
    std::lock_guard<std::recursive_mutex> hold(link->lock);
    Limit limit = Limit::kCount;
    if (!link->serving || link->ending || !Missed(*link, GetTickCount64(), &limit)) continue;
    Refuse(limit, std::string(KindName(link->listener->kind)) + " connection closed: " + LimitName(limit));
    Shut(*link);
  }
}

// A connection that lost its account to a login on another one.
void ScoreService::Server::Evict(int session) {
  Link* link = nullptr;
  {
    std::lock_guard<std::mutex> hold(lock_);
    auto found = sessions_.find(session);
    if (found != sessions_.end()) link = found->second;
  }
  if (link == nullptr) return;
  std::lock_guard<std::recursive_mutex> hold(link->lock);
  if (!link->serving || link->ending || link->session != session) return;
  journal_("front-end #" + std::to_string(session) + ": silent, its account taken over by a new login; closing");
  Shut(*link);
}

// Counts a refusal, and notes it unless the journal had kNotesPerSecond of them this second: a
// flood of refusals must not become a flood of lines.
void ScoreService::Server::Refuse(Limit limit, const std::string& line) {
  book_.Metrics().Refused(limit);
  std::string note;
  {
    std::lock_guard<std::mutex> hold(notesLock_);
    const ULONGLONG second = GetTickCount64() / 1000;
    if (second != notesSecond_) notesSecond_ = second, notesInSecond_ = 0;
    if (notesInSecond_ >= kNotesPerSecond) {
      ++notesDropped_;
      return;
    }
    ++notesInSecond_;
    note = line;
    if (notesDropped_ != 0) note += " (and " + std::to_string(notesDropped_) + " refusal(s) before not shown)";
    notesDropped_ = 0;
  }
  journal_(note);
}

// True when no connection has a reply still to write or a score still waiting for its commit.
bool ScoreService::Server::Replied(const std::vector<Link*>& all) {
  {
    std::lock_guard<std::mutex> hold(readyLock_);
    if (!ready_.empty() || servePosted_) return false;
  }
  for (Link* link : all) {
    std::lock_guard<std::recursive_mutex> hold(link->lock);
    if (!link->serving || link->ending) continue;
    if (link->writing || !link->queued.empty() || (link->frontEnd && link->frontEnd->Waiting()) ||
        (link->http && link->http->Waiting()))
      return false;
  }
  return true;
}

bool ScoreService::Server::Quiet(const std::vector<Link*>& all) {
  for (Link* link : all) {
    std::lock_guard<std::recursive_mutex> hold(link->lock);
    if (link->serving) return false;
  }
  return true;
}

void ScoreService::Server::Stop() {
  if (stopping_.exchange(true)) return;
  {
    std::lock_guard<std::mutex> hold(sweepLock_);
    sweepStop_ = true;
  }
  sweepWake_.notify_all();
  if (sweeper_.joinable()) sweeper_.join();
  book_.SetTakeover(settings_.takeoverMs, nullptr);
  {
    // The posted accepts complete with errors once their listening handle is closed.
    std::lock_guard<std::mutex> hold(lock_);
    for (auto& listener : listeners_)
      if (listener) listener->acceptor.Close();
  }
  std::vector<Link*> all;
  {
    std::lock_guard<std::mutex> hold(lock_);
    for (auto& link : links_) all.push_back(link.get());
  }
  // No request is taken any more; the replies of those taken go out first, for a while at most.
  const DWORD started = GetTickCount();
  for (;;) {
    book_.Flush();
    if (Replied(all) || GetTickCount() - started >= settings_.stopReplyMs) break;
    Sleep(5);
  }
  for (Link* link : all) {
    std::lock_guard<std::recursive_mutex> hold(link->lock);
    if (link->serving) Shut(*link);
  }
  // The page thread ends before the connections it would wake go.
  if (pages_) pages_->Stop();
  // Scores of connections just ended are still committed; their replies find nobody.
  book_.Flush();
  // Reads and writes are not counted by the host (those that finish at once never pass its
  // port): their handles are closed, and each connection says when its last one came back.
  const DWORD closing = GetTickCount();
  while (!Quiet(all) && GetTickCount() - closing < KCompletionHostImpl::kStopWaitMs) Sleep(5);
  if (!Host().Stop())
    std::fprintf(stderr, "score service: %ld completion(s) still outstanding at the end\n", Host().Outstanding());
}

namespace {

// Connections are served on several threads; their lines come one at a time.
Journal OneLineAtATime(Journal journal) {
  Journal out = journal ? std::move(journal) : Journal(PrintLine);
  auto lock = std::make_shared<std::mutex>();
  return [out, lock](const std::string& line) {
    std::lock_guard<std::mutex> hold(*lock);
    out(line);
  };
}

StoreSettings Journaled(StoreSettings store, const Journal& journal) {
  if (!store.journal) store.journal = journal;
  return store;
}

}  // namespace

ScoreService::ScoreService(ServiceConfig config, Journal journal, const StoreSettings& store,
                           const TransportSettings& transport, const PageSettings& page, ServiceHooks* hooks)
    : config_(std::move(config)),
      hooks_(hooks),
      journal_(OneLineAtATime(std::move(journal))),
      book_(Journaled(store, journal_)),
      transport_(transport),
      page_(page) {
  WSADATA wsa;
  winsock_ = WSAStartup(MAKEWORD(2, 2), &wsa) == 0;
}

ScoreService::~ScoreService() {
  Stop();
  if (winsock_) WSACleanup();
}

bool ScoreService::Start(const ServicePorts& ports) {
  if (server_) return false;
  server_.reset(new Server(config_, hooks_, journal_, book_, transport_, page_));
  if (!server_->Start(ports)) {
    server_.reset();
    return false;
  }
  return true;
}

void ScoreService::Stop() {
  // No router lists this front-end once it stops; its count of connections goes with it.
  if (server_) book_.SetPresence({}, nullptr);
  server_.reset();
}

uint16_t ScoreService::RouterPort() const { return server_ ? server_->Port(kRouter) : 0; }
uint16_t ScoreService::FrontEndPort() const { return server_ ? server_->Port(kFrontEnd) : 0; }
uint16_t ScoreService::HttpPort() const { return server_ ? server_->Port(kHttp) : 0; }
long ScoreService::OpenConnections() const { return server_ ? server_->Open() : 0; }
long ScoreService::PostedAccepts() const { return server_ ? server_->Posted() : 0; }

uint16_t ClosedLoopbackPort() {
  WSADATA wsa;
  if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) return 0;
  uint16_t port = 0;
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int length = sizeof address;
  if (s != INVALID_SOCKET && bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  if (s != INVALID_SOCKET) closesocket(s);
  WSACleanup();
  return port;
}

}  // namespace score_service
