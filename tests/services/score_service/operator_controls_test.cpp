// What an operator relies on: a restart with the same --account keeps a password that was set
// since (only --reset-password replaces it), --exit-after-uploads keeps exactly that many
// scores, and the command line refuses a service that listens beyond loopback without saying
// where players reach it.
#include <gtest/gtest.h>
#include <winsock2.h>

#include <string>
#include <vector>

#include "password_hash.h"
#include "protocol/server_codec.h"
#include "score_service.h"
#include "service_main.h"
#include "service_options.h"
#include "service_sockets.h"

using namespace score_service;
using namespace scorelink;
using namespace testing_support;

namespace {

StoreSettings QuickAccounts() {
  StoreSettings store;
  store.passwords = {8, 1};  // the cheapest Argon2id
  store.hashThreads = -1;
  return store;
}

ServiceOptions Accounts(const std::vector<std::string>& args) {
  ServiceOptions options;
  std::string error;
  EXPECT_TRUE(ParseOptions(args, &options, &error)) << error;
  return options;
}

}  // namespace

TEST(OperatorControls, AnAccountOptionKeepsAStoredPasswordAndOnlyAResetReplacesIt) {
  ScoreBook book(QuickAccounts());
  ASSERT_TRUE(SetUpAccounts(Accounts({"--account", "alice:first"}), book));
  // The same service started again with another password on its command line.
  ASSERT_TRUE(SetUpAccounts(Accounts({"--account", "alice:second"}), book));
  EXPECT_EQ(book.Login("alice", "first", 1), kAckOk) << "the stored password is kept";
  book.Logout(1);
  EXPECT_EQ(book.Login("alice", "second", 2), kAckRefused);
  ASSERT_TRUE(SetUpAccounts(Accounts({"--reset-password", "alice:second"}), book));
  EXPECT_EQ(book.Login("alice", "second", 3), kAckOk) << "the reset replaced it";
  ASSERT_TRUE(SetUpAccounts(Accounts({"--reset-password", "bob:pw"}), book));
  EXPECT_TRUE(book.HasAccount("bob")) << "a reset makes an absent account";
}

TEST(OperatorControls, AnUploadLimitKeepsExactlyThatManyScores) {
  WSADATA wsa;
  WSAStartup(MAKEWORD(2, 2), &wsa);
  {
    ScoreService service(
        ServiceConfig(), [](const std::string&) {}, QuickAccounts());
    ASSERT_TRUE(service.Book().AddAccount("alice", "pw"));
    service.Book().LimitUploads(2);
    ASSERT_TRUE(service.Start({-1, 0, -1}));
    SOCKET s = Connect(service.FrontEndPort());
    std::string requests = LoginRequest(1, 31, "alice", "pw");
    for (int i = 0; i < 4; ++i) requests += UploadRequest(31, i, "alice");
    ASSERT_TRUE(SendAll(s, requests));
    EXPECT_EQ(Receive(s, 30), AckPacket(kLoginPacket, 1) + AckPacket(kUploadPacket, 1) + AckPacket(kUploadPacket, 1) +
                                  AckPacket(kUploadPacket, 3) + AckPacket(kUploadPacket, 3));
    EXPECT_EQ(service.Book().Records().size(), 2u);
    closesocket(s);
  }
  WSACleanup();
}

TEST(OperatorControls, ListeningBeyondLoopbackNeedsThePublicAddress) {
  ServiceOptions options;
  std::string error;
  EXPECT_FALSE(ParseOptions({"--address", "0.0.0.0"}, &options, &error));
  EXPECT_NE(error.find("--public-address"), std::string::npos) << error;
  ServiceOptions told;
  ASSERT_TRUE(ParseOptions({"--address", "0.0.0.0", "--public-address", "192.0.2.7"}, &told, &error)) << error;
  EXPECT_EQ(told.ports.publicAddress, "192.0.2.7");
  ServiceOptions loopback;
  ASSERT_TRUE(ParseOptions({"--address", "0.0.0.0", "--public-address", "127.0.0.1"}, &loopback, &error))
      << "loopback when told so";
}

// Guessing names: a login for a name without an account derives a key as a wrong password does,
// so the two take the same time and the answer does not tell which names are accounts.
TEST(OperatorControls, AnUnknownNameCostsWhatAWrongPasswordCosts) {
  ScoreBook book(QuickAccounts());
  ASSERT_TRUE(book.AddAccount("alice", "pw"));
  for (const char* name : {"alice", "nobody"}) {
    const unsigned long before = PasswordChecks();
    EXPECT_EQ(book.Login(name, "wrong", 1), kAckRefused) << name;
    EXPECT_EQ(PasswordChecks() - before, 1u) << name;
  }
}
