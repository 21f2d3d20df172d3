// Whole sessions through scorelink.dll as a game loads it, against the local score service:
// configuration, download, router, front-end, login, uploads.
#include <gtest/gtest.h>
#include <winsock2.h>
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "game_library.h"
#include "scripted_service.h"
#include "test_files.h"

using namespace testing_support;
using score_service::ScoreRecord;

namespace {

std::string RouterLines(uint16_t port) { return "+RouterIP=127.0.0.1\r\n+RouterPort=" + std::to_string(port) + "\r\n"; }

// Game numbers of their own: the single-instance mark is shared by every process of the prefix.
const int kGame = 4101;

class EndToEnd : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(lib_.Loaded()); }
  // The configuration of the game beside the executable, and its log removed.
  void WriteIni(int game, const std::string& text) {
    ini_.reset(new ScopedFile(BesideExe("zqGameScore.ini"), text));
    log_.reset(new ScopedFile(BesideExe("zqGameScore_" + std::to_string(game) + ".log")));
  }
  std::string Log() { return WithoutCr(ReadFile(log_->path)); }

  GameLibrary lib_;
  std::unique_ptr<ScopedFile> ini_, log_;
};

}  // namespace

TEST_F(EndToEnd, LoginThroughTheInterfaceThenUploads) {
  score_service::ServiceScript script;
  script.givenAcks[scorelink::kLoginPacket] = {1};  // the interface logs in with empty texts
  score_service::ScriptedService service(script);
  ASSERT_TRUE(service.Start({0, 0, -1}));
  // The web server's file moves the router away from the closed port of the local file.
  score_service::ServiceConfig web;
  web.pages[kGame] = RouterLines(service.RouterPort());
  score_service::ScoreService webServer(web);
  ASSERT_TRUE(webServer.Start({-1, -1, 0}));
  WriteIni(kGame, RouterLines(score_service::ClosedLoopbackPort()) + "+URL_ADDR=http://127.0.0.1:" +
                      std::to_string(webServer.HttpPort()) + "/adsystem/score_%d.html\r\n");

  EXPECT_EQ(lib_.request(0), 1);  // asked for before the window opens; served once connected
  EXPECT_EQ(lib_.init(kGame), 0);
  EXPECT_EQ(lib_.upload(100), 1);
  EXPECT_EQ(lib_.upload(-7), 1);
  EXPECT_EQ(service.Book().Records(), (std::vector<ScoreRecord>{{kGame, "", 100}, {kGame, "", -7}}));
  EXPECT_FALSE(FileExists(BesideExe("downloadfile.ini")));
  // The worker writes "Login successfully" after it has told the window, so the game's first
  // upload line may come between the two.
  std::string text = Log();
  const size_t registered = text.find("RegisterUser: \nOnRegisterUserResult:\n    Register user successfully!\n");
  ASSERT_NE(registered, std::string::npos) << text;
  EXPECT_NE(text.find("\nLogin successfully\n", registered), std::string::npos) << text;
  EXPECT_EQ(lib_.init(kGame), 0) << "initialised: nothing more happens";
}

TEST_F(EndToEnd, RouterUnreachableEndsTheSessionWithoutAConnection) {
  WriteIni(kGame + 1, RouterLines(score_service::ClosedLoopbackPort()) + "+GetDefaultIniFromInternet=0\r\n");
  EXPECT_EQ(lib_.init(kGame + 1), 0);
  EXPECT_EQ(lib_.upload(100), -1);
}

TEST_F(EndToEnd, ConfigurationWithoutTheRouterGivesFour) {
  WriteIni(kGame + 2, "+RouterIP=127.0.0.1\r\n+GetDefaultIniFromInternet=0\r\n");
  EXPECT_EQ(lib_.init(kGame + 2), 4);
  EXPECT_EQ(lib_.upload(100), -1);
}
