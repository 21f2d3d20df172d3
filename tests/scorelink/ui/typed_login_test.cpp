// A player at the window of scorelink.dll, as a game loads it, against the local score service.
#include <gtest/gtest.h>
#include <winsock2.h>
#include <windows.h>

#include <string>
#include <thread>
#include <vector>

#include "login_player.h"
#include "score_service.h"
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
  void WriteIni(int game) {
    ini_.reset(new ScopedFile(BesideExe("zqGameScore.ini"),
                              "+RouterIP=127.0.0.1\r\n+RouterPort=" + std::to_string(service.RouterPort()) +
                                  "\r\n+GetDefaultIniFromInternet=0\r\n"));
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
  score_service::ScoreService service{score_service::ServiceScript(), [](const std::string&) {}};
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

TEST_F(TypedLogin, PlayNowLeavesTheSessionAndUploadsAreRefused) {
  WriteIni(kGame + 1);
  int result = InitWhilePlaying(kGame + 1, [&](LoginPlayer& p) { p.Click(kElementImage4); });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(lib_.upload(250), -1);
  EXPECT_TRUE(service.Book().Records().empty());
}

}  // namespace
