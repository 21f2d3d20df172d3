// The score service's packets as bytes. No sockets and no Windows headers: these cases also run
// in the native sanitizer build.
#include "wire_format.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace score_service;

TEST(RouterReplyLayout, ValueAtOffset23WheneverTheClientLooksThere) {
  struct Case {
    std::vector<FrontEndAddress> list;
    size_t length;
    size_t valueAt;
  } cases[] = {
      {{}, 27, 23},
      {{{"127.0.0.1", 7001}}, 27, 23},
      {{{"127.0.0.1", 7001}, {"10.0.0.2", 7002}}, 45, 41},
  };
  for (const Case& c : cases) {
    std::string reply = RouterReply(c.list, 0xA1B2C3D4);
    ASSERT_EQ(reply.size(), c.length);
    EXPECT_EQ(ReadU32(reply, 0), c.length);
    EXPECT_EQ(static_cast<size_t>(reply[4]), c.list.size());
    EXPECT_EQ(ReadU32(reply, c.valueAt), 0xA1B2C3D4u);
  }
  std::string one = RouterReply({{"127.0.0.1", 0x1B59}}, 0);
  EXPECT_EQ(one.substr(5, 18), std::string("127.0.0.1\0\0\0\0\0\0\0\x59\x1B", 18));
}

TEST(PrintableText, ControlBytesAndBackslashesAreSpelledOutAndEverythingElseKept) {
  const struct {
    std::string text, printed;
  } cases[] = {
      {"player1", "player1"},
      {"\xC9\xE1\xC8\xFD", "\xC9\xE1\xC8\xFD"},  // GBK bytes pass unchanged
      {"a\nstored score: game 1", "a\\x0Astored score: game 1"},
      {"\x1B[2J", "\\x1B[2J"},
      {std::string("a\0b", 3), "a\\x00b"},
      {"\x7F", "\\x7F"},
      {"a\\x0A", "a\\\\x0A"},  // a typed escape cannot pass for one of ours
  };
  for (const auto& c : cases) EXPECT_EQ(score_service::PrintableText(c.text), c.printed) << c.printed;
}
