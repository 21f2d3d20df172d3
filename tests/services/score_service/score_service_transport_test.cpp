// The service's transport through real loopback connections: more players at once than a
// select() loop could hold, replies in order, the router's answer and close, the listening
// address, and a stop in the middle of a crowd's uploads that loses no acknowledged score.
#include <gtest/gtest.h>
#include <winsock2.h>

#include <string>
#include <vector>

#include "score_service.h"
#include "protocol/server_codec.h"
#include "scripted_service.h"
#include "service_sockets.h"

using namespace score_service;
using testing_support::Connect;
using testing_support::Receive;
using testing_support::SendAll;
using namespace scorelink;

namespace {

const int kPlayers = 300;

class ServiceOverSockets : public ::testing::Test {
 protected:
  void SetUp() override {
    WSADATA wsa;
    WSAStartup(MAKEWORD(2, 2), &wsa);
    // Logins are given, so that a crowd needs no password hashing.
    script_.givenAcks[kLoginPacket] = std::deque<uint8_t>(kPlayers, 1);
  }
  void TearDown() override {
    for (SOCKET s : clients_) closesocket(s);
    WSACleanup();
  }
  std::string Name(int i) { return "player" + std::to_string(i); }
  std::vector<SOCKET> Crowd(uint16_t port) {
    for (int i = 0; i < kPlayers; ++i) {
      SOCKET s = Connect(port);
      EXPECT_NE(s, INVALID_SOCKET) << i;
      if (s == INVALID_SOCKET) break;
      clients_.push_back(s);
    }
    return clients_;
  }
  ServiceScript script_;
  std::vector<SOCKET> clients_;
};

}  // namespace

TEST_F(ServiceOverSockets, ACrowdIsServedAtOnceInOrderAndAStopUnderLoadLosesNoAcknowledgedScore) {
  ScriptedService service(script_, [](const std::string&) {});
  ASSERT_TRUE(service.Start());
  std::vector<SOCKET> crowd = Crowd(service.FrontEndPort());
  ASSERT_EQ(crowd.size(), static_cast<size_t>(kPlayers));

  // Every player logs in and sends two uploads in one piece: the replies come back in order.
  for (int i = 0; i < kPlayers; ++i)
    ASSERT_TRUE(SendAll(
        crowd[i], LoginRequest(1, 31, Name(i), "pw") + UploadRequest(31, i, Name(i)) + UploadRequest(31, -i, Name(i))));
  const std::string expected = AckPacket(kLoginPacket, 1) + AckPacket(kUploadPacket, 1) + AckPacket(kUploadPacket, 1);
  for (int i = 0; i < kPlayers; ++i) ASSERT_EQ(Receive(crowd[i], expected.size()), expected) << i;
  EXPECT_EQ(service.OpenConnections(), kPlayers);
  EXPECT_EQ(service.Book().Records().size(), static_cast<size_t>(2 * kPlayers));

  // Then everybody uploads once more and the service stops while those are in flight.
  for (int i = 0; i < kPlayers; ++i) ASSERT_TRUE(SendAll(crowd[i], UploadRequest(32, i, Name(i))));
  service.Stop();
  EXPECT_EQ(service.OpenConnections(), 0);
  int acknowledged = 0;
  for (int i = 0; i < kPlayers; ++i) {
    const std::string reply = Receive(crowd[i], AckPacket(kUploadPacket, 1).size());
    if (reply == AckPacket(kUploadPacket, 1))
      ++acknowledged;
    else
      EXPECT_EQ(reply, "") << "a connection either got its acknowledgement or was closed";
  }
  int second = 0;
  for (const ScoreRecord& r : service.Book().Records()) second += r.game == 32;
  EXPECT_GE(second, acknowledged) << "every acknowledged score is stored";
  EXPECT_LE(second, kPlayers);
}

TEST_F(ServiceOverSockets, ACrowdThatLeftHoldsNoMoreThanThePostedAccepts) {
  ScriptedService service(script_, [](const std::string&) {});
  ASSERT_TRUE(service.Start());
  const long posted = service.PostedAccepts();
  EXPECT_EQ(posted, 3 * 32) << "router, front-end and web server";
  for (int round = 0; round < 2; ++round) {
    std::vector<SOCKET> crowd = Crowd(service.FrontEndPort());
    ASSERT_EQ(crowd.size(), static_cast<size_t>(kPlayers));
    for (SOCKET s : crowd) closesocket(s);
    clients_.clear();
    const DWORD started = GetTickCount();
    while (service.OpenConnections() != 0 && GetTickCount() - started < 5000) Sleep(10);
    ASSERT_EQ(service.OpenConnections(), 0);
    EXPECT_EQ(service.PostedAccepts(), posted) << "the objects of the crowd wait without handles";
  }
}

TEST_F(ServiceOverSockets, RouterAnswersAndClosesAndOnlyTheChosenAddressListens) {
  script_.frontEnds = {{"127.0.0.1", 0}, {"127.0.0.1", 7005}};
  ScriptedService service(script_, [](const std::string&) {});
  ASSERT_TRUE(service.Start());
  SOCKET router = Connect(service.RouterPort());
  ASSERT_NE(router, INVALID_SOCKET);
  clients_.push_back(router);
  const std::string reply = Receive(router, 1000);
  EXPECT_EQ(reply, RouterReplyPacket({{"127.0.0.1", service.FrontEndPort()}, {"127.0.0.1", 7005}}, script_.routerValue))
      << "the whole list, then a close";
  EXPECT_EQ(Connect(service.RouterPort(), "127.0.0.2"), INVALID_SOCKET) << "127.0.0.1 only, by default";

  ScriptedService elsewhere(script_, [](const std::string&) {});
  ServicePorts ports;
  ports.address = "127.0.0.2";
  ASSERT_TRUE(elsewhere.Start(ports));
  SOCKET there = Connect(elsewhere.RouterPort(), "127.0.0.2");
  EXPECT_NE(there, INVALID_SOCKET);
  if (there != INVALID_SOCKET) clients_.push_back(there);
  ScriptedService nowhere(script_, [](const std::string&) {});
  ports.address = "localhost";
  EXPECT_FALSE(nowhere.Start(ports)) << "a dotted address only";
}

TEST_F(ServiceOverSockets, AConnectionThatHoldsTooMuchIsReadAgainOnceItsRepliesAreOut) {
  TransportSettings tight;
  tight.mostHeldBytes = 64;  // a few replies or requests already hold the connection
  tight.throttle.freeFailures = tight.throttle.accountLockAfter = 1000;  // refused logins pile up unslowed
  script_.givenAcks.clear();
  // Each refused login costs a check of the unknown-name hash: at full strength 400 of them take
  // longer than the test may on a small machine, and the case is about the bytes held.
  StoreSettings cheap;
  cheap.passwords.argon2MemoryKib = 64;
  cheap.passwords.argon2Passes = 1;
  ScoreService service(
      script_, [](const std::string&) {}, cheap, tight);
  ASSERT_TRUE(service.Book().AddAccount("p", "pw"));
  ASSERT_TRUE(service.Start());
  SOCKET s = Connect(service.FrontEndPort());
  ASSERT_NE(s, INVALID_SOCKET);
  clients_.push_back(s);
  // Refused logins are answered at once, uploads only after their commits: both kinds pile up.
  std::string requests, expected;
  for (int i = 0; i < 400; ++i) {
    requests += LoginRequest(1, 31, "nobody", "pw");
    expected += AckPacket(kLoginPacket, 2);
  }
  requests += LoginRequest(1, 31, "p", "pw");
  expected += AckPacket(kLoginPacket, 1);
  for (int i = 0; i < 60; ++i) {
    requests += UploadRequest(31, i, "p");
    expected += AckPacket(kUploadPacket, 1);
  }
  ASSERT_TRUE(SendAll(s, requests));
  EXPECT_EQ(Receive(s, expected.size()), expected);
  EXPECT_EQ(service.Book().Records().size(), 60u);
}
