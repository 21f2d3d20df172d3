// The configuration format and its lookups, on text: no files, no Windows headers, so these
// cases also run in the native sanitizer build.
#include "config/simple_config.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

using namespace scorelink;

namespace {

using Entries = std::map<std::string, std::string>;

Entries Parse(const std::string& text) {
  CSimpleConfig config;
  config.LoadText(text);
  return config.Entries();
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
