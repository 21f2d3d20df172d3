// What a hostile or broken peer can hold of the service, over real sockets with the service's
// bounds shrunk through its settings: every wait ends (each kind of silent or slow peer is closed
// and counted; a logged-in connection is judged by the idle limit; an account whose connection
// went silent is taken over by the right password), connections are capped in all and per
// address, unknown packets close the connection after a few, and over-long texts are refused
// before anything is hashed.
#include <gtest/gtest.h>
#include <winsock2.h>

#include <functional>
#include <string>

#include "protocol/byte_codec.h"
#include "protocol/server_codec.h"
#include "score_service.h"
#include "service_sockets.h"

using namespace score_service;
using namespace scorelink;
using namespace testing_support;

namespace {

constexpr unsigned long kShort = 100, kLong = 600000;

// True when the service closed the connection within `ms`; false when it was still open.
bool ClosedByService(SOCKET s, long ms = kReplyWaitMs) {
  for (;;) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(s, &readable);
    timeval wait = {ms / 1000, (ms % 1000) * 1000};
    if (select(0, &readable, nullptr, nullptr, &wait) != 1) return false;
    char byte;
    const int r = recv(s, &byte, 1, 0);
    if (r <= 0) return true;
  }
}

StoreSettings QuickAccounts() {
  StoreSettings store;
  store.passwords = {8, 1};  // the cheapest Argon2id
  return store;
}

// Every bound long but those a case shortens.
TransportSettings Bounds(std::function<void(TransportSettings&)> shorten) {
  TransportSettings t;
  t.firstPacketMs = t.packetMs = t.httpMs = t.writeMs = t.idleMs = t.takeoverMs = kLong;
  t.countLoopback = true;  // the tests' peers are all on loopback
  shorten(t);
  return t;
}

// A connection from `from`, one of loopback's addresses.
SOCKET ConnectFrom(const char* from, uint16_t port) {
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in local = {};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = inet_addr(from);
  sockaddr_in to = local;
  to.sin_addr.s_addr = inet_addr("127.0.0.1");
  to.sin_port = htons(port);
  if (bind(s, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
      connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    closesocket(s);
    return INVALID_SOCKET;
  }
  return s;
}

std::string Packet(const std::string& body) { return U32LE(static_cast<uint32_t>(4 + body.size())) + body; }

struct Peers : ::testing::Test {
  void SetUp() override {
    WSADATA wsa;
    WSAStartup(MAKEWORD(2, 2), &wsa);
  }
  void TearDown() override { WSACleanup(); }
  std::unique_ptr<ScoreService> Serve(const TransportSettings& bounds) {
    std::unique_ptr<ScoreService> service(new ScoreService(
        ServiceConfig(), [](const std::string&) {}, QuickAccounts(), bounds));
    EXPECT_TRUE(service->Book().AddAccount("alice", "pw"));
    EXPECT_TRUE(service->Start({-1, 0, 0}));
    return service;
  }
  std::string LoggedIn(SOCKET s) {
    if (!SendAll(s, LoginRequest(1, 31, "alice", "pw"))) return "";
    return Receive(s, 6);
  }
};

}  // namespace

TEST_F(Peers, EachSlowOrSilentPeerIsClosedAndCounted) {
  const struct Case {
    const char* what;
    std::function<void(TransportSettings&)> shorten;
    bool web;
    std::string sent;
    Limit limit;
  } cases[] = {
      {"a connection that never sends", [](TransportSettings& t) { t.firstPacketMs = kShort; }, false, "",
       Limit::kFirstPacketDeadline},
      {"half a login packet", [](TransportSettings& t) { t.packetMs = kShort; }, false,
       LoginRequest(1, 31, "alice", "pw").substr(0, 9), Limit::kPacketDeadline},
      {"half a web request", [](TransportSettings& t) { t.httpMs = kShort; }, true, "GET /metrics HTTP/1.0\r\n",
       Limit::kHttpDeadline},
      {"a silent web connection", [](TransportSettings& t) { t.httpMs = kShort; }, true, "", Limit::kHttpDeadline},
  };
  for (const Case& c : cases) {
    std::unique_ptr<ScoreService> service = Serve(Bounds(c.shorten));
    SOCKET s = Connect(c.web ? service->HttpPort() : service->FrontEndPort());
    ASSERT_NE(s, INVALID_SOCKET) << c.what;
    ASSERT_TRUE(c.sent.empty() || SendAll(s, c.sent)) << c.what;
    EXPECT_TRUE(ClosedByService(s)) << c.what;
    EXPECT_EQ(service->Book().Metrics().Refusals(c.limit), 1u) << c.what;
    closesocket(s);
  }
}

// One byte of the head at a time does not hold a web connection open past its deadline.
TEST_F(Peers, AWebRequestTrickledByteByByteStillEndsAtItsDeadline) {
  std::unique_ptr<ScoreService> service = Serve(Bounds([](TransportSettings& t) { t.httpMs = 300; }));
  SOCKET s = Connect(service->HttpPort());
  ASSERT_NE(s, INVALID_SOCKET);
  const std::string head = "GET /metrics HTTP/1.0\r\nX-Slow: " + std::string(100000, 'a');
  size_t sent = 0;
  // One byte each 20 ms, the wait for the service's close pacing them.
  while (sent < head.size() && send(s, &head[sent], 1, 0) == 1 && !ClosedByService(s, 20)) ++sent;
  EXPECT_LT(sent, head.size()) << "the service closed the connection before the head ended";
  EXPECT_EQ(service->Book().Metrics().Refusals(Limit::kHttpDeadline), 1u);
  closesocket(s);
}

// The first-packet bound is for connections without a login: once logged in, the idle limit
// decides, and a logged-in connection silent past it is closed too.
TEST_F(Peers, ALoggedInConnectionWaitsForItsIdleLimitOnly) {
  std::unique_ptr<ScoreService> service = Serve(Bounds([](TransportSettings& t) { t.firstPacketMs = kShort; }));
  SOCKET player = Connect(service->FrontEndPort());
  ASSERT_EQ(LoggedIn(player), AckPacket(kLoginPacket, 1));
  // A connection made after the login, closed by the first-packet bound: by then the bound has
  // passed for the player's connection too.
  SOCKET silent = Connect(service->FrontEndPort());
  EXPECT_TRUE(ClosedByService(silent));
  ASSERT_TRUE(SendAll(player, UploadRequest(31, 5, "alice")));
  EXPECT_EQ(Receive(player, 6), AckPacket(kUploadPacket, 1)) << "still open and logged in";
  closesocket(silent);
  closesocket(player);

  service = Serve(Bounds([](TransportSettings& t) { t.idleMs = kShort; }));
  player = Connect(service->FrontEndPort());
  ASSERT_EQ(LoggedIn(player), AckPacket(kLoginPacket, 1));
  EXPECT_TRUE(ClosedByService(player));
  EXPECT_EQ(service->Book().Metrics().Refusals(Limit::kIdle), 1u);
  closesocket(player);
}

// A player whose game hung, or whose network went, comes back on a new connection: the right
// password takes the account over once the old connection has been silent past the bound, and
// the old connection is closed; before that, code 6, and a wrong password never takes it.
TEST_F(Peers, ASilentConnectionsAccountIsTakenOverByTheRightPassword) {
  const struct Case {
    unsigned long takeoverMs;
    std::string password;
    uint8_t ack;
    bool oldClosed;
  } cases[] = {
      {0, "pw", 1, true},
      {0, "wrong", 2, false},
      {kLong, "pw", 6, false},
  };
  for (const Case& c : cases) {
    std::unique_ptr<ScoreService> service = Serve(Bounds([&](TransportSettings& t) { t.takeoverMs = c.takeoverMs; }));
    SOCKET old = Connect(service->FrontEndPort());
    ASSERT_EQ(LoggedIn(old), AckPacket(kLoginPacket, 1));
    SOCKET back = Connect(service->FrontEndPort());
    ASSERT_TRUE(SendAll(back, LoginRequest(1, 31, "alice", c.password)));
    EXPECT_EQ(Receive(back, 6), AckPacket(kLoginPacket, c.ack)) << c.takeoverMs << " " << c.password;
    if (c.oldClosed) {
      EXPECT_TRUE(ClosedByService(old));
      ASSERT_TRUE(SendAll(back, UploadRequest(31, 7, "alice")));
      EXPECT_EQ(Receive(back, 6), AckPacket(kUploadPacket, 1)) << "the new connection holds the account";
    } else {
      ASSERT_TRUE(SendAll(old, UploadRequest(31, 7, "alice")));
      EXPECT_EQ(Receive(old, 6), AckPacket(kUploadPacket, 1)) << "the old connection keeps the account";
    }
    closesocket(old);
    closesocket(back);
  }
}

// Two connections from 127.0.0.1 and one from 127.0.0.2 are open; the next is refused at its
// accept by whichever cap it meets, while those already open go on being served.
TEST_F(Peers, ConnectionsBeyondTheCapsAreRefusedAtAccept) {
  const struct Case {
    unsigned total, perAddress;
    const char* next;
    Limit limit;
  } cases[] = {
      {100, 2, "127.0.0.1", Limit::kConnectionsPerAddress},
      {3, 100, "127.0.0.3", Limit::kConnections},
  };
  for (const Case& c : cases) {
    std::unique_ptr<ScoreService> service = Serve(Bounds([&](TransportSettings& t) {
      t.maxConnections = c.total;
      t.maxPerAddress = c.perAddress;
    }));
    const uint16_t port = service->FrontEndPort();
    SOCKET open[] = {ConnectFrom("127.0.0.1", port), ConnectFrom("127.0.0.1", port), ConnectFrom("127.0.0.2", port)};
    for (SOCKET s : open) ASSERT_TRUE(SendAll(s, LoginRequest(1, 31, "nobody", "pw")));
    for (SOCKET s : open) EXPECT_EQ(Receive(s, 6), AckPacket(kLoginPacket, 2)) << "served";
    SOCKET refused = ConnectFrom(c.next, port);
    ASSERT_NE(refused, INVALID_SOCKET);
    EXPECT_TRUE(ClosedByService(refused)) << c.next;
    EXPECT_EQ(service->Book().Metrics().Refusals(c.limit), 1u);
    ASSERT_TRUE(SendAll(open[0], LoginRequest(1, 31, "alice", "pw")));
    EXPECT_EQ(Receive(open[0], 6), AckPacket(kLoginPacket, 1)) << "the open ones are still served";
    closesocket(refused);
    for (SOCKET s : open) closesocket(s);
  }
}

TEST_F(Peers, PacketsOfUnknownTypesCloseTheConnectionAfterAFew) {
  std::unique_ptr<ScoreService> service = Serve(Bounds([](TransportSettings& t) { t.maxUnknownPackets = 2; }));
  SOCKET s = Connect(service->FrontEndPort());
  ASSERT_TRUE(SendAll(s, Packet("z1") + Packet("z2") + LoginRequest(1, 31, "alice", "pw")));
  EXPECT_EQ(Receive(s, 6), AckPacket(kLoginPacket, 1)) << "two are let pass";
  ASSERT_TRUE(SendAll(s, Packet("z3")));
  EXPECT_TRUE(ClosedByService(s));
  EXPECT_EQ(service->Book().Metrics().Refusals(Limit::kUnknownPackets), 1u);
  closesocket(s);
}

// A login text longer than the protocol's 255 bytes is refused as malformed: it is never hashed,
// and the connection goes on.
TEST_F(Peers, TextsLongerThanTheProtocolAllowsAreRefusedBeforeHashing) {
  std::unique_ptr<ScoreService> service = Serve(TransportSettings());
  SOCKET s = Connect(service->FrontEndPort());
  const std::string header = std::string("\x6C") + U32LE(1) + U32LE(31);
  ASSERT_TRUE(SendAll(s, Packet(header + "alice" + '\0' + std::string(8150, 'p') + '\0') +
                             Packet(header + std::string(256, 'a') + '\0' + "pw" + '\0') +
                             LoginRequest(1, 31, "alice", "pw")));
  EXPECT_EQ(Receive(s, 18), AckPacket(kLoginPacket, 3) + AckPacket(kLoginPacket, 3) + AckPacket(kLoginPacket, 1));
  EXPECT_EQ(service->Book().Metrics().Refusals(Limit::kFieldSize), 2u);
  EXPECT_EQ(service->Book().Metrics().Logins(1), 1u) << "only the sound one was checked";
  closesocket(s);
}

// Password guessing: past the free failures each login waits (growing), past the lock-out count
// the account (or the address) is locked, and the right password does not get through.
TEST_F(Peers, FailedLoginsAreSlowedThenLockedOutEvenForTheRightPassword) {
  const struct Case {
    unsigned accountLock, addressLock;
    const char* then;  // the account that logs in with its right password after the failures
    uint8_t ack;
  } cases[] = {
      {3, 100, "alice", 2},  // the guessed account is locked
      {3, 100, "bob", 1},    // another account from the same address is not
      {100, 3, "bob", 2},    // unless the address is locked
  };
  for (const Case& c : cases) {
    TransportSettings bounds;
    bounds.countLoopback = true;
    bounds.throttle.freeFailures = 1;
    bounds.throttle.delayMs = 1;
    bounds.throttle.accountLockAfter = c.accountLock;
    bounds.throttle.addressLockAfter = c.addressLock;
    std::unique_ptr<ScoreService> service = Serve(bounds);
    ASSERT_TRUE(service->Book().AddAccount("bob", "pw"));
    SOCKET s = Connect(service->FrontEndPort());
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(SendAll(s, LoginRequest(1, 31, "alice", "guess")));
    ASSERT_TRUE(SendAll(s, LoginRequest(1, 31, c.then, "pw")));
    EXPECT_EQ(Receive(s, 24), AckPacket(kLoginPacket, 2) + AckPacket(kLoginPacket, 2) + AckPacket(kLoginPacket, 2) +
                                  AckPacket(kLoginPacket, c.ack))
        << c.then;
    // The second and third guesses waited, and the last login waited too (its address has
    // failed) or was refused unchecked.
    EXPECT_EQ(service->Book().Metrics().Refusals(Limit::kLoginThrottle), 3u) << c.then;
    closesocket(s);
  }
}

TEST_F(Peers, RegistrationsFromOneAddressAreSlowedThenRefused) {
  TransportSettings bounds;
  bounds.countLoopback = true;
  bounds.throttle.freeRegistrations = 1;
  bounds.throttle.registrationLockAfter = 2;
  bounds.throttle.delayMs = 1;
  std::unique_ptr<ScoreService> service = Serve(bounds);
  SOCKET s = Connect(service->FrontEndPort());
  for (const char* name : {"new1", "new2", "new3"})
    ASSERT_TRUE(SendAll(s, RegistrationRequest(1, 31, name, "pw", std::string(name) + "@example.com")));
  EXPECT_EQ(Receive(s, 18),
            AckPacket(kRegistrationPacket, 1) + AckPacket(kRegistrationPacket, 1) + AckPacket(kRegistrationPacket, 3));
  EXPECT_FALSE(service->Book().HasAccount("new3"));
  EXPECT_EQ(service->Book().Metrics().Refusals(Limit::kRegistrationThrottle), 2u) << "one slowed, one refused";
  closesocket(s);
}
