// The router's front-end list, read without ever leaving the packet.
#include "protocol/router_reply.h"

#include <gtest/gtest.h>

#include <string>

#include "protocol/byte_codec.h"

using namespace scorelink;

namespace {

// Builds router replies, some cut short or with a false count, and checks which front-ends the
// parser lists. An entry is a 16-byte host field and a two-byte port, 18 bytes in all, behind a
// four-byte length and a one-byte count. The router value is read at fixed offset 23 however many
// entries there are, and a packet that ends before offset 27 gives no list at all.
std::string Entry(const std::string& host, uint16_t port) {
  std::string field = host.substr(0, 16) + std::string(16 - std::min<size_t>(16, host.size()), '\0');
  // Low byte first: port 7001 is 0x1B59 and is written as 59 1B.
  return field + std::string(1, static_cast<char>(port & 0xFF)) + std::string(1, static_cast<char>(port >> 8));
}

// A router reply: length, count, the entries, then `tail`.
std::string Reply(int count, const std::string& entries, const std::string& tail = "") {
  // The count is written as given and never checked against the entries, which is how the cases
  // announce more or fewer than they carry.
  std::string body = std::string(1, static_cast<char>(count)) + entries + tail;
  return U32LE(static_cast<uint32_t>(4 + body.size())) + body;
}

RouterList Parse(const std::string& packet, bool* ok = nullptr) {
  RouterList list;
  bool parsed =
      ParseRouterReply(reinterpret_cast<const unsigned char*>(packet.data()), static_cast<int>(packet.size()), &list);
  if (ok) *ok = parsed;
  return list;
}

}  // namespace

TEST(RouterReply, OneEntryAndTheRouterValueBehindIt) {
  bool ok = false;
  RouterList list = Parse(Reply(1, Entry("127.0.0.1", 7001), U32LE(0xCAFEF00D)), &ok);
  ASSERT_TRUE(ok);
  ASSERT_EQ(list.entries.size(), 1u);
  EXPECT_EQ(list.entries[0].host, "127.0.0.1");
  EXPECT_EQ(list.entries[0].port, 7001);
  // With one entry the value follows it directly, at 4 + 1 + 18 = 23.
  EXPECT_EQ(list.routerValue, 0xCAFEF00Du);
}

TEST(RouterReply, SeveralEntriesKeepTheirOrderAndOffset23IsReadAsItIs) {
  std::string packet = Reply(3, Entry("10.0.0.1", 1) + Entry("host.example", 2) + Entry("10.0.0.3", 65535));
  RouterList list = Parse(packet);
  ASSERT_EQ(list.entries.size(), 3u);
  EXPECT_EQ(list.entries[1].host, "host.example");
  EXPECT_EQ(list.entries[2].port, 65535);
  // Here offset 23 is the start of the second entry, so the value is made of the letters "host",
  // 0x74736F68 in little-endian order.
  EXPECT_EQ(list.routerValue, GetU32LE(reinterpret_cast<const unsigned char*>(packet.data()) + 23))
      << "inside the second host text: opaque, copied as it is";
}

TEST(RouterReply, OnlyEntriesWhollyInsideThePacketAreListed) {
  // Five announced, two whole, a third cut short.
  std::string packet = Reply(5, Entry("a", 1) + Entry("b", 2) + Entry("c", 3).substr(0, 10));
  // The third entry has only 10 of its 18 bytes. It is left out without failing the parse, as
  // offset 23 is well inside the packet.
  RouterList list = Parse(packet);
  ASSERT_EQ(list.entries.size(), 2u);
  EXPECT_EQ(list.entries[1].host, "b");
  // Fewer announced than present: the count rules.
  EXPECT_EQ(Parse(Reply(1, Entry("a", 1) + Entry("b", 2))).entries.size(), 1u);
}

TEST(RouterReply, HostFieldWithoutANulIsSixteenBytes) {
  RouterList list = Parse(Reply(1, Entry("0123456789abcdefXYZ", 80), U32LE(1)));
  ASSERT_EQ(list.entries.size(), 1u);
  // The port's low byte 0x50 is the letter 'P' and comes right behind the field, so a reader
  // looking for a NUL would return a 17th character.
  EXPECT_EQ(list.entries[0].host, "0123456789abcdef");
  EXPECT_EQ(list.entries[0].port, 80);
}

TEST(RouterReply, NoListWhenThePacketEndsBeforeTheRouterValue) {
  bool ok = true;
  // ok starts as true, so the check below proves that the parser reported the failure.
  EXPECT_TRUE(Parse(Reply(0, ""), &ok).entries.empty());
  EXPECT_FALSE(ok);
  // 26 bytes: one whole entry but the value's last byte is missing.
  RouterList list = Parse(Reply(1, Entry("127.0.0.1", 1), std::string(3, '\0')), &ok);
  EXPECT_FALSE(ok);
  // The single entry is complete, but it must not be handed out when the reply as a whole is
  // refused.
  EXPECT_TRUE(list.entries.empty());
  // N = 0 with the value present: a list with no front-end.
  list = Parse(Reply(0, std::string(18, '\0'), U32LE(5)), &ok);
  EXPECT_TRUE(ok);
  EXPECT_TRUE(list.entries.empty());
  EXPECT_EQ(list.routerValue, 5u);
}
