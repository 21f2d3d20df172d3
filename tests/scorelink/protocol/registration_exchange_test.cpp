// The registration exchange: the fixed record, acknowledgement table, boxes and session effects.
#include <string>

#include "protocol/exchanges.h"
#include "protocol/service_requests.h"
#include "protocol_fixture.h"

using namespace scorelink;
using namespace testing_support;

namespace {

class RegistrationTest : public ProtocolTest {
 protected:
  void SetUp() override {
    ProtocolTest::SetUp();
    ScoreSessionState& session = Session();
    session.regName = "newbie";
    session.regPassword = "secret";
    session.regEmail = "n@example.org";
    session.SetAccountName("before");
    session.registered = session.loggedIn = false;
  }
  bool RegistrationAnswered(const std::string& reply) {
    TestPeer peer;
    peer.Receive(kRegistrationLength).Send(reply).Hold();
    ServiceConnection connection;
    Connect(peer, connection);
    bool result = UserReg(connection, 0x0A0B0C0D, 5);
    EXPECT_TRUE(peer.WaitScriptDone());
    received_ = peer.Received();
    return result;
  }
  std::string received_;
};

}  // namespace

TEST_F(RegistrationTest, AcknowledgementTable) {
  struct Case {
    std::string reply;
    bool result;
    const char* log;
    const wchar_t* box;
    const wchar_t* title;
    unsigned type;
  } cases[] = {
      {AckReply(kRegistrationPacket, 1), true, "UserRegResult:\n", nullptr, nullptr, 0},
      {AckReply(kRegistrationPacket, 2), false, "UserRegResult:\n", L"用户名或E-Mail已经存在，无法注册！", L"错误",
       MB_ICONSTOP},
      {AckReply(kRegistrationPacket, 6), false, "UserRegResult:\n", L"用户已经登陆！", L"错误", MB_ICONSTOP},
      {AckReply(kRegistrationPacket, 3), false, "UserRegResult:\n\tUnexpected error!\n", L"未知错误，无法注册！",
       L"错误", MB_ICONSTOP},
      {AckReply(kRegistrationPacket, 9), false, "UserRegResult:\n    Error on UserReg: ACK=9\n",
       L"注册超时...请稍候再试！", L"提示", MB_OK},
  };
  for (const Case& c : cases) {
    ResetLog();
    Notices().clear();
    Session().SetAccountName("before");
    Session().registered = Session().loggedIn = false;
    EXPECT_EQ(RegistrationAnswered(c.reply), c.result) << c.log;
    EXPECT_EQ(received_, RegistrationRequest(0x0A0B0C0D, 5, "newbie", "secret", "n@example.org"));
    EXPECT_EQ(Log(), c.log);
    if (c.box) {
      ASSERT_EQ(Notices().size(), 1u) << c.log;
      EXPECT_EQ(Notices()[0].text, c.box);
      EXPECT_EQ(Notices()[0].title, c.title);
      EXPECT_EQ(Notices()[0].type, c.type);
    } else {
      EXPECT_TRUE(Notices().empty());
    }
    EXPECT_STREQ(Session().accountName, c.result ? "newbie" : "before");
    EXPECT_EQ(Session().registered, c.result);
    EXPECT_EQ(Session().loggedIn, c.result);
  }
}

TEST_F(RegistrationTest, TextsThatDoNotFitTheirFieldsAreRefusedBeforeSending) {
  TestPeer peer;
  peer.Hold();
  ServiceConnection connection;
  Connect(peer, connection);
  ASSERT_TRUE(peer.WaitAccepted());
  Session().regEmail = std::string(64, 'e');
  EXPECT_FALSE(UserReg(connection, 1, 5));
  EXPECT_EQ(Log(),
            "UserReg: a text does not fit its field (name 31, password 31, e-mail 63 bytes at most), not sent\n");
  EXPECT_TRUE(Notices().empty());
  EXPECT_EQ(connection.SendQueue().Size(), 0);
  EXPECT_EQ(peer.Received(), "");
}
