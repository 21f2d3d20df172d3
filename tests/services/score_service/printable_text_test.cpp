// The journal's spelling of a player's text. No Windows headers: these cases also run in the
// native sanitizer build.
#include "printable_text.h"

#include <gtest/gtest.h>

#include <string>

using score_service::PrintableText;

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
      {"a\\x0A", "a\\\\x0A"},                    // a typed escape cannot pass for one of ours
      {"\xB1\x5C\xC8\xFD", "\xB1\x5C\xC8\xFD"},  // 0x5C as a GBK second byte is no backslash
      {"\xB1\x0A", "\xB1\\x0A"},                 // a lead byte never hides a control byte
      {"\xB1", "\xB1"},                          // a lead byte at the end passes alone
  };
  for (const auto& c : cases) EXPECT_EQ(PrintableText(c.text), c.printed) << c.printed;
}
