// The shared wire codec, both ends, against the protocol's packets spelled out byte by byte
// (tests/protocol/golden_packets.h): what each side writes is those bytes, and what the other
// side reads from them is the fields. No sockets and no Windows headers: these cases also run in
// the native sanitizer build.
#include <gtest/gtest.h>

#include "golden_packets.h"
#include "protocol/byte_codec.h"
#include "protocol/reply.h"
#include "protocol/router_reply.h"
#include "protocol/server_codec.h"
#include "protocol/service_requests.h"

using namespace scorelink;

namespace {

// Checks the wire codec in both directions against fixed byte strings. Each golden row holds field
// values and their bytes as hex text: the writer is called with the fields and must give those
// bytes, then the reader gets the same bytes and must give the fields back, so an error shared by
// writer and reader still shows. The last two cases feed hand-framed packets and raw streams to
// the service's readers, to pin the text bounds and how packets are cut off a stream.
const unsigned char* Data(const std::string& bytes) { return reinterpret_cast<const unsigned char*>(bytes.data()); }

}  // namespace

TEST(GoldenPackets, LoginWrittenByTheClientAndReadByTheService) {
  for (const golden::Login& g : golden::Logins()) {
    const std::string bytes = golden::Bytes(g.bytes);
    // A mismatch here does not stop the row, so the reading side is still tested against the
    // golden bytes and not against what the writer made.
    EXPECT_EQ(LoginRequest(g.routerValue, g.game, g.name, g.password), bytes) << g.bytes;
    LoginFields read;
    // Fatal on failure, because the field checks below mean nothing if the reader refused the
    // packet.
    ASSERT_TRUE(ReadLoginRequest(bytes, &read)) << g.bytes;
    EXPECT_EQ(read.routerValue, g.routerValue);
    EXPECT_EQ(read.gameId, g.game);
    EXPECT_EQ(read.name, g.name);
    EXPECT_EQ(read.password, g.password);
  }
}

TEST(GoldenPackets, UploadWrittenByTheClientAndReadByTheService) {
  for (const golden::Upload& g : golden::Uploads()) {
    const std::string bytes = golden::Bytes(g.bytes);
    EXPECT_EQ(UploadRequest(g.game, g.score, g.account), bytes) << g.bytes;
    UploadFields read;
    ASSERT_TRUE(ReadUploadRequest(bytes, &read)) << g.bytes;
    EXPECT_EQ(read.gameId, g.game);
    EXPECT_EQ(read.score, g.score);
    EXPECT_EQ(read.account, g.account);
  }
}

TEST(GoldenPackets, RegistrationWrittenByTheClientAndReadByTheService) {
  for (const golden::Registration& g : golden::Registrations()) {
    const std::string bytes = golden::Bytes(g.bytes);
    // The record has one fixed size, so a golden row of the wrong length is caught here before the
    // contents are compared.
    ASSERT_EQ(bytes.size(), kRegistrationLength);
    EXPECT_EQ(RegistrationRequest(g.routerValue, g.game, g.name, g.password, g.email), bytes);
    RegistrationFields read;
    ASSERT_TRUE(ReadRegistrationRequest(bytes, &read));
    EXPECT_EQ(read.routerValue, g.routerValue);
    EXPECT_EQ(read.gameId, g.game);
    EXPECT_EQ(read.name, g.name);
    EXPECT_EQ(read.password, g.password);
    EXPECT_EQ(read.email, g.email);
  }
}

TEST(GoldenPackets, RouterReplyWrittenByTheServiceAndReadByTheClient) {
  for (const golden::RouterReply& g : golden::RouterReplies()) {
    const std::string bytes = golden::Bytes(g.bytes);
    std::vector<FrontEndEntry> entries;
    for (const auto& e : g.entries) entries.push_back({e.first, e.second});
    EXPECT_EQ(RouterReplyPacket(entries, g.routerValue), bytes) << g.bytes;
    RouterList list;
    ASSERT_TRUE(ParseRouterReply(Data(bytes), static_cast<int>(bytes.size()), &list)) << g.bytes;
    // The client reads four bytes at fixed offset 23, which is 4 length bytes, 1 count byte and
    // one 18-byte entry. With two or more entries that offset lies inside the second one, so the
    // expected value is kept apart from the value written.
    EXPECT_EQ(list.routerValue, g.readAt23);
    // The loop below indexes both lists with the same i, so unequal sizes must end the test first.
    ASSERT_EQ(list.entries.size(), entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
      EXPECT_EQ(list.entries[i].host, entries[i].host);
      EXPECT_EQ(list.entries[i].port, entries[i].port);
    }
  }
}

TEST(GoldenPackets, AcknowledgementWrittenByTheServiceAndReadByTheClient) {
  for (const golden::Ack& g : golden::Acks()) {
    const std::string bytes = golden::Bytes(g.bytes);
    EXPECT_EQ(AckPacket(g.type, g.code), bytes) << g.bytes;
    // The expected type is passed in, and a code is only reported when the packet's type byte
    // matches it.
    const Reply reply = ReadReply(Data(bytes), static_cast<int>(bytes.size()), g.type);
    EXPECT_EQ(reply.outcome, ReplyOutcome::kAck);
    EXPECT_EQ(reply.ack, g.code);
  }
}

// Over-long texts: the client never writes them, and the service does not read them (nothing
// behind the protocol's bounds is hashed or stored).
TEST(ServerCodec, TextsBeyondTheProtocolsBoundsAreNotRead) {
  const std::string longest(kMaxLoginText, 'a'), tooLong(kMaxLoginText + 1, 'a');
  // Frames a body by hand, since the client's builder gives an empty string for an over-long text.
  // The length counts its own four bytes: a 10-byte body gets the prefix 14.
  auto packet = [](const std::string& body) { return U32LE(static_cast<uint32_t>(4 + body.size())) + body; };
  const std::string header = std::string(8, '\0');  // router value and game, or game and score
  LoginFields login;
  EXPECT_TRUE(ReadLoginRequest(LoginRequest(1, 2, longest, longest), &login));
  EXPECT_EQ(login.password, longest);
  EXPECT_TRUE(LoginRequest(1, 2, "a", tooLong).empty()) << "the client's builder refuses it";
  // One text at a time is too long, first the password and then the name, so each bound is shown
  // to work without the other.
  EXPECT_FALSE(ReadLoginRequest(packet("\x6C" + header + "a" + '\0' + tooLong + '\0'), &login));
  EXPECT_FALSE(ReadLoginRequest(packet("\x6C" + header + tooLong + '\0' + "a" + '\0'), &login));
  UploadFields upload;
  EXPECT_FALSE(ReadUploadRequest(packet("\x6D" + header + tooLong + '\0'), &upload));
}

TEST(ServerCodec, TakeFrameHandsOutWholePacketsOnly) {
  // Nine bytes: one whole 6-byte packet, then three bytes that are not yet a length prefix.
  std::string stream = golden::Bytes("06 00 00 00 6C 01 06 00 00");
  std::string packet;
  EXPECT_EQ(TakeFrame(stream, &packet), FrameState::kWhole);
  EXPECT_EQ(packet, golden::Bytes("06 00 00 00 6C 01"));
  // The first call removed its packet from the stream. The three bytes left must stay, so that
  // later bytes can complete the prefix.
  EXPECT_EQ(TakeFrame(stream, &packet), FrameState::kIncomplete);
  EXPECT_EQ(stream.size(), 3u);
  // A length of 4 covers only the prefix itself and leaves no room for the type byte. The smallest
  // legal packet is 5 bytes.
  std::string broken = golden::Bytes("04 00 00 00 6C");
  EXPECT_EQ(TakeFrame(broken, &packet), FrameState::kBroken);
  EXPECT_EQ(broken.size(), 5u) << "nothing taken";
  // Only the prefix is present, yet the answer is broken and not incomplete: the length is judged
  // before the body arrives, so nobody waits for 8193 bytes.
  std::string huge = golden::Bytes("01 20 00 00");  // 8193
  EXPECT_EQ(TakeFrame(huge, &packet), FrameState::kBroken);
}
