// The score upload exchange: request bytes, acknowledgements and their log lines, and its cost;
// and the game's upload over the session's connection.
// The static core's exports, called directly (the DLL's session is out of a test's reach).
#define SCORELINK_BUILDING
#include <scorelink.h>

#include <algorithm>
#include <string>
#include <vector>

#include "session/session_state.h"
#include "protocol/exchanges.h"
#include "protocol/service_requests.h"
#include "protocol_fixture.h"
#include "returns_within.h"

using namespace scorelink;
using namespace testing_support;

namespace {
class UploadTest : public ProtocolTest {};
const char kHeader[] = "Upload GameScore: 77, GameID : 3, User name: bobby\n";
}  // namespace

TEST_F(UploadTest, Acknowledgements) {
  struct Case {
    std::string reply;
    bool result;
    const char* log;
  } cases[] = {
      {AckReply(kUploadPacket, 1), true, "OnUploadScoreResult:\n    Upload game score successfully!\n"},
      {AckReply(kUploadPacket, 2), false, "OnUploadScoreResult:\n    Error on sending score: ACK=2\n"},
      {AckReply(kUploadPacket, 0), false, "OnUploadScoreResult:\n    Error on sending score: ACK=0\n"},
  };
  for (const Case& c : cases) {
    ResetLog();
    TestPeer peer;
    peer.Receive(19).Send(c.reply).Hold();
    ServiceConnection connection;
    Connect(peer, connection);
    EXPECT_EQ(UploadGameScore(connection, 3, 77, "bobby"), c.result) << c.log;
    ASSERT_TRUE(peer.WaitScriptDone());
    EXPECT_EQ(peer.Received(), UploadRequest(3, 77, "bobby"));
    EXPECT_EQ(Log(), std::string(kHeader) + c.log);
  }
  EXPECT_TRUE(Notices().empty()) << "an upload never shows a box";
}

TEST_F(UploadTest, PeerCloseEndsTheWaitAtOnce) {
  TestPeer peer;
  peer.Receive(19).CloseConnection();
  ServiceConnection connection;
  Connect(peer, connection);
  ScopedSetting<unsigned> deadline(&Settings::replyDeadlineMs, 60000u);
  bool accepted = true;
  EXPECT_TRUE(ReturnsWithin(3000, [&] { accepted = UploadGameScore(connection, 3, 77, "bobby"); }))
      << "not at the deadline";
  EXPECT_FALSE(accepted);
  EXPECT_EQ(MaskStepTimes(Log()), std::string(kHeader) +
                                      "ReadAllData: winsock_err=-2\nUpload GameScore : wait for packet error\n"
                                      "Front-end reply from 127.0.0.1:" +
                                      std::to_string(peer.Port()) +
                                      " to the score upload failed after _ ms: the server closed the connection\n");
}

TEST_F(UploadTest, OverlongAccountNameIsRefusedBeforeSending) {
  TestPeer peer;
  peer.Hold();
  ServiceConnection connection;
  Connect(peer, connection);
  EXPECT_FALSE(UploadGameScore(connection, 3, 1, std::string(256, 'a').c_str()));
  EXPECT_EQ(Log(), "Upload GameScore: account name longer than 255 bytes, not sent\n");
  EXPECT_EQ(peer.Received(), "");
}

// The reply is taken as soon as it is whole: no exchange waits out a step. With a step of 30 s,
// nine exchanges that each waited one out would not end within the test's wait. (What an
// exchange costs is measured by the upload benchmark.)
TEST_F(UploadTest, AnExchangeWaitsOutNoStep) {
  ScopedSetting<unsigned> step(&Settings::replyStepMs, 30000u);
  ScopedSetting<unsigned> deadline(&Settings::replyDeadlineMs, 60000u);
  const int kRounds = 9;
  TestPeer peer;
  for (int i = 0; i < kRounds; ++i) peer.Receive(19).Send(AckReply(kUploadPacket, 1));
  peer.Hold();
  ServiceConnection connection;
  Connect(peer, connection);
  int accepted = 0;
  EXPECT_TRUE(ReturnsWithin(5000, [&] {
    for (int i = 0; i < kRounds; ++i) accepted += UploadGameScore(connection, 3, i, "bobby") ? 1 : 0;
  }));
  EXPECT_EQ(accepted, kRounds);
}

// The worker connects the session's connection to the router first and then to a front-end, while
// the game's thread may already upload: until the worker has made a front-end ready, an upload
// returns -1 at once and sends nothing into the connection.
TEST_F(UploadTest, TheSessionsConnectionTakesUploadsOnlyOnceTheWorkerMadeItReady) {
  TestPeer peer;
  peer.Receive(19).Send(AckReply(kUploadPacket, 1)).Hold();
  auto* connection = new ServiceConnection();
  Connect(peer, *connection);
  ScoreSessionState& session = Session();
  session.ReplaceFrontEnd(connection);
  session.gameId = 3;
  session.SetAccountName("bobby");

  {
    ScopedSetting<unsigned> deadline(&Settings::replyDeadlineMs, 60000u);
    int result = 0;
    EXPECT_TRUE(ReturnsWithin(3000, [&] { result = zqGameScoreUpload(77); })) << "at once";
    EXPECT_EQ(result, -1) << "connected, not yet ready";
  }
  EXPECT_EQ(Log(), "");

  connection->MarkReadyForRequests();
  EXPECT_EQ(zqGameScoreUpload(77), 1);
  ASSERT_TRUE(peer.WaitScriptDone());
  EXPECT_EQ(peer.Received(), UploadRequest(3, 77, "bobby")) << "only the upload made once ready went out";

  session.ReplaceFrontEnd(nullptr);
  session.gameId = 0;
  session.SetAccountName("");
  EXPECT_EQ(zqGameScoreUpload(77), -1) << "no connection";
}
