// Uploads over the session's connection once it is lost: made again from the router's list in
// order, the session's login repeated, one log line per reconnect, a backoff after a failure, an
// upload whose acknowledgement never came not sent again, and every wait inside one reply wait.
#include "session/score_upload.h"

#include <string>
#include <thread>

#include "protocol/service_requests.h"
#include "protocol_fixture.h"
#include "returns_within.h"
#include "score_service.h"

using namespace scorelink;
using namespace testing_support;

namespace {

const int kGame = 12;
const char kName[] = "alice", kPassword[] = "s3cr3t-pw";
const size_t kLoginLength = 15 + 5 + 9;
const size_t kUploadLength = 14 + 5;
const uint32_t kRouterValue = 0x01020304;

class ScoreUploadTest : public ProtocolTest {
 protected:
  void SetUp() override {
    ProtocolTest::SetUp();
    ScoreSessionState& s = Session();
    s.ForgetKept();
    s.gameId = kGame;
    s.SetAccountName(kName);
    SetServiceEnabled(true);
  }
  void TearDown() override {
    Session().ReplaceFrontEnd(nullptr);
    Session().ForgetKept();
    Session().SetAccountName("");
    ProtocolTest::TearDown();
  }

  // The session's connection, made ready by "the worker" on `first`, with the router's list kept.
  ServiceConnection& Establish(TestPeer& first, const RouterList& list) {
    auto* connection = new ServiceConnection();
    Session().ReplaceFrontEnd(connection);
    Connect(first, *connection);
    connection->MarkReadyForRequests();
    Session().KeepFrontEndList(list);
    return *connection;
  }
  static RouterList ListOf(std::initializer_list<unsigned short> ports) {
    RouterList list;
    list.routerValue = kRouterValue;
    for (unsigned short port : ports) list.entries.push_back({"127.0.0.1", port});
    return list;
  }
  // The front-end closes the connection without a word.
  static void Closes(TestPeer& peer) { peer.CloseConnection(); }
};

std::string Upload(int score) { return UploadRequest(kGame, score, kName); }

}  // namespace

TEST_F(ScoreUploadTest, ALostConnectionIsMadeAgainInOrderWithTheSessionsLogin) {
  TestPeer gone, next;
  Closes(gone);
  next.Receive(kLoginLength).Send(AckReply(kLoginPacket, 1)).Receive(kUploadLength).Send(AckReply(kUploadPacket, 1));
  next.Receive(kUploadLength).Hold();
  next.Start();
  Establish(gone, ListOf({gone.Port(), next.Port()}));
  Session().KeepLogin(kName, kPassword);
  ASSERT_TRUE(gone.WaitScriptDone());

  EXPECT_EQ(UploadScore(300), 1);
  EXPECT_EQ(next.Received(), LoginRequest(kRouterValue, kGame, kName, kPassword) + Upload(300));
  const std::string log = MaskStepTimes(Log());
  EXPECT_NE(log.find("Reconnect to front-end 127.0.0.1:" + std::to_string(next.Port()) +
                     " (entry 2 of 2) after _ ms: logged in again as alice\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("Reconnect to"), log.rfind("Reconnect to")) << "one line per reconnect";
  EXPECT_EQ(log.find(kPassword), std::string::npos) << "the password never reaches the log";
  EXPECT_TRUE(Notices().empty()) << "the login of a reconnect shows no box";

  EXPECT_EQ(UploadScore(301), 0) << "the next one goes over the new connection (its reply never comes)";
  ASSERT_TRUE(next.WaitScriptDone());
  EXPECT_EQ(next.Received().substr(kLoginLength + kUploadLength), Upload(301));
}

TEST_F(ScoreUploadTest, AFailedReconnectWaitsOutTheBackoff) {
  ScopedSetting<unsigned> backoff(&Settings::reconnectBackoffMs, 60000u);
  TestPeer gone, refusing;
  Closes(gone);
  refusing.Receive(kLoginLength).Send(AckReply(kLoginPacket, 2)).Hold();
  refusing.Start();
  Establish(gone, ListOf({refusing.Port()}));
  Session().KeepLogin(kName, kPassword);
  ASSERT_TRUE(gone.WaitScriptDone());

  EXPECT_EQ(UploadScore(1), 0);
  EXPECT_NE(MaskStepTimes(Log()).find("(entry 1 of 1) failed after _ ms: the login was refused (ACK=2)\n"),
            std::string::npos)
      << Log();
  ResetLog();
  EXPECT_EQ(UploadScore(2), 0) << "within the backoff";
  EXPECT_NE(Log().find("Upload not sent: the connection to the front-end is lost and the next reconnect is due in "),
            std::string::npos)
      << Log();
  EXPECT_EQ(Log().find("Reconnect"), std::string::npos) << "nothing tried";

  Session().nextReconnect = 0;  // the backoff has passed
  ResetLog();
  EXPECT_EQ(UploadScore(3), 0);
  EXPECT_NE(MaskStepTimes(Log()).find("Reconnect failed after _ ms: none of the 1 front-end server(s) listed could be "
                                      "connected (refused, nothing listens on that port (Winsock error 10061))\n"),
            std::string::npos)
      << Log();
  EXPECT_EQ(refusing.Received(), LoginRequest(kRouterValue, kGame, kName, kPassword)) << "no upload went out";
}

// The service may have stored an upload whose acknowledgement never came: it is not sent again.
// A session that never logged in connects again without a login.
TEST_F(ScoreUploadTest, AnUploadWithoutAcknowledgementIsNotSentAgain) {
  TestPeer dropping, next;
  dropping.Receive(kUploadLength).CloseConnection();
  next.Receive(kUploadLength).Send(AckReply(kUploadPacket, 1)).Hold();
  next.Start();
  Establish(dropping, ListOf({next.Port()}));

  EXPECT_EQ(UploadScore(5), 0);
  ASSERT_TRUE(dropping.WaitScriptDone());
  EXPECT_EQ(dropping.Received(), Upload(5));
  EXPECT_EQ(UploadScore(6), 1);
  ASSERT_TRUE(next.WaitScriptDone());
  EXPECT_EQ(next.Received(), Upload(6)) << "only the new score, and no login";
  EXPECT_NE(Log().find("(entry 1 of 1) after "), std::string::npos) << Log();
  EXPECT_NE(Log().find(" ms: connected; the session had not logged in\n"), std::string::npos) << Log();
}

// The wait for the connection's turn behind another exchange counts against the upload's one
// reply wait: the reply wait gets only what is left of it.
TEST_F(ScoreUploadTest, TheTurnAndTheReplyShareOneReplyWait) {
  ScopedSetting<unsigned> deadline(&Settings::replyDeadlineMs, 1000u);
  TestPeer silent;
  silent.Receive(kUploadLength).Hold();
  ServiceConnection& connection = Establish(silent, ListOf({silent.Port()}));
  HANDLE taken = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  std::thread holder([&] {
    connection.TakeTurn(0);
    SetEvent(taken);
    WaitForSingleObject(release, 5000);
    connection.GiveBackTurn();
  });
  ASSERT_EQ(WaitForSingleObject(taken, 5000), WAIT_OBJECT_0);
  int result = -2;
  HANDLE returned = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  std::thread game([&] {
    result = UploadScore(8);
    SetEvent(returned);
  });
  // The upload waits for its turn while the other exchange goes on for most of the reply wait.
  EXPECT_EQ(WaitForSingleObject(returned, 700), WAIT_TIMEOUT);
  SetEvent(release);
  holder.join();
  game.join();
  EXPECT_EQ(result, 0);
  const std::string log = Log();
  const std::string mark = "to the score upload failed after ";
  const size_t at = log.find(mark);
  ASSERT_NE(at, std::string::npos) << log;
  const size_t within = log.find("no reply within ", at);
  ASSERT_NE(within, std::string::npos) << log;
  EXPECT_LT(std::stoul(log.substr(within + 16)), 500u) << "what was left of 1000 ms after 700 ms\n" << log;
  CloseHandle(taken);
  CloseHandle(release);
  CloseHandle(returned);
}

TEST_F(ScoreUploadTest, NoSessionConnectionSendsNothing) {
  EXPECT_EQ(UploadScore(1), -1) << "no connection";
  TestPeer peer;
  peer.Hold();
  auto* connection = new ServiceConnection();
  Session().ReplaceFrontEnd(connection);
  Connect(peer, *connection);
  EXPECT_EQ(UploadScore(1), -1) << "the worker has not made it ready";
  connection->MarkReadyForRequests();
  SetServiceEnabled(false);
  EXPECT_EQ(UploadScore(1), -1) << "switched off";
  SetServiceEnabled(true);
  EXPECT_EQ(Log(), "");
}
