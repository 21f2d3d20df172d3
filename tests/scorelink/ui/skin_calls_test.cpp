// The skin library around the login window, with the recording stand-in beside the "game".
#include <gtest/gtest.h>
#include <windows.h>

#include <sstream>
#include <string>

#include "game_library.h"
#include "returns_within.h"
#include "test_files.h"

using namespace testing_support;

namespace {

TEST(SkinLibrary, StartedBeforeTheWindowAndStoppedAfterItOnTheGamesThread) {
  ASSERT_TRUE(FileExists(BesideExe("USkin.dll")));
  ScopedFile calls(BesideExe("skin_calls.txt"));
  ScopedFile ini(BesideExe("zqGameScore.ini"));
  ScopedFile log(BesideExe("zqGameScore_41.log"));
  GameLibrary lib;
  ASSERT_TRUE(lib.Loaded());

  // The game's thread; nobody touches the window, which closes by itself once the worker has ended.
  int result = 0;
  DWORD thread = 0;
  EXPECT_TRUE(ReturnsWithin(5000, [&] {
    thread = GetCurrentThreadId();
    result = lib.init(41);
  }));
  EXPECT_EQ(result, 4) << "no configuration";

  std::ostringstream expected;
  expected << "1 (null) (null) zqSkin/didavi.uskn thread=" << thread << " window=0\n"
           << "2 thread=" << thread << " window=0\n";
  EXPECT_EQ(ReadFile(calls.path), expected.str());
}

}  // namespace
