// The login exchange: request bytes, acknowledgement table, boxes and the account name.
#include <string>

#include "protocol/exchanges.h"
#include "protocol/service_requests.h"
#include "protocol_fixture.h"

using namespace scorelink;
using namespace testing_support;

namespace {

class LoginTest : public ProtocolTest {
 protected:
  void SetUp() override {
    ProtocolTest::SetUp();
    Session().loginName = "alice";
    Session().loginPassword = "";
    Session().SetAccountName("before");
  }
  void TearDown() override {
    Session().SetAccountName("");
    ProtocolTest::TearDown();
  }
  // One login against a peer that answers with `reply` once the 20-byte request is in.
  bool LoginAnswered(const std::string& reply) {
    TestPeer peer;
    peer.Receive(20).Send(reply).Hold();
    ServiceConnection connection;
    Connect(peer, connection);
    bool result = RegisterUser(connection, 0x01020304, 42);
    EXPECT_TRUE(peer.WaitScriptDone());
    received_ = peer.Received();
    return result;
  }
  std::string received_;
};

const char kLoginRequest[] =
    "\x14\0\0\0"
    "l"
    "\x04\x03\x02\x01"
    "\x2A\0\0\0"
    "alice\0"
    "\0";

}  // namespace

TEST_F(LoginTest, AcknowledgementTable) {
  struct Case {
    int ack;
    bool result;
    const char* log;  // after the common first lines
    const wchar_t* box;
    const char* accountName;
  } cases[] = {
      {1, true, "    Register user successfully!\n", nullptr, "alice"},
      {2, false, "    Username or password error!\n", L"用户名称或用户口令不正确，请重新输入...", "alice"},
      {6, false, "\tUsername already logged!\n", L"该用户已经登录，请您使用其他帐号登录...", "alice"},
      {3, false, "\tUnexpected error!\n", L"未知错误，无法登录！", "alice"},
      {7, false, "    Error on registering: ACK=7\n", nullptr, "before"},
      {0, false, "    Error on registering: ACK=0\n", nullptr, "before"},
      {255, false, "    Error on registering: ACK=255\n", nullptr, "before"},
  };
  for (const Case& c : cases) {
    ResetLog();
    Notices().clear();
    Session().SetAccountName("before");
    EXPECT_EQ(LoginAnswered(AckReply(kLoginPacket, static_cast<unsigned char>(c.ack))), c.result) << c.ack;
    EXPECT_EQ(received_, std::string(kLoginRequest, 20)) << c.ack;
    EXPECT_EQ(Log(), std::string("RegisterUser: alice\nOnRegisterUserResult:\n") + c.log) << c.ack;
    if (c.box) {
      ASSERT_EQ(Notices().size(), 1u) << c.ack;
      EXPECT_EQ(Notices()[0].text, c.box);
      EXPECT_EQ(Notices()[0].title, L"错误");
      EXPECT_EQ(Notices()[0].type, static_cast<unsigned>(MB_ICONSTOP));
    } else {
      EXPECT_TRUE(Notices().empty()) << c.ack;
    }
    EXPECT_STREQ(Session().accountName, c.accountName) << c.ack;
  }
}

TEST_F(LoginTest, RefusedLoginNameIsCarriedByTheNextUpload) {
  TestPeer peer;
  peer.Receive(20).Send(AckReply(kLoginPacket, 2)).Receive(19).Send(AckReply(kUploadPacket, 1)).Hold();
  ServiceConnection connection;
  Connect(peer, connection);
  EXPECT_FALSE(RegisterUser(connection, 0x01020304, 42));
  EXPECT_TRUE(UploadGameScore(connection, 42, 900, Session().accountName));
  ASSERT_TRUE(peer.WaitScriptDone());
  EXPECT_EQ(peer.Received().substr(20 + 13), std::string("alice\0", 6));
}

TEST_F(LoginTest, ReplyOfAnotherTypeIsConsumedAndFails) {
  TestPeer peer;
  peer.Receive(20).Send(AckReply(kUploadPacket, 1) + AckReply(kLoginPacket, 1)).Hold();
  ServiceConnection connection;
  Connect(peer, connection);
  EXPECT_FALSE(RegisterUser(connection, 0x01020304, 42));
  EXPECT_EQ(Log(), "RegisterUser: alice\nRegisterUser : packet type error: 109\n");
  EXPECT_STREQ(Session().accountName, "before");
  EXPECT_EQ(connection.ReceiveBuffer().Size(), 6) << "only the wrong reply was taken";
  EXPECT_TRUE(Notices().empty());
}

TEST_F(LoginTest, OverlongTextsAreRefusedBeforeAnythingIsSent) {
  TestPeer peer;
  peer.Hold();
  ServiceConnection connection;
  Connect(peer, connection);
  ASSERT_TRUE(peer.WaitAccepted());
  Session().loginPassword = std::string(256, 'p');
  EXPECT_FALSE(RegisterUser(connection, 1, 42));
  Session().loginPassword = "";
  Session().loginName = std::string(256, 'n');
  EXPECT_FALSE(RegisterUser(connection, 1, 42));
  EXPECT_EQ(Log(),
            "RegisterUser: account name or password longer than 255 bytes, not sent\n"
            "RegisterUser: account name or password longer than 255 bytes, not sent\n");
  EXPECT_EQ(connection.SendQueue().Size(), 0);
  EXPECT_EQ(peer.Received(), "");
}
