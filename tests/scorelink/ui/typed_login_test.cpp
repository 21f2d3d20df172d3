// A player at the window of scorelink.dll, as a game loads it, against the local score service.
#include <gtest/gtest.h>
#include <winsock2.h>
#include <windows.h>

#include <string>
#include <thread>
#include <vector>

#include "login_player.h"
#include "returns_within.h"
#include "test_peer.h"
#include "protocol/service_requests.h"
#include "scripted_service.h"
#include "game_library.h"
#include "test_files.h"
#include "ui/native_page_layout.h"

using namespace testing_support;
using namespace scorelink;
using score_service::ScoreRecord;

namespace {

// Game numbers of their own: the single-instance mark is shared by every process of the prefix.
const int kGame = 5101;

class TypedLogin : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(lib_.Loaded());
    service.Book().AddAccount("player1", "secret");
    ASSERT_TRUE(service.Start({0, 0, -1}));
  }
  void WriteIni(int game) { WriteIni(game, service.RouterPort()); }
  void WriteIni(int game, uint16_t routerPort) {
    ini_.reset(new ScopedFile(
        BesideExe("zqGameScore.ini"),
        "+RouterIP=127.0.0.1\r\n+RouterPort=" + std::to_string(routerPort) + "\r\n+GetDefaultIniFromInternet=0\r\n"));
    log_.reset(new ScopedFile(BesideExe("zqGameScore_" + std::to_string(game) + ".log")));
  }

  // Runs zqGameScoreInit on this thread, the game's, while the player acts on another.
  template <typename Play>
  int InitWhilePlaying(int game, Play play) {
    std::thread player([&] {
      LoginPlayer p;
      if (p.Find()) {
        play(p);
      } else {
        ADD_FAILURE() << "no login window";
      }
      if (!p.WaitClosed(10000)) {
        ADD_FAILURE() << "the window was left open";
        p.Close();
      }
    });
    int result = lib_.init(game);
    player.join();
    return result;
  }

  GameLibrary lib_;
  score_service::ScoreService service{score_service::ServiceConfig(), [](const std::string&) {}};
  std::unique_ptr<ScopedFile> ini_, log_;
};

void TypeLogin(LoginPlayer& p, const wchar_t* name, const wchar_t* password) {
  p.Type(kElementUserName, name);
  p.Type(kElementUserPwd, password);
  p.Click(kElementButtonLogin);
}

TEST_F(TypedLogin, RefusedThenAcceptedLoginClosesTheWindowAndUploadsAreAcknowledged) {
  WriteIni(kGame);
  int result = InitWhilePlaying(kGame, [&](LoginPlayer& p) {
    p.ShowLoginPanel();
    TypeLogin(p, L"player1", L"wrong!");
    EXPECT_EQ(p.TakeMessage(L"错误", 10000), L"用户名称或用户口令不正确，请重新输入...");
    EXPECT_TRUE(IsWindow(p.Dialog())) << "a refused login leaves the window open";
    TypeLogin(p, L"player1", L"secret");
  });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(lib_.upload(250), 1);
  EXPECT_EQ(service.Book().Records(), (std::vector<ScoreRecord>{{kGame, "player1", 250}}));
  EXPECT_NE(ReadFile(log_->path).find("Login successfully\r\n"), std::string::npos) << "text-mode line ends";
}

// The router lists a front-end that refuses before the one that answers: the window stays open
// while the second is tried, and the player logs in on it.
TEST_F(TypedLogin, AFrontEndThatRefusesLeavesTheWindowToTheNextOne) {
  score_service::ServiceConfig script;
  script.frontEnds = {{"127.0.0.1", score_service::ClosedLoopbackPort()}, {"127.0.0.1", 0}};
  score_service::ScoreService failover(script, [](const std::string&) {});
  failover.Book().AddAccount("player1", "secret");
  ASSERT_TRUE(failover.Start({0, 0, -1}));
  WriteIni(kGame + 2, failover.RouterPort());
  int result = InitWhilePlaying(kGame + 2, [&](LoginPlayer& p) {
    p.ShowLoginPanel();
    TypeLogin(p, L"player1", L"secret");
  });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(lib_.upload(40), 1);
  EXPECT_EQ(lib_.upload(41), 1);
  EXPECT_EQ(failover.Book().Records(),
            (std::vector<ScoreRecord>{{kGame + 2, "player1", 40}, {kGame + 2, "player1", 41}}));
  std::string log = WithoutCr(ReadFile(log_->path));
  EXPECT_NE(log.find("(entry 1 of 2) failed"), std::string::npos) << log;
  EXPECT_NE(log.find("(entry 2 of 2) connected"), std::string::npos) << log;
  EXPECT_NE(log.find("Login successfully\n"), std::string::npos) << log;
}

// The front-end that logged the player in closes the connection (it restarted, the network
// blipped): the next upload connects again to the router's list in order, logs in again with the
// account the player typed, and is stored once.
TEST_F(TypedLogin, AnUploadAfterADropConnectsAndLogsInAgain) {
  TestPeer dropping;
  const size_t loginLength = 15 + 7 + 6;  // "player1", "secret"
  dropping.Receive(loginLength).Send(std::string("\x06\0\0\0l\x01", 6)).CloseConnection();
  dropping.Start();
  score_service::ServiceConfig script;
  script.frontEnds = {{"127.0.0.1", dropping.Port()}, {"127.0.0.1", 0}};
  score_service::ScoreService restarted(script, [](const std::string&) {});
  restarted.Book().AddAccount("player1", "secret");
  ASSERT_TRUE(restarted.Start({0, 0, -1}));
  WriteIni(kGame + 3, restarted.RouterPort());
  int result = InitWhilePlaying(kGame + 3, [&](LoginPlayer& p) {
    p.ShowLoginPanel();
    TypeLogin(p, L"player1", L"secret");
  });
  EXPECT_EQ(result, 0);
  ASSERT_TRUE(dropping.WaitScriptDone());
  EXPECT_EQ(lib_.upload(300), 1);
  EXPECT_EQ(lib_.upload(301), 1);
  EXPECT_EQ(restarted.Book().Records(),
            (std::vector<ScoreRecord>{{kGame + 3, "player1", 300}, {kGame + 3, "player1", 301}}));
  std::string log = WithoutCr(ReadFile(log_->path));
  size_t reconnect = log.find("Reconnect to front-end 127.0.0.1:");
  ASSERT_NE(reconnect, std::string::npos) << log;
  EXPECT_EQ(reconnect, log.rfind("Reconnect to")) << "one reconnect\n" << log;
  EXPECT_NE(log.find("(entry 2 of 2) after ", reconnect), std::string::npos) << log;
  EXPECT_NE(log.find(" ms: logged in again as player1\n", reconnect), std::string::npos) << log;
  size_t logins = 0;
  for (size_t at = 0; (at = log.find("RegisterUser: player1\n", at)) != std::string::npos; ++at) ++logins;
  EXPECT_EQ(logins, 2u) << "the player's login, and one more\n" << log;
  EXPECT_EQ(log.find("secret"), std::string::npos) << "the password never reaches the log";
}

// The front-end takes the login and never answers; the player closes the window. The worker gives
// the login up with its connection, so the first upload does not wait behind the login's reply
// wait (a minute): it connects again and gets its own reply.
TEST_F(TypedLogin, ClosingTheWindowOnASilentLoginLeavesNoFreeze) {
  TestPeer silent;
  const size_t loginLength = 15 + 7 + 6;
  silent.Receive(loginLength).Hold();
  silent.Start();
  score_service::ServiceScript script;
  script.frontEnds = {{"127.0.0.1", silent.Port()}, {"127.0.0.1", 0}};
  script.givenAcks[scorelink::kUploadPacket] = {1};
  score_service::ScriptedService service2(script, [](const std::string&) {});
  ASSERT_TRUE(service2.Start({0, 0, -1}));
  WriteIni(kGame + 4, service2.RouterPort());
  int result = InitWhilePlaying(kGame + 4, [&](LoginPlayer& p) {
    p.ShowLoginPanel();
    TypeLogin(p, L"player1", L"secret");
    EXPECT_TRUE(silent.WaitScriptDone()) << "the login went out";
    p.Close();
  });
  EXPECT_EQ(result, 0);
  int uploaded = -2;
  EXPECT_TRUE(ReturnsWithin(5000, [&] { uploaded = lib_.upload(9); })) << "the login's reply wait is 60 s";
  EXPECT_EQ(uploaded, 1);
  EXPECT_EQ(service2.Book().Records(), (std::vector<ScoreRecord>{{kGame + 4, "", 9}}));
  std::string log = WithoutCr(ReadFile(log_->path));
  EXPECT_NE(log.find("given up, nobody waits for it any more; the connection is closed\n"), std::string::npos) << log;
  EXPECT_NE(log.find(" ms: connected; the session had not logged in\n"), std::string::npos) << log;
}

TEST_F(TypedLogin, PlayNowLeavesTheSessionAndUploadsAreRefused) {
  WriteIni(kGame + 1);
  int result = InitWhilePlaying(kGame + 1, [&](LoginPlayer& p) { p.Click(kElementImage4); });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(lib_.upload(250), -1);
  EXPECT_TRUE(service.Book().Records().empty());
}

}  // namespace
