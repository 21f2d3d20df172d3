// The login exchange: request bytes, acknowledgement table and the box each outcome calls for.
#include <string>

#include "protocol/exchanges.h"
#include "protocol/service_requests.h"
#include "protocol_fixture.h"

using namespace scorelink;
using namespace testing_support;

namespace {

// Runs the login exchange over a real connection to a scripted peer and checks what went out, what
// came back and what was logged. The helper plays one login and keeps the bytes the peer received,
// because peer and connection are gone when it returns. The table then goes through the
// acknowledgement codes, and the other cases cover a reply of the wrong type and texts too long to
// send.
class LoginTest : public ProtocolTest {
 protected:
  // One login against a peer that answers with `reply` once the 20-byte request is in.
  Acknowledgement LoginAnswered(const std::string& reply) {
    TestPeer peer;
    // The request is 4 length bytes, 1 type byte, 4 for the router value, 4 for the game, "alice"
    // with its NUL (6) and the empty password's NUL (1), 20 in all. A wrong count here would leave
    // the peer waiting or answering too early.
    peer.Receive(20).Send(reply).Hold();
    ServiceConnection connection;
    Connect(peer, connection);
    Acknowledgement ack = RegisterUser(connection, 0x01020304, 42, "alice", "");
    EXPECT_TRUE(peer.WaitScriptDone());
    received_ = peer.Received();
    return ack;
  }
  std::string received_;
};

// The literal is split so that a hex escape cannot swallow the characters after it. It contains
// NULs, so comparisons must pass the length 20 and not rely on a terminator.
const char kLoginRequest[] =
    "\x14\0\0\0"
    "l"
    "\x04\x03\x02\x01"
    "\x2A\0\0\0"
    "alice\0"
    "\0";

}  // namespace

TEST_F(LoginTest, AcknowledgementTable) {
  // Codes 1, 2, 3 and 6 have their own outcome. Others, here 0, 7 and 255, share one: no box, the
  // name not taken over, and the code written to the log.
  struct Case {
    int ack;
    bool accepted;
    const char* log;  // after the common first lines
    const wchar_t* box;
    bool known;  // the tried name becomes the session's account name
  } cases[] = {
      {1, true, "    Register user successfully!\n", nullptr, true},
      {2, false, "    Username or password error!\n", L"用户名称或用户口令不正确，请重新输入...", true},
      {6, false, "\tUsername already logged!\n", L"该用户已经登录，请您使用其他帐号登录...", true},
      {3, false, "\tUnexpected error!\n", L"未知错误，无法登录！", true},
      {7, false, "    Error on registering: ACK=7\n", nullptr, false},
      {0, false, "    Error on registering: ACK=0\n", nullptr, false},
      {255, false, "    Error on registering: ACK=255\n", nullptr, false},
  };
  for (const Case& c : cases) {
    ResetLog();
    // The cast keeps 255 as the single byte 0xFF, and the exchange must report it as 255 and not
    // as -1.
    Acknowledgement ack = LoginAnswered(AckReply(kLoginPacket, static_cast<unsigned char>(c.ack)));
    EXPECT_EQ(ack.Accepted(), c.accepted) << c.ack;
    EXPECT_EQ(ack.code, c.ack);
    EXPECT_EQ(ack.known, c.known) << c.ack;
    EXPECT_EQ(received_, std::string(kLoginRequest, 20)) << c.ack;
    EXPECT_EQ(Log(), std::string("RegisterUser: alice\nOnRegisterUserResult:\n") + c.log) << c.ack;
    if (c.box) {
      // The notice is read after the helper's connection has been destroyed, so its text must not
      // live in that connection.
      ASSERT_NE(ack.notice.text, nullptr) << c.ack;
      EXPECT_EQ(FromGbk(ack.notice.text), c.box);
      EXPECT_EQ(FromGbk(ack.notice.title), L"错误");
      EXPECT_EQ(ack.notice.type, static_cast<unsigned>(MB_ICONSTOP));
    } else {
      EXPECT_EQ(ack.notice.text, nullptr) << c.ack;
    }
    EXPECT_TRUE(Notices().empty()) << "the exchange shows no box itself";
  }
}

TEST_F(LoginTest, ReplyOfAnotherTypeIsConsumedAndFails) {
  TestPeer peer;
  // The second reply would be a valid success. The login must still fail on the first one and not
  // search the stream for a match.
  peer.Receive(20).Send(AckReply(kUploadPacket, 1) + AckReply(kLoginPacket, 1)).Hold();
  ServiceConnection connection;
  Connect(peer, connection);
  Acknowledgement ack = RegisterUser(connection, 0x01020304, 42, "alice", "");
  EXPECT_FALSE(ack.received);
  EXPECT_FALSE(ack.known);
  EXPECT_EQ(ack.notice.text, nullptr);
  // 109 is the type byte 'm' of the upload reply, printed as a number.
  EXPECT_EQ(Log(), "RegisterUser: alice\nRegisterUser : packet type error: 109\n");
  EXPECT_EQ(connection.ReceiveBuffer().Size(), 6) << "only the wrong reply was taken";
}

TEST_F(LoginTest, OverlongTextsAreRefusedBeforeAnythingIsSent) {
  TestPeer peer;
  peer.Hold();
  ServiceConnection connection;
  Connect(peer, connection);
  ASSERT_TRUE(peer.WaitAccepted());
  // 256 is one byte over the limit. The password and the name are tried in turn, and each attempt
  // adds its own log line.
  EXPECT_FALSE(RegisterUser(connection, 1, 42, "alice", std::string(256, 'p')).received);
  EXPECT_FALSE(RegisterUser(connection, 1, 42, std::string(256, 'n'), "").received);
  EXPECT_EQ(Log(),
            "RegisterUser: account name or password longer than 255 bytes, not sent\n"
            "RegisterUser: account name or password longer than 255 bytes, not sent\n");
  // An unsent request could sit in the queue or have reached the peer, so both places are checked.
  EXPECT_EQ(connection.SendQueue().Size(), 0);
  EXPECT_EQ(peer.Received(), "");
}
