// Replies that carry no acknowledgement, for each of the three exchanges: what each one logs,
// tells the player and returns.
#include <functional>
#include <string>

#include "protocol/exchanges.h"
#include "protocol/service_requests.h"
#include "protocol_fixture.h"

using namespace scorelink;
using namespace testing_support;

namespace {

struct Exchange {
  const char* name;
  size_t requestLength;
  unsigned char type;
  unsigned char otherType;
  const char* sentLog;      // written once the request is out
  const char* requestName;  // in the library's own line about a missing reply
  std::function<bool(ServiceConnection&)> run;
  const char* noReplyLog;
  const char* wrongTypeLog;  // the other type, 108 or 109
  const char* tooShortLog;   // length 5
  const wchar_t* noReplyBox;
  const wchar_t* badReplyBox;
};

const Exchange kExchanges[] = {
    {"login", 20, kLoginPacket, kUploadPacket, "RegisterUser: alice\n", "login",
     [](ServiceConnection& c) { return RegisterUser(c, 0x01020304, 42); }, "RegisterUser : wait for packet error\n",
     "RegisterUser : packet type error: 109\n", "RegisterUser : packet too short: 5\n", nullptr, nullptr},
    {"registration", kRegistrationLength, kRegistrationPacket, kLoginPacket, "", "registration",
     [](ServiceConnection& c) { return UserReg(c, 0x0A0B0C0D, 5); }, "UserReg:wait for UserReg Recv Packet error\n",
     "UserReg:wait for UserReg Recv Packet type error:108\n", "UserReg:wait for UserReg Recv Packet too short:5\n",
     L"注册超时...请稍候再试！", L"数据错误...请稍候再试！"},
    {"upload", 19, kUploadPacket, kLoginPacket, "Upload GameScore: 77, GameID : 3, User name: bobby\n", "score upload",
     [](ServiceConnection& c) { return UploadGameScore(c, 3, 77, "bobby"); },
     "Upload GameScore : wait for packet error\n", "UploadGameScore : packet type error: 108\n",
     "UploadGameScore : packet too short: 5\n", nullptr, nullptr},
};

class ExchangeTest : public ProtocolTest {
 protected:
  void SetUp() override {
    ProtocolTest::SetUp();
    ScoreSessionState& session = Session();
    session.loginName = "alice";
    session.loginPassword = "";
    session.regName = "newbie";
    session.regPassword = "secret";
    session.regEmail = "n@example.org";
    session.registered = session.loggedIn = false;
  }
  void TearDown() override {
    Session().SetAccountName("");
    ProtocolTest::TearDown();
  }
};

}  // namespace

TEST_F(ExchangeTest, RepliesWithoutAnAcknowledgementFailEachExchange) {
  for (const Exchange& e : kExchanges) {
    struct Case {
      const char* what;
      std::string reply;
      const char* log;
      const wchar_t* box;
    } cases[] = {
        {"silence", "", e.noReplyLog, e.noReplyBox},
        {"another exchange's reply", AckReply(e.otherType, 1), e.wrongTypeLog, e.badReplyBox},
        {"type byte only", U32LE(5) + std::string(1, static_cast<char>(e.type)), e.tooShortLog, e.badReplyBox},
    };
    for (const Case& c : cases) {
      ResetLog();
      Notices().clear();
      Session().SetAccountName("before");
      TestPeer peer;
      peer.Receive(e.requestLength).Send(c.reply).Hold();
      ServiceConnection connection;
      Connect(peer, connection);
      EXPECT_FALSE(e.run(connection)) << e.name << ": " << c.what;
      EXPECT_TRUE(peer.WaitScriptDone());
      std::string expected = std::string(e.sentLog) + c.log;
      // Beside the exchange's own line, the library says which server did not answer.
      if (c.reply.empty())
        expected += "Front-end reply from 127.0.0.1:" + std::to_string(peer.Port()) + " to the " + e.requestName +
                    " failed after _ ms: no reply within 400 ms\n";
      EXPECT_EQ(MaskStepTimes(Log()), expected) << e.name << ": " << c.what;
      if (c.box) {
        ASSERT_EQ(Notices().size(), 1u) << e.name << ": " << c.what;
        EXPECT_EQ(Notices()[0].text, c.box);
        EXPECT_EQ(Notices()[0].title, L"提示");
        EXPECT_EQ(Notices()[0].type, static_cast<unsigned>(MB_OK));
      } else {
        EXPECT_TRUE(Notices().empty()) << e.name << ": " << c.what;
      }
      EXPECT_STREQ(Session().accountName, "before") << e.name << ": " << c.what;
      EXPECT_FALSE(Session().loggedIn);
    }
  }
}
