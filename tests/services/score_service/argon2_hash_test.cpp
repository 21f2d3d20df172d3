// Argon2id hashes in the standard encoded form: the reference library's own answers for known
// inputs, the cost read back from a stored text, and every malformed or too costly text refused
// before anything is computed.
#include <gtest/gtest.h>

#include <string>

#include "argon2_hash.h"

using namespace score_service;

namespace {

// Made by Debian's argon2 program (echo -n password | argon2 somesalt -id -t 2 -k 16 -p 1 -e).
const char kKnown[] = "$argon2id$v=19$m=16,t=2,p=1$c29tZXNhbHQ$BYICwHI82IwkQIzKwcv4KN7mO884Q6FQ6jZKHgtOH/g";

TEST(Argon2Hash, GivesTheReferenceAnswerAndChecksOnlyTheRightPassword) {
  EXPECT_EQ(Argon2idHash("password", "somesalt", 16, 2), kKnown);
  EXPECT_TRUE(Argon2idCheck("password", kKnown));
  for (const std::string wrong : {"Password", "passwor", "password ", ""}) EXPECT_FALSE(Argon2idCheck(wrong, kKnown));
  const std::string empty = Argon2idHash("", "0123456789abcdef", 8, 1);
  EXPECT_TRUE(Argon2idCheck("", empty)) << empty;
  EXPECT_FALSE(Argon2idCheck("x", empty));
  // Every byte of the password counts, a zero byte and GBK's high bytes too.
  const std::string odd("a\0\xD5\xC5", 4);
  const std::string hash = Argon2idHash(odd, "0123456789abcdef", 8, 1);
  EXPECT_TRUE(Argon2idCheck(odd, hash));
  EXPECT_FALSE(Argon2idCheck("a", hash));
}

TEST(Argon2Hash, ReadsTheCostOfAStoredHash) {
  Argon2Cost cost;
  ASSERT_TRUE(Argon2idCost(kKnown, &cost));
  EXPECT_EQ(cost.memoryKib, 16u);
  EXPECT_EQ(cost.passes, 2u);
  EXPECT_EQ(cost.lanes, 1u);
  ASSERT_TRUE(Argon2idCost(Argon2idHash("pw", "0123456789abcdef", kArgon2MemoryKib, kArgon2Passes), &cost));
  EXPECT_EQ(cost.memoryKib, 19456u);
  EXPECT_EQ(cost.passes, 2u);
}

TEST(Argon2Hash, RefusesMalformedAndTooCostlyTexts) {
  const std::string tail = "$c29tZXNhbHQ$BYICwHI82IwkQIzKwcv4KN7mO884Q6FQ6jZKHgtOH/g";
  const std::string refused[] = {
      "",
      "password",
      "$argon2i$v=19$m=16,t=2,p=1" + tail,   // another variant
      "$argon2id$v=16$m=16,t=2,p=1" + tail,  // the older version
      "$argon2id$m=16,t=2,p=1" + tail,       // no version
      "$argon2id$v=19$m=16,t=0,p=1" + tail,
      "$argon2id$v=19$m=16,t=2,p=0" + tail,
      "$argon2id$v=19$m=7,t=2,p=1" + tail,
      "$argon2id$v=19$m=16,t=2,p=4" + tail,  // less than 8 KiB per lane
      "$argon2id$v=19$m=016,t=2,p=1" + tail,
      "$argon2id$v=19$m=+16,t=2,p=1" + tail,
      "$argon2id$v=19$m=16,t=2,p=1,x=3" + tail,
      "$argon2id$v=19$m=16,p=1,t=2" + tail,
      "$argon2id$v=19$m=4294967296,t=2,p=1" + tail,
      "$argon2id$v=19$m=1048577,t=2,p=1" + tail,  // over a gibibyte
      "$argon2id$v=19$m=16,t=101,p=1" + tail,
      "$argon2id$v=19$m=256,t=2,p=17" + tail,
  };
  for (const std::string& text : refused) {
    Argon2Cost cost;
    EXPECT_FALSE(Argon2idCost(text, &cost)) << text;
    EXPECT_FALSE(Argon2idCheck("password", text)) << text;
  }
  // A readable cost and a damaged salt or hash: the library refuses the rest.
  for (const std::string& text : {std::string(kKnown) + "A", std::string(kKnown).substr(0, sizeof kKnown - 2),
                                  std::string(kKnown).replace(36, 1, "*"), std::string(kKnown).replace(28, 12, "")})
    EXPECT_FALSE(Argon2idCheck("password", text)) << text;
  EXPECT_EQ(Argon2idHash("pw", "short", 16, 2), "") << "a salt under 8 bytes";
  EXPECT_EQ(Argon2idHash("pw", "0123456789abcdef", 7, 2), "");
  EXPECT_EQ(Argon2idHash("pw", "0123456789abcdef", 16, 0), "");
  EXPECT_EQ(Argon2idHash("pw", "0123456789abcdef", kArgon2MaxMemoryKib + 1, 1), "");
}

}  // namespace
