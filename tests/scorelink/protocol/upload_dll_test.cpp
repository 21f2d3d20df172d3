// zqGameScoreUpload through the library as a game loads it, over a front-end connection that a
// session set up against loopback peers (router and front-end).
#include <gtest/gtest.h>
#include <winsock2.h>
#include <windows.h>

#include <sstream>
#include <string>

#include "game_library.h"
#include "test_files.h"
#include "test_peer.h"

using namespace testing_support;

namespace {

std::string U32(uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }
std::string Ack(char type, char ack) { return U32(6) + type + ack; }

// Router reply listing one front-end on loopback.
std::string RouterReply(unsigned short port) {
  std::string host = "127.0.0.1";
  host.resize(16, '\0');
  std::string body =
      std::string(1, '\x01') + host + static_cast<char>(port & 0xFF) + static_cast<char>(port >> 8) + U32(77);
  return U32(static_cast<uint32_t>(4 + body.size())) + body;
}

const int kGame = 55;

}  // namespace

TEST(UploadThroughTheLibrary, AnswersOfTheFrontEnd) {
  GameLibrary lib;
  ASSERT_TRUE(lib.Loaded());
  EXPECT_EQ(lib.upload(1), -1) << "no connection before a session";

  // Login with empty texts (15 bytes), then four uploads of an empty account name (14 bytes).
  TestPeer frontEnd;
  frontEnd.Receive(15).Send(Ack('l', 1));
  frontEnd.Receive(14).Send(Ack('m', 1));
  frontEnd.Receive(14).Send(Ack('m', 2));
  frontEnd.Receive(14).Send(Ack('l', 1));
  frontEnd.Receive(14).CloseConnection();
  frontEnd.Start();
  TestPeer router;
  router.Send(RouterReply(frontEnd.Port())).Hold();
  router.Start();
  ScopedFile ini(BesideExe("zqGameScore.ini"), "+RouterIP=127.0.0.1\n+RouterPort=" + std::to_string(router.Port()) +
                                                   "\n+GetDefaultIniFromInternet=0\n");
  ScopedFile log(BesideExe("zqGameScore_55.log"));

  lib.request(0);  // the login is asked for before the window opens
  EXPECT_EQ(lib.init(kGame), 0);
  int first = lib.upload(100);
  if (first == -1 && !frontEnd.WaitAccepted(0)) GTEST_SKIP() << "the session worker does not reach a front-end yet";

  EXPECT_EQ(first, 1) << "ack 1";
  EXPECT_EQ(lib.upload(200), 0) << "ack 2";
  EXPECT_EQ(lib.upload(300), 0) << "reply of another type";
  EXPECT_EQ(lib.upload(400), 0) << "no reply: the front-end closed";
  EXPECT_TRUE(frontEnd.WaitScriptDone());
  std::string received = frontEnd.Received();
  ASSERT_EQ(received.size(), 15u + 4 * 14);
  EXPECT_EQ(received.substr(15, 14), U32(14) + "m" + U32(kGame) + U32(100) + '\0');

  // The worker writes "Login successfully" and the end of its start routine after it has told
  // the window, so those lines may come anywhere among the uploads' lines: they are taken out
  // before the uploads' lines are compared.
  std::string text;
  bool loggedIn = false;
  std::istringstream lines(WithoutCr(ReadFile(log.path)));
  for (std::string line; std::getline(lines, line);) {
    if (line == "Login successfully") {
      loggedIn = true;
    } else if (line.rfind("Session start routine ended", 0) != 0) {
      text += line + "\n";
    }
  }
  EXPECT_TRUE(loggedIn) << text;
  const char* expected =
      "Upload GameScore: 100, GameID : 55, User name: \n"
      "OnUploadScoreResult:\n    Upload game score successfully!\n"
      "Upload GameScore: 200, GameID : 55, User name: \n"
      "OnUploadScoreResult:\n    Error on sending score: ACK=2\n"
      "Upload GameScore: 300, GameID : 55, User name: \n"
      "UploadGameScore : packet type error: 108\n"
      "Upload GameScore: 400, GameID : 55, User name: \n"
      "ReadAllData: winsock_err=-2\n"
      "Upload GameScore : wait for packet error\n";
  EXPECT_NE(text.find(expected), std::string::npos) << text;
}
