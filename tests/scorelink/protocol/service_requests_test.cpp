// The requests to a front-end server, byte for byte.
#include "protocol/service_requests.h"

#include <gtest/gtest.h>

#include <string>

#include "protocol/byte_codec.h"

using namespace scorelink;

namespace {
// Compares the client's request builders with bytes written out by hand, so layout, byte order and
// lengths are pinned without help from the reading side. The length is passed explicitly because
// the literals contain NULs and would otherwise end at the first one. Later cases test the longest
// texts that fit and the first that do not; a builder answers those with an empty string.
std::string Bytes(const char* literal, size_t n) { return std::string(literal, n); }
}  // namespace

TEST(ServiceRequests, LoginOfAFiveByteNameAndEmptyPassword) {
  std::string expected = Bytes(
      "\x14\0\0\0"
      "l"
      "\x44\x33\x22\x11"
      "\x07\0\0\0"
      "alice\0"
      "\0",
      20);
  EXPECT_EQ(LoginRequest(0x11223344, 7, "alice", ""), expected);
}

TEST(ServiceRequests, LoginCarriesBothTextsWithTheirNuls) {
  std::string request = LoginRequest(1, -2, "ab", "xyz");
  // The fixed part is 4 length bytes, 1 type byte, two 4-byte numbers and two NULs, 15 in all. The
  // texts add 2 and 3, which gives the 20 expected in the prefix.
  ASSERT_EQ(request.size(), 15u + 2 + 3);
  EXPECT_EQ(GetU32LE(reinterpret_cast<const unsigned char*>(request.data())), 20u);
  EXPECT_EQ(request.substr(9, 4), Bytes("\xFE\xFF\xFF\xFF", 4)) << "game identifier, little-endian";
  EXPECT_EQ(request.substr(13), Bytes("ab\0xyz\0", 7));
}

TEST(ServiceRequests, UploadOfAFiveByteName) {
  // 4 + 1 + 4 + 4 and six bytes for "bobby" with its NUL make 19, or 0x13. The score -5 goes out
  // in two's complement as FB FF FF FF.
  std::string expected = Bytes(
      "\x13\0\0\0"
      "m"
      "\x1F\0\0\0"
      "\xFB\xFF\xFF\xFF"
      "bobby\0",
      19);
  EXPECT_EQ(UploadRequest(31, -5, "bobby"), expected);
}

TEST(ServiceRequests, RegistrationIsAlways141ZeroPaddedBytes) {
  struct Case {
    // The rows cover short, empty and longest texts. In the last one, 31, 31 and 63 characters
    // each leave a single NUL in fields of 32, 32 and 64 bytes.
    std::string name, password, email;
  } cases[] = {{"a", "b", "c"}, {"", "", ""}, {std::string(31, 'N'), std::string(31, 'P'), std::string(63, 'E')}};
  for (const Case& c : cases) {
    const std::string record = RegistrationRequest(0xA1B2C3D4, 9, c.name, c.password, c.email);
    ASSERT_EQ(record.size(), kRegistrationLength);
    // 0x8D is 141: a 13-byte head and fields of 32, 32 and 64 bytes.
    EXPECT_EQ(record.substr(0, 13), Bytes("\x8D\0\0\0"
                                          "n"
                                          "\xD4\xC3\xB2\xA1"
                                          "\x09\0\0\0",
                                          13));
    // Compares the whole field with its padding, so leftover bytes behind a short text would show.
    // The text must not be longer than the field, or the pad count would wrap.
    auto field = [&](size_t offset, size_t size, const std::string& text) {
      EXPECT_EQ(record.substr(offset, size), text + std::string(size - text.size(), '\0')) << "at " << offset;
    };
    field(kRegNameOffset, 32, c.name);
    field(kRegPasswordOffset, 32, c.password);
    field(kRegEmailOffset, 64, c.email);
  }
}

TEST(ServiceRequests, TextsThatDoNotFitAreRefusedNotCut) {
  std::string long256(256, 'x'), fits255(255, 'x');
  EXPECT_TRUE(LoginRequest(0, 0, long256, "").empty());
  EXPECT_TRUE(LoginRequest(0, 0, "a", long256).empty());
  EXPECT_EQ(LoginRequest(0, 0, fits255, fits255).size(), 15u + 255 + 255);
  EXPECT_TRUE(UploadRequest(0, 0, long256).empty());
  // An upload carries one text and so one NUL, which makes its fixed part 14 bytes where a login
  // has 15.
  EXPECT_EQ(UploadRequest(0, 0, fits255).size(), 14u + 255);
  // Each text in turn is exactly as long as its field, 32, 32 and 64, which leaves no room for the
  // closing NUL. The other two are valid, so each limit is tested alone.
  EXPECT_TRUE(RegistrationRequest(0, 0, std::string(32, 'n'), "p", "e").empty());
  EXPECT_TRUE(RegistrationRequest(0, 0, "n", std::string(32, 'p'), "e").empty());
  EXPECT_TRUE(RegistrationRequest(0, 0, "n", "p", std::string(64, 'e')).empty());
}
