// The load client's packets, byte for byte, against the protocol's field tables.
#include "wire_codec.h"

#include <gtest/gtest.h>

#include "golden_packets.h"

namespace load_test {
namespace {

// Takes ints so that bytes above 127, such as 0xFB, can be listed without a narrowing error. Each
// is pushed singly, so zeros stay in the string instead of ending it.
std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(static_cast<char>(v));
  return s;
}

// The same table of the protocol's packets as scorelink's codec is held against.
TEST(WireCodec, GoldenPacketsOfTheProtocol) {
  for (const golden::Login& g : golden::Logins())
    EXPECT_EQ(LoginRequest(g.routerValue, g.game, g.name, g.password), golden::Bytes(g.bytes)) << g.bytes;
  for (const golden::Upload& g : golden::Uploads())
    EXPECT_EQ(UploadRequest(g.game, g.score, g.account), golden::Bytes(g.bytes)) << g.bytes;
  for (const golden::Registration& g : golden::Registrations())
    EXPECT_EQ(RegisterRequest(g.routerValue, g.game, g.name, g.password, g.email), golden::Bytes(g.bytes));
  for (const golden::RouterReply& g : golden::RouterReplies()) {
    // TakePacket removes what it takes from the stream, so it works on a local copy of the golden
    // bytes.
    std::string stream = golden::Bytes(g.bytes), packet;
    ASSERT_EQ(TakePacket(stream, &packet), Framing::kPacket) << g.bytes;
    RouterReply reply;
    ASSERT_TRUE(ParseRouterReply(packet, &reply)) << g.bytes;
    EXPECT_EQ(reply.count, g.entries.size());
    EXPECT_EQ(reply.routerValue, g.readAt23);
    // A reply may list no entries, and then there is no first one to compare.
    if (!g.entries.empty()) {
      EXPECT_EQ(reply.first.host, g.entries[0].first);
      EXPECT_EQ(reply.first.port, g.entries[0].second);
    }
  }
  for (const golden::Ack& g : golden::Acks()) {
    std::string stream = golden::Bytes(g.bytes), packet;
    ASSERT_EQ(TakePacket(stream, &packet), Framing::kPacket) << g.bytes;
    Ack ack;
    ASSERT_TRUE(ParseAck(packet, &ack));
    EXPECT_EQ(ack.type, g.type);
    EXPECT_EQ(ack.code, g.code);
  }
}

// The length counts itself: 4 for the length, 1 type, 4 router value, 4 game, 6 for "alice" with
// its NUL and 1 for the empty password's NUL make 20. Numbers go low byte first, so 0x04030201 is
// sent as 1, 2, 3, 4.
TEST(WireCodec, LoginOfFiveByteNameAndEmptyPasswordIsTwentyBytes) {
  EXPECT_EQ(LoginRequest(0x04030201, 31, "alice", ""),
            Bytes({20, 0, 0, 0, 0x6C, 1, 2, 3, 4, 31, 0, 0, 0}) + "alice" + Bytes({0, 0}));
}

// -5 is 0xFFFFFFFB in two's complement, sent as FB FF FF FF.
TEST(WireCodec, UploadCarriesSignedScoreAndEndsWithTheName) {
  EXPECT_EQ(UploadRequest(31, -5, "alice"),
            Bytes({19, 0, 0, 0, 0x6D, 31, 0, 0, 0, 0xFB, 0xFF, 0xFF, 0xFF}) + "alice" + Bytes({0}));
}

// A 13-byte header and fields of 32, 32 and 64 bytes make 141, which puts the fields at offsets
// 13, 45 and 77.
TEST(WireCodec, RegistrationIsAlways141BytesWithZeroPaddedFields) {
  const std::string r = RegisterRequest(7, 31, "bob", "pw", std::string(80, 'e'));
  ASSERT_EQ(r.size(), 141u);
  EXPECT_EQ(r.substr(0, 13), Bytes({141, 0, 0, 0, 0x6E, 7, 0, 0, 0, 31, 0, 0, 0}));
  EXPECT_EQ(r.substr(13, 32), "bob" + std::string(29, '\0'));
  EXPECT_EQ(r.substr(45, 32), "pw" + std::string(30, '\0'));
  // An e-mail longer than its field is cut, and still ends in a NUL.
  EXPECT_EQ(r.substr(77, 64), std::string(63, 'e') + '\0');
}

TEST(WireCodec, PacketsAreTakenWholeAndOnlyWhole) {
  const std::string ack = Bytes({6, 0, 0, 0, 0x6D, 1});
  // Two bytes do not even complete the length; five give the length 6 but are one short. Neither
  // attempt may consume anything, because the later pieces are appended to what is held.
  std::string stream = ack.substr(0, 2);
  std::string packet;
  EXPECT_EQ(TakePacket(stream, &packet), Framing::kNeedMore);
  stream += ack.substr(2, 3);
  EXPECT_EQ(TakePacket(stream, &packet), Framing::kNeedMore);
  stream += ack.substr(5) + ack;
  ASSERT_EQ(TakePacket(stream, &packet), Framing::kPacket);
  EXPECT_EQ(packet, ack);
  ASSERT_EQ(TakePacket(stream, &packet), Framing::kPacket);
  EXPECT_TRUE(stream.empty());

  // A length of 0 or 4 leaves no room for the type byte. The one above the limit must be refused
  // from the length alone, not waited for, though only six bytes are there.
  for (uint32_t length : {0u, 4u, kLongestReply + 1}) {
    std::string broken = Bytes({int(length & 0xFF), int(length >> 8 & 0xFF), 0, 0, 0x6D, 1});
    EXPECT_EQ(TakePacket(broken, &packet), Framing::kBroken) << length;
  }
}

TEST(WireCodec, RouterReplyGivesTheFirstEntryAndTheValueAtOffset23) {
  // The port is low byte first too: 0x51, 0x1F is 0x1F51, or 8017.
  std::string one = Bytes({27, 0, 0, 0, 1}) + "127.0.0.1" + std::string(7, '\0') + Bytes({0x51, 0x1F, 4, 3, 2, 1});
  RouterReply r;
  ASSERT_TRUE(ParseRouterReply(one, &r));
  EXPECT_EQ(r.count, 1u);
  EXPECT_EQ(r.first.host, "127.0.0.1");
  EXPECT_EQ(r.first.port, 8017);
  EXPECT_EQ(r.routerValue, 0x01020304u);

  // With no entries, 18 zero bytes still fill the first entry's place, keeping the value at offset
  // 23.
  std::string none = Bytes({27, 0, 0, 0, 0}) + std::string(18, '\0') + Bytes({9, 0, 0, 0});
  ASSERT_TRUE(ParseRouterReply(none, &r));
  EXPECT_EQ(r.count, 0u);
  EXPECT_EQ(r.routerValue, 9u);

  std::string unterminated = one;
  // All 16 host bytes are now non-zero, so the field has no terminator.
  unterminated.replace(5, 16, std::string(16, '1'));
  EXPECT_FALSE(ParseRouterReply(unterminated, &r));
  std::string promisesTwo = one;
  // Two 18-byte entries after the 5-byte header would end at 41, beyond the 27 bytes present.
  promisesTwo[4] = 2;
  EXPECT_FALSE(ParseRouterReply(promisesTwo, &r));

  // Two entries, then the value behind the last: every entry in order.
  std::string two = Bytes({45, 0, 0, 0, 2}) + "10.77.0.12" + std::string(6, '\0') + Bytes({0x58, 0x1B}) + "10.77.0.13" +
                    std::string(6, '\0') + Bytes({0x59, 0x1B, 7, 0, 0, 0});
  ASSERT_TRUE(ParseRouterReply(two, &r));
  ASSERT_EQ(r.entries.size(), 2u);
  EXPECT_EQ(r.entries[0].host, "10.77.0.12");
  EXPECT_EQ(r.entries[1].host, "10.77.0.13");
  EXPECT_EQ(r.entries[1].port, 7001);
  EXPECT_EQ(r.first.port, 7000);
  std::string secondUnterminated = two;
  // The second entry starts at 5 + 18 = 23. One bad host refuses the whole reply, even though the
  // first entry is sound.
  secondUnterminated.replace(23, 16, std::string(16, '1'));
  EXPECT_FALSE(ParseRouterReply(secondUnterminated, &r));
}

}  // namespace
}  // namespace load_test
