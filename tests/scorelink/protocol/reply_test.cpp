// A front-end's reply as the exchanges read it: the type byte, then the acknowledgement code.
#include "protocol/reply.h"

#include <gtest/gtest.h>

#include <string>

#include "protocol/byte_codec.h"
#include "protocol/service_requests.h"

using namespace scorelink;

namespace {

// Builds small framed packets and checks how a reply to a login is classed. The type byte is
// compared first, and only a matching packet goes on to have its code read. Type and length are
// reported in each case, while the code stays 0 unless the outcome is an acknowledgement.
std::string Framed(const std::string& body) { return U32LE(static_cast<uint32_t>(4 + body.size())) + body; }

}  // namespace

TEST(Reply, TypeThenAcknowledgement) {
  const std::string login(1, static_cast<char>(kLoginPacket));
  // The last row lacks a code and has the wrong type, and the type wins over the length. Code 0xC8
  // must come out as 200; read as a signed char it would be -56. Bytes behind the code change the
  // length but not the outcome.
  struct Case {
    const char* what;
    std::string packet;
    ReplyOutcome outcome;
    int type, length, ack;
  } cases[] = {
      {"code 1", Framed(login + '\x01'), ReplyOutcome::kAck, kLoginPacket, 6, 1},
      {"code 0", Framed(login + '\0'), ReplyOutcome::kAck, kLoginPacket, 6, 0},
      {"codes are unsigned", Framed(login + '\xC8'), ReplyOutcome::kAck, kLoginPacket, 6, 200},
      {"bytes behind the code", Framed(login + "\x07xyz"), ReplyOutcome::kAck, kLoginPacket, 9, 7},
      {"another exchange's reply", Framed("m\x01"), ReplyOutcome::kWrongType, kUploadPacket, 6, 0},
      {"type byte only", Framed(login), ReplyOutcome::kTooShort, kLoginPacket, 5, 0},
      {"another type, no code", Framed("n"), ReplyOutcome::kWrongType, kRegistrationPacket, 5, 0},
  };
  for (const Case& c : cases) {
    Reply r = ReadReply(reinterpret_cast<const unsigned char*>(c.packet.data()), static_cast<int>(c.packet.size()),
                        kLoginPacket);
    EXPECT_EQ(r.outcome, c.outcome) << c.what;
    EXPECT_EQ(r.type, c.type) << c.what;
    EXPECT_EQ(r.length, c.length) << c.what;
    EXPECT_EQ(r.ack, c.ack) << c.what;
  }
}
