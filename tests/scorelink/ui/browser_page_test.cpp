// The login window on the path that every Windows player sees: the page in the browser control.
// A stand-in takes the control's place; the page comes from this executable's resources, as
// the library carries it, and a player on another thread types into its fields and clicks its
// elements while a scripted worker stands in for the service. Last, the library's own window
// as a game loads it, on the page in the library's resources, against the local score service.
#include <gtest/gtest.h>
#include <winsock2.h>
#include <windows.h>
#include <ole2.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "session/login_requests.h"
#include "session/session_state.h"
#include "config/settings.h"
#include "browser_standin.h"
#include "config/paths_log.h"
#include "fake_worker.h"
#include "game_library.h"
#include "input_check_cases.h"
#include "login_player.h"
#include "score_service.h"
#include "scoped_setting.h"
#include "test_files.h"
#include "ui/browser_page_host.h"
#include "ui/info_new.h"
#include "ui/native_page_layout.h"
#include "ui/ui_resources.h"

using namespace scorelink;
using namespace testing_support;
using browser_standin::Load;
using browser_standin::Plan;
using browser_standin::Record;
using browser_standin::Registration;

namespace {

std::string Lines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += line + "\n";
  return out;
}

// The player, with the page through the stand-in and the message boxes as a person sees them.
struct Player {
  explicit Player(Registration& standin) : page(standin) {}
  Registration& page;
  HWND dialog = nullptr;
  LoginPlayer boxes;

  bool FindWindow() {
    return WaitUntil([&] { return (dialog = FindOwnWindow(kLoginTitle)) != nullptr; }, 5000);
  }
  bool WaitDocument() {
    return WaitUntil([&] { return page.Snapshot().documentComplete; }, 5000);
  }
  void Type(const wchar_t* name, const std::wstring& text) {
    EXPECT_TRUE(page.Type(name, text)) << "the page shows no input " << ToGbk(name);
  }
  // Clicks a picture button that switches the panel and waits until the panel is made anew.
  void ShowPanel(const wchar_t* button) {
    int shows = page.Snapshot().panelShows;
    page.Click(button);
    EXPECT_TRUE(WaitUntil([&] { return page.Snapshot().panelShows > shows; })) << ToGbk(button);
  }
  // Clicks and waits until the click has been handled through; for clicks that show nothing.
  template <typename Click>
  void ClickThrough(Click click) {
    int clicks = page.Snapshot().clicks;
    click();
    EXPECT_TRUE(WaitUntil([&] { return page.Snapshot().clicks > clicks; }));
  }
  void Close() {
    if (dialog && IsWindow(dialog)) PostMessageW(dialog, WM_CLOSE, 0, 0);
  }
};

class BrowserPageTest : public ::testing::Test {
 protected:
  ScopedSetting<unsigned> pageLoadBound_{&Settings::pageLoadBoundMs, 2000u};

  void SetUp() override {
    OleInitialize(nullptr);
    GetModuleFolder();
    OpenLogFile("zqGameScore_browser.log");
    for (HANDLE event : Session().requestEvents) ResetEvent(event);
    SetServiceEnabled(true);
  }
  void TearDown() override { FakeWorker::Release(); }

  // Shows `window` modally on this thread while `play` runs on a player's thread; whatever the
  // player leaves open is closed, so that a failed step cannot hang the run.
  INT_PTR Run(Registration& page, CInfoNew& window, std::vector<int> script, const std::function<void(Player&)>& play) {
    FakeWorker::Script() = std::move(script);
    window.SetSession(&WindowRequests());
    window.SetWorkerRoutine(FakeWorker::Routine);
    std::thread player([&] {
      Player p(page);
      if (p.FindWindow()) {
        play(p);
      } else {
        ADD_FAILURE() << "the login window did not show up";
      }
      if (!WaitUntil([&] { return !IsWindow(p.dialog); }, 5000)) ADD_FAILURE() << "the window was left open";
      while (p.boxes.WarningShown()) p.boxes.TakeWarning(100);
      if (HWND left = FindOwnWindow(kLoginTitle)) PostMessageW(left, WM_CLOSE, 0, 0);
    });
    INT_PTR result = window.DoModal();
    player.join();
    return result;
  }

  // Once the host is done with the control: closed, every reference and the advise cookie
  // given back, and no call into an object it had let go of.
  static void ExpectLetGo(const Record& r) {
    EXPECT_EQ(r.view, nullptr) << "the control is closed";
    EXPECT_EQ(r.cookiesTakenBack, r.cookiesGiven) << "every advise cookie is given back";
    EXPECT_EQ(r.sinksAdvised, 0);
    EXPECT_FALSE(r.clientSiteHeld) << "the control's client site is taken back";
    EXPECT_EQ(r.referencesHeld, 0) << "references on the control or its document are still held";
    EXPECT_TRUE(r.misuse.empty()) << Lines(r.misuse);
  }

  static bool Signalled(RequestEvent which, DWORD timeoutMs = 0) {
    return WaitForSingleObject(Session().requestEvents[which], timeoutMs) == WAIT_OBJECT_0;
  }

  CInfoNew window_;
};

TEST_F(BrowserPageTest, ThePageInTheModulesResourcesCompletesAndNoFallbackFollows) {
  ScopedSetting<unsigned> bound(&Settings::pageLoadBoundMs, 300u);
  struct Case {
    const char* what;
    Load load;
  } cases[] = {{"completed from the message loop", Load::Complete},
               {"completed before the navigation call returns", Load::CompleteInCall}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Plan plan;
    plan.load = c.load;
    Registration page(plan);
    CInfoNew window;
    INT_PTR result = Run(page, window, {kWaitForRelease}, [&](Player& p) {
      ASSERT_TRUE(p.WaitDocument());
      wchar_t exe[MAX_PATH] = {0};
      GetModuleFileNameW(nullptr, exe, MAX_PATH);
      Record r = page.Snapshot();
      ASSERT_EQ(r.navigations.size(), 1u);
      EXPECT_EQ(r.navigations[0], std::wstring(L"res://") + exe + L"/23/5007");
      EXPECT_EQ(r.navigations[0], ResourcePageUrl(IDR_LOGIN_PAGE));
      EXPECT_EQ(r.events, (std::vector<std::string>{"BeforeNavigate2", "NavigateComplete2", "DocumentComplete"}));
      EXPECT_EQ(r.sinksAdvised, 1);
      EXPECT_EQ(r.panel, 0) << "the page's onload shows the picture panel";
      EXPECT_FALSE(page.Has(L"UserName"));

      // In place in the window, over the whole client area.
      ASSERT_NE(r.view, nullptr);
      EXPECT_TRUE(IsChild(p.dialog, r.view));
      RECT client;
      GetClientRect(p.dialog, &client);
      EXPECT_EQ(r.viewRect.right - r.viewRect.left, client.right);
      EXPECT_EQ(r.viewRect.bottom - r.viewRect.top, client.bottom);

      // Well past the bound the browser's page is still there, and it works.
      WaitForSingleObject(GetCurrentThread(), 3 * CurrentSettings().pageLoadBoundMs);
      EXPECT_FALSE(window.ShowsNativePage());
      EXPECT_EQ(FindWindowExW(p.dialog, nullptr, kNativePageClass, nullptr), nullptr);
      EXPECT_EQ(page.Snapshot().events.size(), 3u);
      p.ShowPanel(L"Image1");
      page.Click(L"ButtonLogin");
      EXPECT_EQ(p.boxes.TakeWarning(), L"登录帐号不能为空，请您重新输入...");
      p.Close();
    });
    EXPECT_EQ(result, IDCANCEL);
    ExpectLetGo(page.Snapshot());
  }
}

TEST_F(BrowserPageTest, LoginReadsTheFormByNameChecksAndHandsItToTheWorker) {
  Registration page;
  INT_PTR result = Run(page, window_, {kWaitForRelease}, [&](Player& p) {
    ASSERT_TRUE(p.WaitDocument());
    p.ShowPanel(L"Image1");
    const wchar_t* fields[] = {L"UserName", L"UserPwd"};
    CheckLoginForm(
        {[&](int f, const std::wstring& text) { p.Type(fields[f], text); }, [&] { page.Click(L"ButtonLogin"); }},
        p.boxes);
    p.Close();
  });
  EXPECT_EQ(result, IDCANCEL);
  ExpectLetGo(page.Snapshot());
}

TEST_F(BrowserPageTest, RegistrationReadsTheFormByNameChecksAndHandsItToTheWorker) {
  Registration page;
  INT_PTR result = Run(page, window_, {kWaitForRelease}, [&](Player& p) {
    ASSERT_TRUE(p.WaitDocument());
    p.ShowPanel(L"Image2");
    const wchar_t* fields[] = {L"RegName", L"RegPwd", L"CRegPwd", L"RegEmail"};
    CheckRegistrationForm(
        {[&](int f, const std::wstring& text) { p.Type(fields[f], text); }, [&] { page.Click(L"ButtonReg"); }},
        p.boxes);
    p.Close();
  });
  EXPECT_EQ(result, IDCANCEL);
  ExpectLetGo(page.Snapshot());
}

TEST_F(BrowserPageTest, AClickCountsForTheNearestIdAndOnlyTheShownPanelIsRead) {
  Registration page;
  INT_PTR result = Run(page, window_, {kWaitForRelease}, [&](Player& p) {
    ASSERT_TRUE(p.WaitDocument());
    p.ShowPanel(L"Image1");
    p.Type(L"UserName", L"player");
    p.Type(L"UserPwd", L"secret");
    // Clicks whose nearest id has no handler: the input (inside "layer1"), the page's body and
    // the score query, which opens the account page from the page's script.
    p.ClickThrough([&] { page.Click(L"UserName"); });
    p.ClickThrough([&] { page.Click(L"CInfoNew"); });
    p.ClickThrough([&] { page.Click(L"Image3"); });
    EXPECT_EQ(page.Snapshot().accountPagesOpened, 1);
    EXPECT_FALSE(p.boxes.WarningShown());
    EXPECT_FALSE(Signalled(kLoginEvent));
    EXPECT_TRUE(IsWindow(p.dialog));

    // An element without an id inside the submit picture is a click on the picture.
    page.ClickInside(L"ButtonLogin");
    ASSERT_TRUE(Signalled(kLoginEvent, 3000));
    EXPECT_EQ(Session().loginName, "player");
    ResetEvent(Session().requestEvents[kLoginEvent]);

    // Reset brings the form back empty and shows nothing.
    p.ShowPanel(L"ButtonReset");
    EXPECT_EQ(page.Value(L"UserName"), L"");
    EXPECT_FALSE(p.boxes.WarningShown());

    // A form left and shown again starts empty; the other panel's fields read as empty.
    p.Type(L"UserName", L"player");
    p.ShowPanel(L"Image2");
    p.ShowPanel(L"Image1");
    p.Type(L"UserPwd", L"secret");
    page.Click(L"ButtonLogin");
    EXPECT_EQ(p.boxes.TakeWarning(), L"登录帐号不能为空，请您重新输入...");
    p.ShowPanel(L"Image2");
    p.Type(L"RegName", L"player");
    page.Click(L"ButtonReg");
    EXPECT_EQ(p.boxes.TakeWarning(), L"密码不能为空，请重新输入！");

    // The registration panel's reset empties its own fields and stays on that panel.
    p.Type(L"RegPwd", L"secret");
    p.ShowPanel(L"ButtonReset");
    EXPECT_EQ(page.Value(L"RegName"), L"");
    EXPECT_EQ(page.Value(L"RegPwd"), L"");
    p.Type(L"RegName", L"player");
    EXPECT_FALSE(p.boxes.WarningShown());
    EXPECT_FALSE(Signalled(kLoginEvent) || Signalled(kRegisterEvent));
    p.Close();
  });
  EXPECT_EQ(result, IDCANCEL);
  ExpectLetGo(page.Snapshot());
}

TEST_F(BrowserPageTest, PlayNowCancelsAndSwitchesTheServiceOff) {
  Registration page;
  INT_PTR result = Run(page, window_, {kWaitForRelease}, [&](Player& p) {
    ASSERT_TRUE(p.WaitDocument());
    page.Click(L"Image4");
  });
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_FALSE(ServiceEnabled());
  EXPECT_FALSE(Signalled(kLoginEvent));
  ExpectLetGo(page.Snapshot());
}

TEST_F(BrowserPageTest, ASecondShowingOfTheSameWindowShowsThePageAgain) {
  Registration page;
  // The first showing closes once its worker has ended; the second starts none and stays open.
  EXPECT_EQ(Run(page, window_, {}, [&](Player& p) { EXPECT_TRUE(WaitUntil([&] { return !IsWindow(p.dialog); })); }),
            IDCANCEL);
  INT_PTR result = Run(page, window_, {}, [&](Player& p) {
    EXPECT_TRUE(WaitUntil([&] { return page.Snapshot().events.size() == 6; })) << "the second document completes";
    p.ShowPanel(L"Image1");
    page.Click(L"ButtonLogin");
    EXPECT_EQ(p.boxes.TakeWarning(), L"登录帐号不能为空，请您重新输入...");
    p.Close();
  });
  EXPECT_EQ(result, IDCANCEL);
  Record r = page.Snapshot();
  EXPECT_EQ(r.navigations.size(), 2u);
  EXPECT_EQ(r.cookiesGiven.size(), 2u);
  EXPECT_FALSE(window_.ShowsNativePage());
  ExpectLetGo(r);
}

TEST_F(BrowserPageTest, StatusOneWhileTheDocumentLoadsEndsWithOkWithoutReadingIt) {
  Plan plan;
  plan.load = Load::Hold;
  Registration page(plan);
  INT_PTR result = Run(page, window_, {kPause, 1, kWaitForRelease},
                       [&](Player& p) { EXPECT_TRUE(WaitUntil([&] { return !IsWindow(p.dialog); }, 5000)); });
  EXPECT_EQ(result, IDOK) << "the fields are read once more, then the window ends";
  Record r = page.Snapshot();
  EXPECT_EQ(r.events, (std::vector<std::string>{"BeforeNavigate2", "NavigateComplete2"}));
  EXPECT_FALSE(window_.ShowsNativePage());
  ExpectLetGo(r);
}

TEST_F(BrowserPageTest, ADocumentThatNeverCompletesGivesWayToTheNativePageAtItsBound) {
  Plan plan;
  plan.load = Load::Hold;
  Registration page(plan);
  ScopedSetting<unsigned> bound(&Settings::pageLoadBoundMs, 300u);
  DWORD start = GetTickCount();
  DWORD shownAfter = 0;
  INT_PTR result = Run(page, window_, {kWaitForRelease}, [&](Player& p) {
    ASSERT_TRUE(p.boxes.Find());
    shownAfter = GetTickCount() - start;
    EXPECT_TRUE(window_.ShowsNativePage());
    // The control is let go of as soon as the native page stands in.
    ExpectLetGo(page.Snapshot());
    p.boxes.ShowLoginPanel();
    p.boxes.Type(kElementUserName, L"player");
    p.boxes.Type(kElementUserPwd, L"secret");
    p.boxes.Click(kElementButtonLogin);
    EXPECT_TRUE(Signalled(kLoginEvent, 3000)) << "the native page takes over the window's work";
    p.Close();
  });
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_GE(shownAfter + 20, CurrentSettings().pageLoadBoundMs);
  // The document completing now reaches nobody.
  page.CompleteDocument();
  Registration::Pump();
  Record r = page.Snapshot();
  EXPECT_EQ(r.events, (std::vector<std::string>{"BeforeNavigate2", "NavigateComplete2"}));
  ExpectLetGo(r);
}

TEST_F(BrowserPageTest, ANavigationErrorOrNoControlGivesWayToTheNativePageAtOnce) {
  struct Case {
    const char* what;
    Plan plan;
    std::vector<std::string> events;
  } cases[] = {
      {"navigation error", {false, Load::Error}, {"BeforeNavigate2", "NavigateError"}},
      {"the control cannot be created", {true, Load::Complete}, {}},
  };
  // The player finds the native page within its own wait (5 s), long before the bound.
  ScopedSetting<unsigned> bound(&Settings::pageLoadBoundMs, 60000u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Registration page(c.plan);
    CInfoNew window;
    INT_PTR result = Run(page, window, {kWaitForRelease}, [&](Player& p) {
      ASSERT_TRUE(p.boxes.Find());
      EXPECT_TRUE(window.ShowsNativePage());
      p.Close();
    });
    EXPECT_EQ(result, IDCANCEL);
    Record r = page.Snapshot();
    EXPECT_EQ(r.created, c.plan.failCreate ? 0 : 1);
    EXPECT_EQ(r.events, c.events);
    ExpectLetGo(r);
  }
}

TEST_F(BrowserPageTest, ClosingWhileTheDocumentLoadsLetsGoOfTheControl) {
  Plan plan;
  plan.load = Load::Hold;
  Registration page(plan);
  INT_PTR result = Run(page, window_, {kWaitForRelease}, [&](Player& p) {
    EXPECT_TRUE(WaitUntil([&] { return page.Snapshot().events.size() == 2; }));
    EXPECT_EQ(page.Snapshot().sinksAdvised, 1);
    p.Close();
  });
  EXPECT_EQ(result, IDCANCEL);
  ExpectLetGo(page.Snapshot());
  page.CompleteDocument();
  Registration::Pump();
  Record r = page.Snapshot();
  EXPECT_EQ(r.events, (std::vector<std::string>{"BeforeNavigate2", "NavigateComplete2"}));
  EXPECT_FALSE(r.documentComplete);
  ExpectLetGo(r);
}

TEST(BrowserPageOfTheLibrary, ThePageInTheLibrarysResourcesLogsThePlayerIn) {
  // A game number of its own: the single-instance mark is shared by every process of the prefix.
  const int game = 5121;
  GameLibrary lib;
  ASSERT_TRUE(lib.Loaded());
  score_service::ScoreService service{score_service::ServiceConfig(), [](const std::string&) {}};
  service.Book().AddAccount("player1", "secret");
  ASSERT_TRUE(service.Start({0, 0, -1}));
  ScopedFile ini(BesideExe("zqGameScore.ini"),
                 "+RouterIP=127.0.0.1\r\n+RouterPort=" + std::to_string(service.RouterPort()) +
                     "\r\n+GetDefaultIniFromInternet=0\r\n");
  ScopedFile log(BesideExe("zqGameScore_" + std::to_string(game) + ".log"));
  OleInitialize(nullptr);
  Registration page;

  std::thread player([&] {
    Player p(page);
    if (!p.FindWindow() || !p.WaitDocument()) {
      ADD_FAILURE() << "no login window with the browser's page";
    } else {
      wchar_t dll[MAX_PATH] = {0};
      GetModuleFileNameW(lib.dll, dll, MAX_PATH);
      Record r = page.Snapshot();
      EXPECT_EQ(r.navigations, (std::vector<std::wstring>{std::wstring(L"res://") + dll + L"/23/5007"}));
      p.ShowPanel(L"Image1");
      p.Type(L"UserName", L"player1");
      p.Type(L"UserPwd", L"secret");
      page.Click(L"ButtonLogin");
    }
    if (!WaitUntil([&] { return !IsWindow(p.dialog); }, 10000)) {
      ADD_FAILURE() << "the window was left open";
      p.Close();
    }
  });
  int result = lib.init(game);
  player.join();
  EXPECT_EQ(result, 0);
  EXPECT_EQ(lib.upload(250), 1);
  EXPECT_EQ(service.Book().Records(), (std::vector<score_service::ScoreRecord>{{game, "player1", 250}}));
  Record r = page.Snapshot();
  EXPECT_EQ(r.cookiesTakenBack, r.cookiesGiven);
  EXPECT_EQ(r.referencesHeld, 0);
  EXPECT_TRUE(r.misuse.empty()) << Lines(r.misuse);
}

}  // namespace
