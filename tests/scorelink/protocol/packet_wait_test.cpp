// Sending, draining and the bounded wait for whole packets, against a scripted loopback peer.
#include "protocol/packet_wait.h"

#include <string>

#include "protocol/packet_channel.h"
#include "protocol_fixture.h"
#include "returns_within.h"

using namespace scorelink;
using namespace testing_support;

namespace {

// Exercises the packet wait and the send queue over loopback against a peer that follows a script.
// Received bytes gather in the connection's buffer, and a wait hands out one packet at a time and
// leaves the rest for the next call. The cases cover split, joined and unfinished packets,
// silence, a close by the peer and bad lengths. Those about not waiting raise the deadline far
// above the test's own limit, so a return in time cannot come from the deadline.
std::string PacketOf(size_t length, char fill = 'x') {
  return U32LE(static_cast<uint32_t>(length)) + std::string(length - 4, fill);
}

// Uses the packet's length and not a terminator, because packets contain NUL bytes.
std::string AsString(const Packet& packet) {
  return std::string(reinterpret_cast<const char*>(packet.bytes.get()), packet.length);
}

// The connection starts without a socket, which two cases rely on. The others connect it to their
// own peer, or use a fresh one for each round of a loop.
class PacketWaitTest : public ProtocolTest {
 protected:
  // Runs one wait and returns how long it took.
  ULONGLONG TimedWait(bool expected) {
    ULONGLONG start = GetTickCount64();
    EXPECT_EQ(WaitForPacket(connection_, packet_), expected);
    return GetTickCount64() - start;
  }
  ServiceConnection connection_;
  Packet packet_;
};

}  // namespace

TEST_F(PacketWaitTest, PacketSplitAtEveryByteBoundaryComesOutWhole) {
  const std::string sent = U32LE(10) +
                           "m\x01"
                           "abcd";
  TestPeer peer;
  // One script sends the 10-byte packet nine times, cut after byte 1 up to byte 9, so cuts inside
  // the length prefix are included. All go over one connection, and a miscounted byte would upset
  // the packets that follow.
  for (size_t cut = 1; cut < sent.size(); ++cut) peer.SendPieces(sent, {cut}, 10);
  peer.Hold();
  Connect(peer, connection_);
  for (size_t cut = 1; cut < sent.size(); ++cut) {
    ASSERT_TRUE(WaitForPacket(connection_, packet_)) << "cut at " << cut;
    EXPECT_EQ(AsString(packet_), sent) << "cut at " << cut;
  }
  // Nothing may remain: nine packets were sent and nine were taken.
  EXPECT_EQ(connection_.ReceiveBuffer().Size(), 0);
}

TEST_F(PacketWaitTest, TwoPacketsInOnePieceComeOutOneAfterTheOther) {
  const std::string first = U32LE(6) + "l\x01", second = PacketOf(1500, 'y');
  TestPeer peer;
  peer.Send(first + second).Hold();
  Connect(peer, connection_);
  // The first wait may already have read bytes of the second packet. They must stay in the buffer
  // for the next wait.
  ASSERT_TRUE(WaitForPacket(connection_, packet_));
  EXPECT_EQ(AsString(packet_), first);
  ASSERT_TRUE(WaitForPacket(connection_, packet_));
  EXPECT_EQ(AsString(packet_), second);
}

TEST_F(PacketWaitTest, PacketsOfExactlyAndOverAPieceAreHandedOutWithoutWaiting) {
  // A pass that waited out a step, or the deadline, would not end within the test's wait.
  ScopedSetting<unsigned> step(&Settings::replyStepMs, 30000u);
  ScopedSetting<unsigned> deadline(&Settings::replyDeadlineMs, 60000u);
  // 1000 bytes fill one piece exactly, while 4595 bytes go over it. The exact size is the delicate
  // one, as a full piece does not tell whether more follows.
  for (size_t length : {size_t(1000), size_t(4595)}) {
    TestPeer peer;
    peer.Send(PacketOf(length)).Hold();
    ServiceConnection fresh;
    Connect(peer, fresh);
    // The whole packet has to be sent before the wait starts, or a slow peer could look like a
    // wait that sat out a step.
    ASSERT_TRUE(peer.WaitScriptDone());
    bool got = false;
    EXPECT_TRUE(ReturnsWithin(3000, [&] { got = WaitForPacket(fresh, packet_); })) << length;
    ASSERT_TRUE(got) << length;
    EXPECT_EQ(packet_.length, static_cast<int>(length));
  }
}

TEST_F(PacketWaitTest, SilenceFailsAtTheDeadlineAndKeepsThePartialPacket) {
  TestPeer peer;
  // The prefix announces 2000 bytes and 1500 arrive, so the length is legal and only the last 500
  // bytes are lacking.
  peer.Send(PacketOf(2000).substr(0, 1500)).Hold();
  Connect(peer, connection_);
  ULONGLONG took = 0;
  EXPECT_TRUE(ReturnsWithin(3000, [&] { took = TimedWait(false); })) << "the deadline is " << kDeadlineMs << " ms";
  // The tick count moves in steps of some 10 to 16 ms, so a full wait can measure slightly short.
  EXPECT_GE(took, kDeadlineMs - 20);
  EXPECT_EQ(connection_.ReceiveBuffer().Size(), 1500);
  EXPECT_EQ(connection_.ErrorCode(), 0) << "a slow peer is not a broken one";
  EXPECT_FALSE(packet_);
}

TEST_F(PacketWaitTest, TrickleCannotStretchTheDeadline) {
  TestPeer peer;
  peer.Trickle(PacketOf(400), 25);  // would take 10 s to complete
  Connect(peer, connection_);
  ULONGLONG took = 0;
  // Bytes keep arriving, so a limit on silence alone would never fire. The deadline has to count
  // from the start of the wait.
  EXPECT_TRUE(ReturnsWithin(3000, [&] { took = TimedWait(false); })) << "the deadline is " << kDeadlineMs << " ms";
  EXPECT_GE(took, kDeadlineMs - 20);
  EXPECT_GT(connection_.ReceiveBuffer().Size(), 2) << "bytes did arrive during the wait";
}

TEST_F(PacketWaitTest, CloseMidPacketEndsTheWaitAtOnceAsPeerClosed) {
  TestPeer peer;
  peer.Send(PacketOf(50).substr(0, 20)).CloseConnection();
  Connect(peer, connection_);
  ASSERT_TRUE(peer.WaitScriptDone());
  // With the deadline at 60 s, a return within 3 s can only be due to the close.
  ScopedSetting<unsigned> deadline(&Settings::replyDeadlineMs, 60000u);
  EXPECT_TRUE(ReturnsWithin(3000, [&] { TimedWait(false); })) << "not at the deadline";
  EXPECT_EQ(connection_.ErrorCode(), ClientSocket::kPeerClosed);
  EXPECT_EQ(Log(), "ReadAllData: winsock_err=-2\n");
  // Once the close has been seen, reading and flushing must both refuse, so a caller cannot go on
  // with a half-dead connection.
  EXPECT_FALSE(connection_.ReadAllData()) << "the channel stays failed";
  EXPECT_FALSE(connection_.FlushSend());
}

// What a read pass saw, as the reply wait decides on it.
TEST_F(PacketWaitTest, ReadPassSaysWhatItSaw) {
  EXPECT_EQ(connection_.ReadAvailable().outcome, ReadPass::kPollFailed) << "no socket to poll";
  EXPECT_EQ(connection_.ErrorCode(), 0) << "a failed poll leaves the channel as it was";

  TestPeer peer;
  peer.Pause(300).Send("1234567").CloseConnection();
  Connect(peer, connection_);
  // The peer pauses for 300 ms first, so this pass finds an open but silent socket and must return
  // without waiting for data.
  EXPECT_EQ(connection_.ReadAvailable().outcome, ReadPass::kNothing);
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(connection_.Socket().Handle(), &readable);
  timeval wait = {2, 0};
  // Winsock ignores the first argument. A result of 1 means readable, which covers waiting bytes
  // as well as a close by the peer.
  ASSERT_EQ(select(0, &readable, nullptr, nullptr, &wait), 1);
  ReadPass pass = connection_.ReadAvailable();
  // The seven bytes and the close may show up in one pass or in two. If this pass saw only the
  // bytes, wait for the close and read once more; both paths end at the same checks.
  if (pass.outcome == ReadPass::kBytes) {
    EXPECT_EQ(pass.bytes, 7);
    ASSERT_TRUE(peer.WaitScriptDone());
    // select rewrites the set it is given, so the handle is added again before the second call.
    FD_SET(connection_.Socket().Handle(), &readable);
    ASSERT_EQ(select(0, &readable, nullptr, nullptr, &wait), 1);
    pass = connection_.ReadAvailable();
  }
  EXPECT_EQ(pass.outcome, ReadPass::kClosed) << "the peer closed";
  EXPECT_EQ(connection_.ReceiveBuffer().Size(), 7) << "what came before the close is kept";
  EXPECT_EQ(connection_.ErrorCode(), ClientSocket::kPeerClosed);
}

TEST_F(PacketWaitTest, LengthPrefixOutOfBoundsBreaksTheConnection) {
  ScopedSetting<unsigned> deadline(&Settings::replyDeadlineMs, 60000u);  // broken at once, not at the deadline
  struct Case {
    uint32_t length;
    const char* log;
  } cases[] = {
      {0, "ExtractPacket: bad packet length 0\n"},
      {3, "ExtractPacket: bad packet length 3\n"},
      {4, "ExtractPacket: bad packet length 4\n"},
      {8193, "ExtractPacket: bad packet length 8193\n"},
      {0x7FFFFFFF, "ExtractPacket: bad packet length 2147483647\n"},
  };
  for (const Case& c : cases) {
    ResetLog();
    TestPeer peer;
    // Bytes follow the bad prefix so that the case can show they are dropped too.
    peer.Send(U32LE(c.length) + "m\x01 and more").Hold();
    ServiceConnection fresh;
    Connect(peer, fresh);
    ASSERT_TRUE(peer.WaitScriptDone());
    // Starts as true, so the check below passes only if the wait really returned false.
    bool got = true;
    EXPECT_TRUE(ReturnsWithin(3000, [&] { got = WaitForPacket(fresh, packet_); })) << c.length;
    EXPECT_FALSE(got) << c.length;
    EXPECT_EQ(fresh.ErrorCode(), PacketChannel::kFramingError) << c.length;
    // After a bad length there is no way to tell where the next packet begins, so the buffered
    // bytes are useless.
    EXPECT_EQ(fresh.ReceiveBuffer().Size(), 0) << "nothing out of step is kept";
    EXPECT_EQ(Log(), c.log);
  }
}

TEST_F(PacketWaitTest, CloseKeepsReceivedBytesAndAConnectStartsSound) {
  TestPeer first;
  first.Send(PacketOf(30).substr(0, 10)).CloseConnection();
  Connect(first, connection_);
  ASSERT_TRUE(first.WaitScriptDone());
  EXPECT_FALSE(WaitForPacket(connection_, packet_));
  EXPECT_TRUE(connection_.Close());
  // Closing ends the socket but clears neither the received bytes nor the error code. The next
  // connect resets the code and still leaves the bytes.
  EXPECT_EQ(connection_.ReceiveBuffer().Size(), 10);
  EXPECT_EQ(connection_.ErrorCode(), ClientSocket::kPeerClosed) << "until the next connect";

  TestPeer second;
  // These 20 bytes carry no prefix of their own. Behind the 10 bytes kept from the first peer they
  // complete its 30-byte packet.
  second.Send(std::string(20, 'x')).Hold();
  Connect(second, connection_);
  EXPECT_EQ(connection_.ErrorCode(), 0);
  ASSERT_TRUE(WaitForPacket(connection_, packet_)) << "the old bytes stay in front of the new ones";
  EXPECT_EQ(packet_.length, 30);
}

TEST_F(PacketWaitTest, SendPacketQueuesBehindQueuedBytesAndFlushKeepsOrder) {
  TestPeer peer;
  peer.Receive(9).Hold();
  Connect(peer, connection_);
  // Filling the queue directly makes the next send find bytes ahead of it. Sending past them would
  // put "defghi" before "abc" on the wire.
  connection_.SendQueue().Append("abc", 3);
  EXPECT_TRUE(connection_.SendPacket("defghi", 6));
  EXPECT_EQ(connection_.SendQueue().Size(), 9) << "appended although the socket could take it";
  EXPECT_TRUE(connection_.FlushSend());
  EXPECT_EQ(connection_.SendQueue().Size(), 0);
  ASSERT_TRUE(peer.WaitScriptDone());
  EXPECT_EQ(peer.Received(), "abcdefghi");
}

TEST_F(PacketWaitTest, SendPacketOfNothingOnAnEmptyQueueFails) {
  TestPeer peer;
  peer.Hold();
  Connect(peer, connection_);
  // Sending nothing counts as a failure but does no harm to the connection: the next byte goes
  // straight out and leaves the queue empty.
  EXPECT_FALSE(connection_.SendPacket("", 0));
  EXPECT_TRUE(connection_.SendPacket("x", 1));
  EXPECT_EQ(connection_.SendQueue().Size(), 0);
}

TEST_F(PacketWaitTest, ConnectionWithoutSocketFailsTheWait) {
  EXPECT_FALSE(WaitForPacket(connection_, packet_));
  EXPECT_TRUE(connection_.Close()) << "closing a connection never opened";
}
