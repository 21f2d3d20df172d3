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

Entries Parse(const std::string& text) {
  CSimpleConfig config;
  config.LoadText(text);
  return config.Entries();
}

// Runs `load` with the process's standard output going to a file, and returns what it wrote.
template <typename Fn>
std::string CaptureStdout(Fn load) {
  std::string path = BesideExe("stdout_capture.txt");
  std::fflush(stdout);
  int saved = _dup(1);
  std::FILE* sink = std::fopen(path.c_str(), "wb");
  _dup2(_fileno(sink), 1);
  load();
  std::fflush(stdout);
  _dup2(saved, 1);
  _close(saved);
  std::fclose(sink);
  std::string text = ReadFile(path);
  DeleteFileA(path.c_str());
  return text;
}

}  // namespace

TEST(SimpleConfigFormat, EntryLines) {
  struct Case {
    const char* text;
    Entries entries;
  } cases[] = {
      {"+RouterIP=10.0.0.1\n", {{"routerip", "10.0.0.1"}}},
      {"+RouterIP=10.0.0.1\n+ROUTERIP=10.0.0.2\n", {{"routerip", "10.0.0.2"}}},  // later line wins
      {"+ RouterIP = 10.0.0.1\n", {{" routerip ", " 10.0.0.1"}}},                // nothing trimmed
      {"+URL_ADDR=a=b=c\n", {{"url_addr", "a=b=c"}}},                            // first "=" splits
      {"+=x\n", {{"", "x"}}},                                                    // empty key
      {"+GetDefaultIniFromInternet=\n", {{"getdefaultinifrominternet", ""}}},    // empty value
      {"+RouterIP\nRouterIP=1.2.3.4\n; +RouterPort=1\n\n", {}},                  // not entry lines
      {"+RouterPort=7000", {{"routerport", "7000"}}},                            // no final line feed
      {"+a=1\r\n+b=2\r\n", {{"a", "1"}, {"b", "2"}}},                            // CR LF is one line end
      {"+a=1\r2\n", {{"a", "1\r2"}}},                                            // a lone CR is data
      {"+K\xC4\xE3=\xBA\xC3\n", {{"k\xC4\xE3", "\xBA\xC3"}}},                    // only A-Z folded
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Parse(c.text), c.entries) << c.text;
}

TEST(SimpleConfigFormat, LongLineKeepsItsFirst1023BytesAndTheNextLineStartsFresh) {
  std::string value(2000, 'v');
  Entries entries = Parse("+long=" + value + "\n+next=1\n");
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries["long"], value.substr(0, 1023 - 6));
  EXPECT_EQ(entries["next"], "1");

  // A tail that looks like an entry, right behind the 1023 kept bytes, must not come back as a
  // line of its own, with or without a NUL byte early in the line.
  for (std::string head : {std::string("x"), std::string("x\0y", 3)}) {
    std::string line = head + std::string(1023 - head.size(), ' ') + "+forged=1";
    EXPECT_EQ(Parse(line + "\n+next=2\n"), (Entries{{"next", "2"}})) << head.size();
  }
}

TEST(SimpleConfigLookups, CaseFoldingAndDefaults) {
  CSimpleConfig config;
  config.LoadText("+RouterPort=7000abc\n+Bad=abc\n+Neg= \t-42\n+Plus=+8\n+Ip=10.0.0.1\n");
  int32_t port = -1, bad = -1, neg = 0, plus = 0, missing = 99;
  EXPECT_TRUE(config.GetInt("ROUTERPORT", port));
  EXPECT_EQ(port, 7000);
  EXPECT_TRUE(config.GetInt("bad", bad));
  EXPECT_EQ(bad, 0) << "no digits convert to 0 and the key counts as present";
  EXPECT_TRUE(config.GetInt("Neg", neg));
  EXPECT_EQ(neg, -42);
  EXPECT_TRUE(config.GetInt("plus", plus));
  EXPECT_EQ(plus, 8);
  EXPECT_FALSE(config.GetInt("RouterIP", missing));
  EXPECT_EQ(missing, 99) << "a missing key leaves the caller's default";

  std::string text = "untouched";
  EXPECT_FALSE(config.GetString("nothing", text));
  EXPECT_EQ(text, "untouched");
  EXPECT_TRUE(config.GetString("IP", text));
  EXPECT_EQ(text, "10.0.0.1");
}

TEST(SimpleConfigLookups, SetStringStoresItsKeyUnfolded) {
  CSimpleConfig config;
  std::string value;
  config.SetString("RouterIP", "1.1.1.1");
  EXPECT_FALSE(config.GetString("RouterIP", value));
  config.SetString("routerip", "2.2.2.2");
  EXPECT_TRUE(config.GetString("RouterIP", value));
  EXPECT_EQ(value, "2.2.2.2");
  config.SetString("routerip", "3.3.3.3");
  EXPECT_TRUE(config.GetString("routerip", value));
  EXPECT_EQ(value, "3.3.3.3");
}

TEST(SimpleConfigFile, LoadReportsOnStandardOutput) {
  ScopedFile file(BesideExe("config_test.ini"), "+RouterIP=10.0.0.1\r\n+RouterPort=7000");
  CSimpleConfig config;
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
  EXPECT_EQ(config.Entries().size(), 2u) << "a failed load leaves the map as it was";
}

TEST(SimpleConfigFile, ClearOnlyWhenAsked) {
  ScopedFile empty(BesideExe("empty.ini"), "");
  ScopedFile one(BesideExe("one.ini"), "+b=2\n");
  CSimpleConfig config;
  config.SetString("a", "1");
  EXPECT_TRUE(config.Load(one.path.c_str(), false));
  EXPECT_EQ(config.Entries(), (Entries{{"a", "1"}, {"b", "2"}}));
  EXPECT_TRUE(config.Load(empty.path.c_str(), true));
  EXPECT_TRUE(config.Entries().empty());
}
