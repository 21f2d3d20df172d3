// Loading the configuration from files beside the executable.
#include "config/simple_config.h"

#include <gtest/gtest.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <map>
#include <string>

#include "test_files.h"

using namespace scorelink;
using namespace testing_support;

namespace {

using Entries = std::map<std::string, std::string>;

// Runs `load` with the process's standard output going to a file, and returns what it wrote.
template <typename Fn>
std::string CaptureStdout(Fn load) {
  std::string path = BesideExe("stdout_capture.txt");
  // Text already buffered for the console must leave first; otherwise the flush after `load` would
  // write it into the capture file and the exact comparisons would fail.
  std::fflush(stdout);
  // The duplicate keeps the original output reachable while descriptor 1 points at the file, and
  // is what the second `_dup2` restores.
  int saved = _dup(1);
  std::FILE* sink = std::fopen(path.c_str(), "wb");
  _dup2(_fileno(sink), 1);
  load();
  // This flush has to come before descriptor 1 is switched back, or the captured text would end up
  // on the original output.
  std::fflush(stdout);
  _dup2(saved, 1);
  _close(saved);
  std::fclose(sink);
  std::string text = ReadFile(path);
  DeleteFileA(path.c_str());
  return text;
}

}  // namespace

TEST(SimpleConfigFile, LoadReportsOnStandardOutput) {
  ScopedFile file(BesideExe("config_test.ini"), "+RouterIP=10.0.0.1\r\n+RouterPort=7000");
  CSimpleConfig config;
  // The clear flag is true in the load below, so this entry must be gone from the expected map.
  config.SetString("stale", "1");
  bool loaded = false;
  std::string out = CaptureStdout([&] { loaded = config.Load(file.path.c_str(), true); });
  EXPECT_TRUE(loaded);
  EXPECT_EQ(out, "Loading config file: " + file.path + "..., ok!\n");
  EXPECT_EQ(config.Entries(), (Entries{{"routerip", "10.0.0.1"}, {"routerport", "7000"}}));

  ScopedFile missing(BesideExe("no_such_config.ini"));
  out = CaptureStdout([&] { loaded = config.Load(missing.path.c_str(), true); });
  EXPECT_FALSE(loaded);
  EXPECT_EQ(out, "Loading config file: " + missing.path + "..., failed!\n");
  // The two entries come from the first load; the clear flag was true again, so clearing must not
  // happen when the file can't be loaded.
  EXPECT_EQ(config.Entries().size(), 2u) << "a failed load leaves the map as it was";
}

TEST(SimpleConfigFile, ClearOnlyWhenAsked) {
  ScopedFile empty(BesideExe("empty.ini"), "");
  ScopedFile one(BesideExe("one.ini"), "+b=2\n");
  CSimpleConfig config;
  config.SetString("a", "1");
  EXPECT_TRUE(config.Load(one.path.c_str(), false));
  EXPECT_EQ(config.Entries(), (Entries{{"a", "1"}, {"b", "2"}}));
  // An empty file counts as a successful load, so with the clear flag set the map goes from two
  // entries to none.
  EXPECT_TRUE(config.Load(empty.path.c_str(), true));
  EXPECT_TRUE(config.Entries().empty());
}
