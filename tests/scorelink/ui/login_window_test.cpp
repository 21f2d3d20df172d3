// The login window as a player meets it: the real dialog under the run's display, its native
// page typed into and clicked from another thread, a scripted worker in place of the service.
#include <gtest/gtest.h>
#include <ole2.h>
#include <windows.h>

#include <cstdlib>
#include <algorithm>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "session/login_requests.h"
#include "session/session_state.h"
#include "config/settings.h"
#include "config/paths_log.h"
#include "fake_worker.h"
#include "input_check_cases.h"
#include "login_player.h"
#include "scoped_setting.h"
#include "test_files.h"
#include "ui/info_new.h"
#include "ui/native_page_layout.h"

using namespace scorelink;
using namespace testing_support;

namespace {

class LoginWindowTest : public ::testing::Test {
 protected:
  ScopedSetting<unsigned> pageLoadBound_{&Settings::pageLoadBoundMs, 300u};

  void SetUp() override {
    OleInitialize(nullptr);
    GetModuleFolder();
    OpenLogFile("zqGameScore_ui.log");
    for (HANDLE event : Session().requestEvents) ResetEvent(event);
    SetServiceEnabled(true);
  }
  void TearDown() override {
    FakeWorker::Release();
    FakeWorker::Finish();
  }

  // Shows `window` modally on this thread while `play` runs on a player's thread. Whatever the
  // player leaves open is closed, so a failed step cannot hang the run. Without `play` nobody
  // touches the window and it has to close by itself.
  INT_PTR Run(CInfoNew& window, std::vector<int> script, const std::function<void(LoginPlayer&)>& play = nullptr) {
    FakeWorker::Script() = std::move(script);
    window.SetSession(&WindowRequests());
    window.SetWorkerRoutine(FakeWorker::Routine);
    HANDLE ended = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread player([&] {
      LoginPlayer p;
      if (!play) {
        if (WaitForSingleObject(ended, 5000) == WAIT_OBJECT_0) return;
        ADD_FAILURE() << "the window did not close by itself";
        p.Find(100);
      } else if (p.Find()) {
        play(p);
      } else {
        ADD_FAILURE() << "the login window with its native page did not show up";
      }
      if (!p.WaitClosed(5000)) ADD_FAILURE() << "the window was left open";
      while (p.WarningShown()) p.TakeWarning(100);
      if (HWND left = FindOwnWindow(kLoginTitle)) PostMessageW(left, WM_CLOSE, 0, 0);
    });
    INT_PTR result = window.DoModal();
    SetEvent(ended);
    player.join();
    CloseHandle(ended);
    return result;
  }

  static bool Signalled(RequestEvent which, DWORD timeoutMs = 0) {
    return WaitForSingleObject(Session().requestEvents[which], timeoutMs) == WAIT_OBJECT_0;
  }

  CInfoNew window_;
};

// What a text looks like in the font that draws it: the font the mapper really chose (face and
// charset), and the characters that font has no glyph for (they show as empty boxes).
struct DrawnText {
  std::wstring face;
  int charset = -1;
  std::wstring missing;
};

DrawnText Drawn(HWND window, HFONT font, const std::wstring& text) {
  DrawnText drawn;
  HDC dc = GetWindowDC(window);
  HGDIOBJ old = SelectObject(dc, font ? font : GetStockObject(SYSTEM_FONT));
  wchar_t face[LF_FACESIZE] = {0};
  GetTextFaceW(dc, LF_FACESIZE, face);
  drawn.face = face;
  drawn.charset = GetTextCharset(dc);
  std::vector<WORD> glyphs(text.size());
  if (GetGlyphIndicesW(dc, text.c_str(), static_cast<int>(text.size()), glyphs.data(), GGI_MARK_NONEXISTING_GLYPHS) ==
      GDI_ERROR)
    drawn.missing = text;
  for (size_t i = 0; i < text.size() && drawn.missing != text; ++i)
    if (glyphs[i] == 0xFFFF) drawn.missing += text[i];
  SelectObject(dc, old);
  ReleaseDC(window, dc);
  return drawn;
}

HFONT FontOf(HWND control) { return reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)); }

std::wstring TextOf(HWND window) {
  wchar_t text[256] = {0};
  GetWindowTextW(window, text, 256);
  return text;
}

// A child of `parent` of the class with exactly this text.
HWND ChildWithText(HWND parent, const wchar_t* windowClass, const std::wstring& text) {
  for (HWND child = FindWindowExW(parent, nullptr, windowClass, nullptr); child;
       child = FindWindowExW(parent, child, windowClass, nullptr))
    if (TextOf(child) == text) return child;
  return nullptr;
}

// The caption is drawn with the system's caption font, not with the window's own.
struct CaptionFont {
  HFONT font;
  CaptionFont() {
    NONCLIENTMETRICSW metrics = {};
    metrics.cbSize = sizeof metrics;
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    font = CreateFontIndirectW(&metrics.lfCaptionFont);
  }
  ~CaptionFont() { DeleteObject(font); }
};

TEST_F(LoginWindowTest, LoginChecksInOrderThenHandsTheFieldsToTheWorker) {
  INT_PTR result = Run(window_, {kWaitForRelease}, [&](LoginPlayer& p) {
    p.ShowLoginPanel();
    const int fields[] = {kElementUserName, kElementUserPwd};
    CheckLoginForm(
        {[&](int f, const std::wstring& text) { p.Type(fields[f], text); }, [&] { p.Click(kElementButtonLogin); }}, p);
    p.Close();
  });
  EXPECT_EQ(result, IDCANCEL);
}

TEST_F(LoginWindowTest, RegistrationChecksInOrderThenHandsTheFieldsToTheWorker) {
  INT_PTR result = Run(window_, {kWaitForRelease}, [&](LoginPlayer& p) {
    p.ShowRegistrationPanel();
    const int fields[] = {kElementRegName, kElementRegPwd, kElementCRegPwd, kElementRegEmail};
    CheckRegistrationForm(
        {[&](int f, const std::wstring& text) { p.Type(fields[f], text); }, [&] { p.Click(kElementButtonReg); }}, p);
    p.Close();
  });
  EXPECT_EQ(result, IDCANCEL);
}

TEST_F(LoginWindowTest, PanelsStartEmptyAndOnlyTheShownPanelIsRead) {
  INT_PTR result = Run(window_, {kWaitForRelease}, [&](LoginPlayer& p) {
    EXPECT_EQ(p.Element(kElementUserName), nullptr) << "the picture panel shows first";
    p.ShowLoginPanel();
    p.Type(kElementUserName, L"player");
    p.Type(kElementUserPwd, L"secret");
    p.Click(kElementButtonReset);
    EXPECT_TRUE(WaitUntil([&] { return p.Text(kElementUserName).empty(); }));
    EXPECT_FALSE(p.WarningShown()) << "reset shows no message";

    p.Type(kElementUserName, L"player");
    p.ShowRegistrationPanel();
    p.ShowLoginPanel();
    p.Type(kElementUserPwd, L"secret");
    p.Click(kElementButtonLogin);
    EXPECT_EQ(p.TakeWarning(), L"登录帐号不能为空，请您重新输入...") << "the login form comes back empty";

    // The registration panel has no login fields: a login click there reads them as empty.
    p.ShowRegistrationPanel();
    p.Type(kElementRegName, L"player");
    p.Click(kElementButtonReg);
    EXPECT_EQ(p.TakeWarning(), L"密码不能为空，请重新输入！");
    p.Close();
  });
  EXPECT_EQ(result, IDCANCEL);
}

TEST_F(LoginWindowTest, PlayNowCancelsAndSwitchesTheServiceOff) {
  INT_PTR result = Run(window_, {kWaitForRelease}, [&](LoginPlayer& p) { p.Click(kElementImage4); });
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_FALSE(ServiceEnabled());
  EXPECT_FALSE(Signalled(kLoginEvent));
}

TEST_F(LoginWindowTest, StatusOneEndsWithOkAndOtherQuietStatusesKeepItOpen) {
  bool sawWindow = false;
  INT_PTR result = Run(window_, {0, 2, 3, 8, -5, kPause, 1, kWaitForRelease}, [&](LoginPlayer& p) {
    sawWindow = true;
    p.WaitClosed(5000);
  });
  EXPECT_TRUE(sawWindow);
  EXPECT_EQ(result, IDOK);
}

TEST_F(LoginWindowTest, NetworkFailureStatusesLogAndClose) {
  for (int status : {4, 5, 7}) {
    SCOPED_TRACE(status);
    OpenLogFile("zqGameScore_ui.log");
    CInfoNew window;
    INT_PTR result = Run(window, {status, kWaitForRelease});
    EXPECT_EQ(result, IDCANCEL);
    std::wstring log = FromGbk(ReadFile(BesideExe("zqGameScore_ui.log")).c_str());
    EXPECT_EQ(log.rfind(L"网络错误! dwError: ", 0), 0u) << ToGbk(log);
    EXPECT_EQ(log.back(), L'!') << "the line carries no line feed of its own";
  }
}

// A failed entry of the router's list while others remain: the window stays open, says that it
// tries the next server, and the line goes once a front-end answers; no entry left closes it.
TEST_F(LoginWindowTest, AFailedFrontEndKeepsTheWindowOpenWhileTheNextIsTried) {
  struct Case {
    const char* what;
    std::vector<int> after;  // statuses once the player has seen the line
    INT_PTR result;
    int networkLines;
  } cases[] = {
      {"the next entry connects", {0, kWaitForFinish}, IDCANCEL, 2},
      {"no entry is left", {6, 7, kWaitForRelease}, IDCANCEL, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OpenLogFile("zqGameScore_ui.log");
    std::vector<int> script = {6, 6, kWaitForRelease};
    script.insert(script.end(), c.after.begin(), c.after.end());
    CInfoNew window;
    FakeWorker::Rearm();
    bool connected = std::find(c.after.begin(), c.after.end(), 0) != c.after.end();
    INT_PTR result = Run(window, script, [&](LoginPlayer& p) {
      HWND line = nullptr;
      EXPECT_TRUE(WaitUntil([&] {
        line = GetDlgItem(p.Dialog(), CInfoNew::kStatusLineId);
        return line && IsWindowVisible(line);
      }));
      wchar_t text[128] = {0};
      GetWindowTextW(line, text, 128);
      EXPECT_STREQ(text, L"无法连接到服务器，正在尝试下一个服务器，请稍候...");
      EXPECT_TRUE(IsWindow(p.Dialog())) << "still open after two failed entries";
      FakeWorker::Release();
      if (connected) {
        EXPECT_TRUE(WaitUntil([&] { return !IsWindowVisible(line); })) << "gone once a front-end answers";
        EXPECT_TRUE(IsWindow(p.Dialog()));
        p.Close();
        FakeWorker::Finish();
      } else {
        EXPECT_TRUE(p.WaitClosed(5000)) << "status 7 closes it";
      }
    });
    EXPECT_EQ(result, c.result);
    std::wstring log = FromGbk(ReadFile(BesideExe("zqGameScore_ui.log")).c_str());
    int lines = 0;
    for (size_t at = 0; (at = log.find(L"网络错误! dwError: ", at)) != std::wstring::npos; ++at) ++lines;
    EXPECT_EQ(lines, c.networkLines) << ToGbk(log);
  }
}

TEST_F(LoginWindowTest, WindowClosesAtTheNextTickOnceTheWorkerHasEnded) {
  struct Case {
    const char* what;
    std::vector<int> script;
  } cases[] = {{"worker ends at once (no configuration)", {}},
               {"registration succeeded, then the worker ends", {0, 3}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CInfoNew window;
    // Nobody touches the window: the run fails unless it closes by itself.
    INT_PTR result = Run(window, c.script);
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(FindOwnWindow(kLoginTitle), nullptr) << "the window is gone when the run returns";
    EXPECT_NE(FakeWorker::EndedAt(), 0u) << "closed once the worker had ended";
  }
}

TEST_F(LoginWindowTest, ASecondShowingStartsNoWorkerAndStaysOpen) {
  EXPECT_EQ(Run(window_, {}), IDCANCEL);
  HANDLE firstWorker = window_.WorkerThread();
  ASSERT_NE(firstWorker, nullptr);
  INT_PTR result = Run(window_, {}, [&](LoginPlayer& p) {
    // Several periods of timer 0 pass without the window closing itself.
    WaitForSingleObject(GetCurrentThread(), 4 * CurrentSettings().closeTimerPeriodMs);
    EXPECT_TRUE(IsWindow(p.Dialog()));
    p.Close();
  });
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_EQ(FakeWorker::Runs(), 1);
  EXPECT_EQ(window_.WorkerThread(), firstWorker);
}

TEST_F(LoginWindowTest, ABrowserThatCannotShowThePageGivesWayToTheNativePageAtOnce) {
  // The browser control here has no HTML engine: its navigation error, not the bound, decides.
  // The player finds the native page within its own wait (5 s), long before the bound.
  ScopedSetting<unsigned> bound(&Settings::pageLoadBoundMs, 60000u);
  bool found = false;
  INT_PTR result = Run(window_, {kWaitForRelease}, [&](LoginPlayer& p) {
    found = true;
    // The native page's window is made (and found by the player) just before the switch is noted.
    EXPECT_TRUE(WaitUntil([&] { return window_.ShowsNativePage(); }, 1000));
    p.Close();
  });
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_TRUE(found);
}

TEST_F(LoginWindowTest, TitleStylesPageSizedClientCentredAndCaptionDrag) {
  INT_PTR result = Run(window_, {kWaitForRelease}, [&](LoginPlayer& p) {
    wchar_t title[64] = {0};
    GetWindowTextW(p.Dialog(), title, 64);
    EXPECT_STREQ(title, L"==游 戏 登 陆＝＝");
    LONG style = GetWindowLongW(p.Dialog(), GWL_STYLE);
    EXPECT_EQ(style & (WS_POPUP | WS_CAPTION | WS_SYSMENU), WS_POPUP | WS_CAPTION | WS_SYSMENU);
    EXPECT_EQ(style & WS_THICKFRAME, 0);
    // The client area is the page's, whatever the dialog font makes of the template's units,
    // and the page fills it.
    RECT client, page, frame;
    GetClientRect(p.Dialog(), &client);
    GetClientRect(p.Page(), &page);
    EXPECT_EQ(client.right, 770);
    EXPECT_EQ(client.bottom, 511);
    EXPECT_EQ(page.right, 770);
    EXPECT_EQ(page.bottom, 511);
    GetWindowRect(p.Dialog(), &frame);
    MONITORINFO monitor = {};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(p.Dialog(), MONITOR_DEFAULTTOPRIMARY), &monitor);
    const RECT& work = monitor.rcWork;
    EXPECT_LE(std::abs((frame.left - work.left) - (work.right - frame.right)), 1) << "centred across";
    EXPECT_LE(std::abs((frame.top - work.top) - (work.bottom - frame.bottom)), 1) << "centred down";

    LPARAM middle = MAKELPARAM((frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2);
    EXPECT_EQ(SendMessageW(p.Dialog(), WM_NCHITTEST, 0, middle), HTCAPTION) << "the body drags the window";
    int closeX = frame.right - GetSystemMetrics(SM_CXFIXEDFRAME) - GetSystemMetrics(SM_CXSIZE) / 2;
    int closeY = frame.top + GetSystemMetrics(SM_CYFIXEDFRAME) + GetSystemMetrics(SM_CYSIZE) / 2;
    EXPECT_EQ(SendMessageW(p.Dialog(), WM_NCHITTEST, 0, MAKELPARAM(closeX, closeY)), HTCLOSE)
        << "the close box still closes";
    PostMessageW(p.Dialog(), WM_SYSCOMMAND, SC_CLOSE, 0);
  });
  EXPECT_EQ(result, IDCANCEL) << "the close box cancels";
}

TEST_F(LoginWindowTest, EveryChineseCharacterHasAGlyphInTheFontThatDrawsIt) {
  struct Seen {
    const char* what;
    std::wstring text;
    DrawnText drawn;
  };
  std::vector<Seen> seen;
  bool captionButtonsDrawn = false;
  INT_PTR result = Run(window_, {kWaitForRelease}, [&](LoginPlayer& p) {
    CaptionFont caption;
    seen.push_back({"title", TextOf(p.Dialog()), Drawn(p.Dialog(), caption.font, TextOf(p.Dialog()))});
    p.ShowLoginPanel();
    HWND label = ChildWithText(p.Page(), L"STATIC", L"用户名:");
    ASSERT_NE(label, nullptr) << "no label 用户名: on the login panel";
    seen.push_back({"label", TextOf(label), Drawn(label, FontOf(label), TextOf(label))});

    p.Click(kElementButtonLogin);  // empty name: the warning box
    HWND box = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (box = FindOwnWindow(kWarningCaption)) && IsWindowVisible(box); }));
    HWND text = GetDlgItem(box, 0xFFFF);
    HWND ok = GetDlgItem(box, IDOK);
    seen.push_back({"box caption", TextOf(box), Drawn(box, caption.font, TextOf(box))});
    seen.push_back({"box text", TextOf(text), Drawn(text, FontOf(text), TextOf(text))});
    seen.push_back({"box button", TextOf(ok), Drawn(ok, FontOf(ok), TextOf(ok))});
    p.TakeWarning();

    // The caption buttons are glyphs of Marlett; without it the close box shows a letter.
    HFONT marlett = CreateFontW(-13, 0, 0, 0, FW_NORMAL, 0, 0, 0, SYMBOL_CHARSET, 0, 0, 0, 0, L"Marlett");
    captionButtonsDrawn = Drawn(p.Dialog(), marlett, L"").face == L"Marlett";
    DeleteObject(marlett);
    p.Close();
  });
  EXPECT_EQ(result, IDCANCEL);
  ASSERT_EQ(seen.size(), 5u);
  const std::wstring expected[] = {L"==游 戏 登 陆＝＝", L"用户名:", L"警告", L"登录帐号不能为空，请您重新输入...",
                                   L"确定"};
  for (size_t i = 0; i < seen.size(); ++i) {
    const Seen& s = seen[i];
    SCOPED_TRACE(std::string(s.what) + " in " + ToGbk(s.drawn.face));
    EXPECT_EQ(s.text, expected[i]);
    EXPECT_EQ(s.drawn.missing, L"") << "characters drawn as empty boxes";
    EXPECT_EQ(s.drawn.charset, GB2312_CHARSET);
  }
  EXPECT_TRUE(captionButtonsDrawn) << "no Marlett for the caption buttons";
}

}  // namespace
