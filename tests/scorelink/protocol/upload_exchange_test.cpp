// The score upload exchange: request bytes, acknowledgements and their log lines, and its cost;
// and the game's upload over the session's connection.
// The static core's exports, called directly (the DLL's session is out of a test's reach).
#define SCORELINK_BUILDING
#include <scorelink.h>

#include <algorithm>
#include <string>
#include <vector>

#include "api/session_state.h"
#include "protocol/exchanges.h"
#include "protocol/service_requests.h"
#include "protocol_fixture.h"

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
  ULONGLONG start = GetTickCount64();
  EXPECT_FALSE(UploadGameScore(connection, 3, 77, "bobby"));
  EXPECT_LT(GetTickCount64() - start, kDeadlineMs / 2);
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

// The reply is taken as soon as it is whole: no exchange on loopback waits out a step.
TEST_F(UploadTest, AnExchangeCostsFarLessThanAWaitStep) {
  // The real 100 ms step and 60 s deadline.
  ScopedSetting<unsigned> step(&Settings::replyStepMs, Settings().replyStepMs);
  ScopedSetting<unsigned> deadline(&Settings::replyDeadlineMs, Settings().replyDeadlineMs);
  const int kRounds = 9;
  TestPeer peer;
  for (int i = 0; i < kRounds; ++i) peer.Receive(19).Send(AckReply(kUploadPacket, 1));
  peer.Hold();
  ServiceConnection connection;
  Connect(peer, connection);
  std::vector<ULONGLONG> took;
  for (int i = 0; i < kRounds; ++i) {
    LARGE_INTEGER start, end, frequency;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    EXPECT_TRUE(UploadGameScore(connection, 3, i, "bobby"));
    QueryPerformanceCounter(&end);
    took.push_back((end.QuadPart - start.QuadPart) * 1000 / frequency.QuadPart);
  }
  std::sort(took.begin(), took.end());
  EXPECT_LT(took[kRounds / 2], 50u) << "median in ms";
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

  ULONGLONG start = GetTickCount64();
  EXPECT_EQ(zqGameScoreUpload(77), -1) << "connected, not yet ready";
  EXPECT_LT(GetTickCount64() - start, kDeadlineMs / 2);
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
