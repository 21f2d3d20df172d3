// The score service: router, front-end and web server, served on wirekit's completion-port layer
// by a few threads. The protocol lives in scorelink's wire codec, front_end_session and
// http_responder, the accounts and scores in the store; this is only the transport under them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "score_book.h"
#include "score_page.h"
#include "service_config.h"
#include "service_hooks.h"

namespace score_service {

// Per listener: -1 leaves it closed, 0 takes any free port.
struct ServicePorts {
  int router = 0;
  int frontEnd = 0;
  int http = 0;
  std::string address = "127.0.0.1";  // a dotted IPv4 address; 0.0.0.0 is every interface
  // Where players reach the front-end, as routers sharing the store hand it out: empty for
  // `address`, which then must not be 0.0.0.0 (Start refuses).
  std::string publicAddress = std::string();
};

// How the transport runs; the defaults suit a machine of any size.
struct TransportSettings {
  unsigned threads = 0;      // completion threads; 0: one per processor, at least 2 and at most 16
  unsigned accepts = 32;     // accepts kept posted on each listener
  int backlog = 0x7fffffff;  // SOMAXCONN: the listen queue the system allows at most
  // A connection is not read while it holds more than this of replies not yet sent or of
  // requests not yet served (a peer that sends without reading waits on its own send).
  size_t mostHeldBytes = 64 * 1024;
  // How long Stop lets the replies of requests already taken go out before it ends connections.
  unsigned long stopReplyMs = 2000;

  // Every wait of a peer has a deadline, in milliseconds; a connection that misses one is closed
  // (counted in score_refusals_total, and noted in the journal a few times a second at most).
  // A front-end connection on which no account is logged in: from the accept, and from each
  // request taken, to its next whole request. The client connects before the player has typed a
  // name and password, so this is what a player may take at the login window.
  unsigned long firstPacketMs = 300000;
  // A request whose first bytes came: the rest of it within this.
  unsigned long packetMs = 10000;
  // A web request: its whole head within this of the accept.
  unsigned long httpMs = 10000;
  // A write outstanding this long: the peer does not read what it asked for.
  unsigned long writeMs = 30000;
  // A logged-in connection with no request for this long; long enough for a game's longest
  // stretch between two uploads.
  unsigned long idleMs = 2ul * 3600 * 1000;
  // TCP keep-alive: the first probe after this much silence, then one per interval until the
  // system's count of probes (10 on Windows, 9 under Wine on Linux) ends a dead peer's
  // connection, and its login with it, within about a minute. 0: the system's (two hours).
  unsigned long keepAliveMs = 30000;
  unsigned long keepAliveIntervalMs = 3000;
  // A login with the right password takes over an account whose connection (on this front-end)
  // has received nothing for this long, and closes that connection; a connection heard from more
  // recently keeps the account (code 6).
  unsigned long takeoverMs = 60000;

  // Caps. Connections served at once, in all and from one peer address: one more is closed at
  // its accept. Players behind one NAT share an address, hence the room.
  unsigned maxConnections = 10000;
  unsigned maxPerAddress = 256;
  // Peers on the loopback network are programs of this machine (the operator's tools, the load
  // test): they are counted in all, but not per address, and their failed logins and
  // registrations are throttled per account only, unless this is set.
  bool countLoopback = false;
  // Packets of unknown types a front-end connection may send; the next one closes it.
  unsigned maxUnknownPackets = 3;
  // Failed logins and registrations, per account and per address.
  ThrottleLimits throttle;
};

class ScoreService {
 public:
  // An empty journal prints each line to standard output, and the store's failed reads and
  // commits go there too unless `store` names a journal of its own. The store opens with the
  // service (see Book().Opened); by default it lives in memory.
  // `hooks` (kept by the caller, and outliving the service) is for a test build only; the
  // product passes none.
  explicit ScoreService(ServiceConfig config = ServiceConfig(), Journal journal = Journal(),
                        const StoreSettings& store = StoreSettings(),
                        const TransportSettings& transport = TransportSettings(),
                        const PageSettings& page = PageSettings(), ServiceHooks* hooks = nullptr);
  ~ScoreService();
  ScoreService(const ScoreService&) = delete;
  ScoreService& operator=(const ScoreService&) = delete;

  // Opens the listeners and starts serving; false (nothing left open) when one cannot listen.
  bool Start(const ServicePorts& ports = ServicePorts());
  // Takes no more requests, lets the replies of those taken go out (for stopReplyMs at most),
  // ends every connection and returns once every pending request's completion has been
  // delivered and every score handed to the store is committed.
  void Stop();

  // 0 for a listener that is closed.
  uint16_t RouterPort() const;
  uint16_t FrontEndPort() const;
  uint16_t HttpPort() const;
  ScoreBook& Book() { return book_; }
  // Connections being served now, and accepts posted on all listeners.
  long OpenConnections() const;
  long PostedAccepts() const;

 private:
  class Server;
  ServiceConfig config_;
  ServiceHooks* hooks_;
  Journal journal_;
  ScoreBook book_;
  TransportSettings transport_;
  PageSettings page_;
  std::unique_ptr<Server> server_;
  bool winsock_ = false;
};

// A loopback port that refuses connections: bound once, then closed. 0 when none was found.
uint16_t ClosedLoopbackPort();

}  // namespace score_service
