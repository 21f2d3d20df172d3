// Replies that carry no acknowledgement, for each of the three exchanges: what each one logs,
// which box it hands back for the player and what it returns.
#include <functional>
#include <string>

#include "protocol/exchanges.h"
#include "protocol/service_requests.h"
#include "protocol_fixture.h"

using namespace scorelink;
using namespace testing_support;

namespace {

// What an exchange returned, the same for the three.
struct Outcome {
  bool accepted;
  Notice notice;
};
Outcome Of(const Acknowledgement& ack) { return {ack.Accepted(), ack.notice}; }

struct Exchange {
  const char* name;
  size_t requestLength;
  unsigned char type;
  unsigned char otherType;
  const char* sentLog;      // written once the request is out
  const char* requestName;  // in the library's own line about a missing reply
  std::function<Outcome(ServiceConnection&)> run;
  const char* noReplyLog;
  const char* wrongTypeLog;  // the other type, 108 or 109
  const char* tooShortLog;   // length 5
  const wchar_t* noReplyBox;
  const wchar_t* badReplyBox;
};

const Exchange kExchanges[] = {
    {"login", 20, kLoginPacket, kUploadPacket, "RegisterUser: alice\n", "login",
     [](ServiceConnection& c) { return Of(RegisterUser(c, 0x01020304, 42, "alice", "")); },
     "RegisterUser : wait for packet error\n", "RegisterUser : packet type error: 109\n",
     "RegisterUser : packet too short: 5\n", nullptr, nullptr},
    {"registration", kRegistrationLength, kRegistrationPacket, kLoginPacket, "", "registration",
     [](ServiceConnection& c) { return Of(UserReg(c, 0x0A0B0C0D, 5, "newbie", "secret", "n@example.org")); },
     "UserReg:wait for UserReg Recv Packet error\n", "UserReg:wait for UserReg Recv Packet type error:108\n",
     "UserReg:wait for UserReg Recv Packet too short:5\n", L"注册超时...请稍候再试！", L"数据错误...请稍候再试！"},
    {"upload", 19, kUploadPacket, kLoginPacket, "Upload GameScore: 77, GameID : 3, User name: bobby\n", "score upload",
     [](ServiceConnection& c) {
       return Outcome{UploadGameScore(c, 3, 77, "bobby"), {}};
     },
     "Upload GameScore : wait for packet error\n", "UploadGameScore : packet type error: 108\n",
     "UploadGameScore : packet too short: 5\n", nullptr, nullptr},
};

class ExchangeTest : public ProtocolTest {};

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
      TestPeer peer;
      peer.Receive(e.requestLength).Send(c.reply).Hold();
      ServiceConnection connection;
      Connect(peer, connection);
      Outcome outcome = e.run(connection);
      EXPECT_FALSE(outcome.accepted) << e.name << ": " << c.what;
      EXPECT_TRUE(peer.WaitScriptDone());
      std::string expected = std::string(e.sentLog) + c.log;
      // Beside the exchange's own line, the library says which server did not answer.
      if (c.reply.empty())
        expected += "Front-end reply from 127.0.0.1:" + std::to_string(peer.Port()) + " to the " + e.requestName +
                    " failed after _ ms: no reply within 400 ms\n";
      EXPECT_EQ(MaskStepTimes(Log()), expected) << e.name << ": " << c.what;
      if (c.box) {
        ASSERT_NE(outcome.notice.text, nullptr) << e.name << ": " << c.what;
        EXPECT_EQ(FromGbk(outcome.notice.text), c.box);
        EXPECT_EQ(FromGbk(outcome.notice.title), L"提示");
        EXPECT_EQ(outcome.notice.type, static_cast<unsigned>(MB_OK));
      } else {
        EXPECT_EQ(outcome.notice.text, nullptr) << e.name << ": " << c.what;
      }
    }
  }
}
