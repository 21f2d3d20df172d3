// The exported interface, loaded as a game loads it.
#include <gtest/gtest.h>
#include <windows.h>
#include <objbase.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "game_library.h"
#include "game_process.h"
#include "login_player.h"
#include "test_files.h"

using namespace testing_support;

namespace {

// The library is loaded on the first call and then shared by the whole process, so what one test
// does to it carries over to the next. That is why the session tests each use a game identifier of
// their own. A failed load is recorded as a failure on each call but does not stop the caller.
GameLibrary& Lib() {
  static GameLibrary lib;
  if (!lib.Loaded()) ADD_FAILURE() << "scorelink.dll did not load with all exports";
  return lib;
}

// A module handle is the address where the image is mapped, so the headers can be walked in memory
// and each table offset is added to `base`. The result is sorted, which makes the comparison
// independent of the order in the export table.
std::vector<std::string> ExportedNames(HMODULE module) {
  auto base = reinterpret_cast<const BYTE*>(module);
  auto dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  auto nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
  auto exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + dir.VirtualAddress);
  auto names = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);
  std::vector<std::string> result;
  for (DWORD i = 0; i < exports->NumberOfNames; ++i)
    result.emplace_back(reinterpret_cast<const char*>(base + names[i]));
  // A function exported by ordinal alone counts in NumberOfFunctions but not in NumberOfNames, and
  // the name loop above would miss it.
  EXPECT_EQ(exports->NumberOfFunctions, exports->NumberOfNames) << "exports without a name";
  std::sort(result.begin(), result.end());
  return result;
}

// Returning TRUE keeps the enumeration going, so every window is counted; `count` carries the
// address of the caller's int.
BOOL CALLBACK CountWindow(HWND, LPARAM count) {
  ++*reinterpret_cast<int*>(count);
  return TRUE;
}

// Runs `call` on a thread of its own and tells whether it left that thread as it found it: no
// window of the thread and no COM apartment (the thread can still choose the multithreaded one).
template <typename Call>
bool LeavesTheThreadAlone(Call call) {
  bool alone = false;
  std::thread thread([&] {
    call();
    int windows = 0;
    EnumThreadWindows(GetCurrentThreadId(), CountWindow, reinterpret_cast<LPARAM>(&windows));
    // S_OK comes back only on a thread where COM was not yet initialised. An apartment left behind
    // gives S_FALSE (same model) or RPC_E_CHANGED_MODE (the other model).
    HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    // S_FALSE is a success too and has to be balanced, so the test is SUCCEEDED and not a
    // comparison with S_OK.
    if (SUCCEEDED(com)) CoUninitialize();
    EXPECT_EQ(windows, 0) << "windows left on the thread";
    EXPECT_EQ(com, S_OK) << "the thread's COM apartment was set";
    alone = windows == 0 && com == S_OK;
  });
  // The join puts the thread's write of `alone` before the read below, so the flag needs no lock.
  thread.join();
  return alone;
}

// The download is switched off and the router is on loopback, so a session started with this text
// gets past the configuration and then fails at the network without leaving the machine.
const std::string kIni = "+RouterIP=127.0.0.1\n+RouterPort=1\n+GetDefaultIniFromInternet=0\n";

}  // namespace

TEST(Exports, ExactlyTheSixFunctionsByPlainName) {
  std::vector<std::string> expected = {"zqGameScoreEnable",           "zqGameScoreGetErrorString", "zqGameScoreInit",
                                       "zqGameScoreLoginAndRegister", "zqGameScoreTick",           "zqGameScoreUpload"};
  // Fatal, because ExportedNames would otherwise read headers through a null base.
  ASSERT_NE(Lib().dll, nullptr);
  EXPECT_EQ(ExportedNames(Lib().dll), expected);
}

TEST(Exports, ResultCodeTexts) {
  struct Case {
    int code;
    const wchar_t* text;
  } cases[] = {
      {0, L"没有错误"},
      {1, L"程序已经运行"},
      {2, L"无法连接到服务器"},
      {3, L"游戏需要重新启动"},
      {4, L"内部错误"},
      {5, L"退出程序"},
      {6, L"无法识别的错误"},
      {-1, L"无法识别的错误"},
      {INT_MIN, L"无法识别的错误"},
      {INT_MAX, L"无法识别的错误"},
  };
  for (const Case& c : cases) EXPECT_EQ(FromGbk(Lib().text(c.code)), c.text) << "code " << c.code;
  // The same pointer each time: the texts are constants owned by the library.
  EXPECT_EQ(Lib().text(4), Lib().text(4));
  // Compared as raw GBK bytes, without FromGbk, so an error in the conversion cannot hide a wrong
  // encoding.
  EXPECT_STREQ(Lib().text(0), "\xC3\xBB\xD3\xD0\xB4\xED\xCE\xF3");
}

TEST(Exports, RequestIndexOutsideZeroAndOneIsRefused) {
  for (int index : {-1, 2, INT_MIN, INT_MAX}) EXPECT_EQ(Lib().request(index), -1) << index;
  EXPECT_NE(Lib().request(0), 0);
  EXPECT_NE(Lib().request(1), 0);
  Lib().tick();
}

TEST(Exports, UploadBeforeInitIsRefused) { EXPECT_EQ(Lib().upload(100), -1); }

TEST(Session, DisabledServiceDoesNothing) {
  ScopedFile ini(BesideExe("zqGameScore.ini"));
  ScopedFile log(BesideExe("zqGameScore_11.log"));
  Lib().enable(0);
  EXPECT_TRUE(LeavesTheThreadAlone([] { EXPECT_EQ(Lib().init(11), 0); }));
  EXPECT_FALSE(FileExists(log.path)) << "the log must not be opened when disabled";
  // The mark's name ends in the identifier in hex: game 11 gives 0xb.
  HANDLE mark = OpenMutexA(MUTEX_ALL_ACCESS, FALSE, "_GameScoreInstance0xb");
  EXPECT_EQ(mark, nullptr) << "no instance mark when disabled";
  if (mark) CloseHandle(mark);
  EXPECT_EQ(Lib().upload(5), -1);
  Lib().enable(1);
  // A mark left by the disabled call would turn this result into 1.
  EXPECT_EQ(Lib().init(11), 4) << "enabled again, the sequence runs (no configuration here)";
}

TEST(Session, MissingConfigurationGivesFourThenTheMarkGivesOne) {
  ScopedFile ini(BesideExe("zqGameScore.ini"));
  ScopedFile log(BesideExe("zqGameScore_7.log"));
  EXPECT_EQ(Lib().init(7), 4);
  std::string text = ReadFile(log.path);
  EXPECT_EQ(text.rfind("Tolvane Root Folder: ", 0), 0u) << text;
  EXPECT_NE(text.find("\\Tolvane\r\n"), std::string::npos) << "text-mode line end: " << text;
  // The first call failed but left its mark, so the same identifier is refused for the rest of
  // this process.
  EXPECT_EQ(Lib().init(7), 1);
  EXPECT_EQ(Lib().upload(1), -1);
}

// The negative identifier appears in the log's name as signed decimal. A repeated call after a
// successful initialisation gives 0, unlike the repeat after a failed one above, which gives 1.
TEST(Session, ConfigurationPresentInitialisesOnce) {
  ScopedFile ini(BesideExe("zqGameScore.ini"), kIni);
  ScopedFile log(BesideExe("zqGameScore_-3.log"));
  EXPECT_EQ(Lib().init(-3), 0);
  EXPECT_TRUE(FileExists(log.path));
  EXPECT_TRUE(LeavesTheThreadAlone([] { EXPECT_EQ(Lib().init(-3), 0) << "an initialised session returns at once"; }));
  EXPECT_EQ(Lib().upload(1), -1) << "no front-end connection after a failed network";
}

TEST(Session, IdentifierZeroNeverReportsAnotherInstance) {
  ScopedFile ini(BesideExe("zqGameScore.ini"));
  ScopedFile log(BesideExe("zqGameScore_0.log"));
  EXPECT_EQ(Lib().init(0), 4);
  // Known text is put in the log so that the truncation by the next initialisation can be seen.
  WriteFile(log.path, "left over from before\n");
  // The window shows again without a worker of its own: it stays until the player closes it,
  // and no session ran this time.
  std::thread player([] {
    HWND window = nullptr;
    // Posted, not sent, so this thread does not wait for the window to handle the message.
    if (WaitUntil([&] { return (window = FindOwnWindow(kLoginTitle)) != nullptr; }))
      PostMessageW(window, WM_CLOSE, 0, 0);
  });
  // This call blocks while the window is open, which is why the closing has to come from the other
  // thread.
  EXPECT_EQ(Lib().init(0), 0);
  player.join();
  std::string text = ReadFile(log.path);
  EXPECT_EQ(text.find("left over"), std::string::npos) << "a new initialisation truncates the log";
  EXPECT_EQ(text.rfind("Tolvane Root Folder: ", 0), 0u) << text;
  // A second process with identifier 0 gets as far as the missing configuration (4) and is not
  // stopped with 1, although this process has used 0 too.
  EXPECT_EQ(RunSelf("--child-init=0"), 4);
}

TEST(Session, SecondProcessOfTheSameGameGetsOne) {
  ScopedFile ini(BesideExe("zqGameScore.ini"));
  EXPECT_EQ(Lib().init(21), 4);
  // The failed call above still holds the mark in this process, and the child sees it because the
  // mark is a named system object.
  EXPECT_EQ(RunSelf("--child-init=21"), 1);
  EXPECT_EQ(RunSelf("--child-init=22"), 4) << "another game is not blocked";
}

// A second "game": loads the library, starts a session and exits with the result code.
int main(int argc, char** argv) {
  // Looked at before GoogleTest starts, so a child process runs no tests and its exit code is the
  // result of its one initialisation.
  for (int i = 1; i < argc; ++i) {
    // 13 is the length of "--child-init=", so the number starts at argv[i] + 13.
    if (std::strncmp(argv[i], "--child-init=", 13) == 0) {
      // Outside the library's result codes, so a failed load cannot pass for one of them.
      if (!Lib().Loaded()) return -2000;
      return Lib().init(std::atoi(argv[i] + 13));
    }
  }
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
