// The game uploads as soon as the login window has closed, from its first call on, while the
// worker may still be finishing with the front-end connection: each exchange must get its own
// reply.
#include <gtest/gtest.h>
#include <winsock2.h>
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "game_library.h"
#include "game_process.h"
#include "scripted_service.h"
#include "test_files.h"

using namespace testing_support;

namespace {

const int kFirstGame = 4301;
const int kRuns = 6;
const int kUploadsPerRun = 6;

std::string LogOf(int game) { return WithoutCr(ReadFile(BesideExe("zqGameScore_" + std::to_string(game) + ".log"))); }

// The "game": asks for the login before the window opens, then uploads as soon as zqGameScoreInit
// returns, until kUploadsPerRun uploads were answered 1. Exits with that count, or below 0 when
// an upload was answered 0 or the login did not come through.
int RaceUploadsAgainstTheLogin(int game) {
  GameLibrary lib;
  if (!lib.Loaded()) return -2000;
  lib.request(0);
  if (lib.init(game) != 0) return -2001;
  int acked = 0, zero = 0;
  const DWORD start = GetTickCount();
  // -1: no front-end connected yet; the loop asks again at once to meet the worker head on.
  for (int score = 0; acked < kUploadsPerRun && GetTickCount() - start < 5000; ++score) {
    switch (lib.upload(score)) {
      case 1:
        ++acked;
        break;
      case 0:
        ++zero;
        break;
    }
  }
  // The login may still be on its way when the uploads are done: wait for its last line, which
  // the worker writes after it has told the window (the process ending would cut it off).
  const DWORD loginStart = GetTickCount();
  while (LogOf(game).find("Login successfully\n") == std::string::npos && GetTickCount() - loginStart < 3000)
    Sleep(10);  // nothing but the log tells when the worker's exchange has ended
  return zero ? -100 - zero : acked;
}

}  // namespace

TEST(SharedConnection, UploadsRightAfterTheWindowClosedGetTheirOwnReplies) {
  score_service::ServiceScript script;
  // The first entry refuses: the window stays open while the worker tries the second, logs in
  // there (asked for before the window opened) and the login's status closes the window.
  script.frontEnds = {{"127.0.0.1", score_service::ClosedLoopbackPort()}, {"127.0.0.1", 0}};
  script.givenAcks[scorelink::kLoginPacket] = std::deque<uint8_t>(kRuns, 1);
  script.givenAcks[scorelink::kUploadPacket] = std::deque<uint8_t>(kRuns * kUploadsPerRun, 1);
  score_service::ScriptedService service(script, [](const std::string&) {});
  ASSERT_TRUE(service.Start({0, 0, -1}));
  ScopedFile ini(
      BesideExe("zqGameScore.ini"),
      "+RouterIP=127.0.0.1\n+RouterPort=" + std::to_string(service.RouterPort()) + "\n+GetDefaultIniFromInternet=0\n");
  for (int run = 0; run < kRuns; ++run) {
    const int game = kFirstGame + run;
    ScopedFile log(BesideExe("zqGameScore_" + std::to_string(game) + ".log"));
    int acked = RunSelf("--race-uploads=" + std::to_string(game));
    EXPECT_EQ(acked, kUploadsPerRun) << "run " << run << ": every upload sent was answered 1";
    int stored = 0;
    for (const score_service::ScoreRecord& record : service.Book().Records()) stored += record.game == game;
    EXPECT_EQ(stored, acked) << "run " << run << ": an upload the service stored returned 1";
    std::string text = WithoutCr(ReadFile(log.path));
    // The game's uploads may write their lines between these two.
    EXPECT_NE(text.find("OnRegisterUserResult:\n    Register user successfully!\n"), std::string::npos)
        << "run " << run << ": the login got its reply\n"
        << text;
    EXPECT_NE(text.find("Login successfully\n"), std::string::npos) << "run " << run << "\n" << text;
    EXPECT_EQ(text.find("type error"), std::string::npos) << "run " << run << ": a reply went astray\n" << text;
  }
}

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], "--race-uploads=", 15) == 0) return RaceUploadsAgainstTheLogin(std::atoi(argv[i] + 15));
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
