// The registration exchange: the fixed record, acknowledgement table and the box each outcome
// calls for.
#include <string>

#include "protocol/exchanges.h"
#include "protocol/service_requests.h"
#include "protocol_fixture.h"

using namespace scorelink;
using namespace testing_support;

namespace {

// Plays the registration exchange against a scripted peer and checks the record sent, the log and
// the box that each acknowledgement code asks for. The helper waits for the peer's script to end
// and then copies the received bytes, since peer and connection do not outlive the call. The
// exchange only describes its box in the returned acknowledgement and shows nothing itself. A last
// case checks that an over-long text is refused before a byte is queued.
class RegistrationTest : public ProtocolTest {
 protected:
  Acknowledgement RegistrationAnswered(const std::string& reply) {
    TestPeer peer;
    peer.Receive(kRegistrationLength).Send(reply).Hold();
    ServiceConnection connection;
    Connect(peer, connection);
    Acknowledgement ack = UserReg(connection, 0x0A0B0C0D, 5, "newbie", "secret", "n@example.org");
    EXPECT_TRUE(peer.WaitScriptDone());
    received_ = peer.Received();
    return ack;
  }
  std::string received_;
};

}  // namespace

TEST_F(RegistrationTest, AcknowledgementTable) {
  // Codes 1, 2, 3 and 6 have fixed meanings. An unlisted code such as 9 still asks for a box here,
  // one with a different title and type, whereas a login with an unlisted code asks for none.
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
    Acknowledgement ack = RegistrationAnswered(c.reply);
    EXPECT_EQ(ack.Accepted(), c.result) << c.log;
    // The expected record comes from the same builder the client uses, so this shows that the
    // arguments were passed on correctly, not that the layout is right.
    EXPECT_EQ(received_, RegistrationRequest(0x0A0B0C0D, 5, "newbie", "secret", "n@example.org"));
    EXPECT_EQ(Log(), c.log);
    if (c.box) {
      ASSERT_NE(ack.notice.text, nullptr) << c.log;
      EXPECT_EQ(FromGbk(ack.notice.text), c.box);
      EXPECT_EQ(FromGbk(ack.notice.title), c.title);
      // MB_OK is 0, the same as the filler in the success row, so the type says something only
      // when there is a box.
      EXPECT_EQ(ack.notice.type, c.type);
    } else {
      EXPECT_EQ(ack.notice.text, nullptr);
    }
    EXPECT_TRUE(Notices().empty()) << "the exchange shows no box itself";
  }
}

TEST_F(RegistrationTest, TextsThatDoNotFitTheirFieldsAreRefusedBeforeSending) {
  TestPeer peer;
  peer.Hold();
  ServiceConnection connection;
  Connect(peer, connection);
  ASSERT_TRUE(peer.WaitAccepted());
  // The e-mail field has 64 bytes and must keep one for a NUL, so 63 characters fit and 64 do not.
  // The name and password are valid, which leaves the e-mail as the only reason to refuse.
  Acknowledgement ack = UserReg(connection, 1, 5, "newbie", "secret", std::string(64, 'e'));
  EXPECT_FALSE(ack.received);
  EXPECT_EQ(ack.notice.text, nullptr);
  EXPECT_EQ(Log(),
            "UserReg: a text does not fit its field (name 31, password 31, e-mail 63 bytes at most), not sent\n");
  EXPECT_EQ(connection.SendQueue().Size(), 0);
  EXPECT_EQ(peer.Received(), "");
}
