// KTCPSocketBase: receiving into its own buffer, counters and time stamps.
#include <wirekit/tcp_socket.h>

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>

#include "loopback_pair.h"

using namespace wirekit_test;

namespace {

// Records what Read hands to the hook, and still behaves as the base.
class RecordingSocket : public KTCPSocketBase {
 public:
  // The base returns the offset at which the new bytes start: with 5 bytes already counted, a read
  // of 2 more returns 5. The base has to be called, since it also keeps the counter that the tests
  // check.
  unsigned long OnReading(unsigned long count) override {
    ++calls;
    last_count = count;
    last_offset = KTCPSocketBase::OnReading(count);
    return last_offset;
  }
  int calls = 0;
  unsigned long last_count = 0;
  unsigned long last_offset = 0;
};

// Connects the recording socket to a plain Winsock peer, so a test can send bytes from `peer_` and
// watch what Read does with them.
class TCPSocketTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(winsock_.started());
    unsigned short port = 0;
    listener_ = ListenOnLoopback(port);
    ASSERT_NE(INVALID_SOCKET, listener_);
    ASSERT_EQ(1, socket_.Create(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    ASSERT_EQ(1, socket_.Connect("127.0.0.1", port));
    peer_ = AcceptWithin(listener_, 2000);
    ASSERT_NE(INVALID_SOCKET, peer_);
  }
  void TearDown() override {
    if (peer_ != INVALID_SOCKET) closesocket(peer_);
    closesocket(listener_);
  }
  // Reads until the counter reaches the wanted value; a bounded number of blocking reads.
  void ReadUntil(unsigned long wanted) {
    for (int i = 0; i < 10 && socket_.GetBytesRead() < wanted; ++i) ASSERT_EQ(1, socket_.Read());
    ASSERT_EQ(wanted, socket_.GetBytesRead());
  }

  // Declared before the socket object and so destroyed after it: the socket's destructor closes
  // its handle while Winsock is still running.
  WinsockScope winsock_;
  SOCKET listener_ = INVALID_SOCKET;
  SOCKET peer_ = INVALID_SOCKET;
  RecordingSocket socket_;
};

TEST(TCPSocketNewTest, StartsWithAFullSizeBufferAndNothingStamped) {
  KTCPSocketBase socket;
  EXPECT_EQ(8096u, static_cast<unsigned int>(socket.GetBufferToRead()));
  EXPECT_NE(nullptr, static_cast<char*>(socket.GetBufferToRead()));
  EXPECT_EQ(0u, socket.GetBytesRead());
  EXPECT_EQ(0u, socket.GetBytesToRead());
  EXPECT_EQ(0, socket.TimeLastReading());
  EXPECT_EQ(0, socket.TimeLastWriting());
  EXPECT_EQ(INVALID_SOCKET, socket.GetSocket());
  // The base hook for sending returns the count it was given.
  EXPECT_EQ(17u, socket.OnSending(17));
}

TEST_F(TCPSocketTest, ReadAppendsBehindTheBytesAlreadyRead) {
  // Taken before anything is sent, so the stamp of the read can be equal to it or later, but not
  // earlier.
  const long before = static_cast<long>(std::time(nullptr));
  send(peer_, "hello", 5, 0);
  ReadUntil(5);
  send(peer_, "ab", 2, 0);
  ReadUntil(7);
  EXPECT_EQ(5u, socket_.last_offset);
  EXPECT_EQ(0, std::memcmp("helloab", static_cast<char*>(socket_.GetBufferToRead()), 7));
  EXPECT_GE(socket_.TimeLastReading(), before);
  EXPECT_EQ(0, socket_.TimeLastWriting());
}

TEST_F(TCPSocketTest, FullBufferReceivesNothingAndLeavesTheErrorCode) {
  // The accessor returns a reference, so the test can set the counter itself. At 8096, the size of
  // the buffer, no room is left for another byte.
  socket_.GetBytesRead() = 8096;
  send(peer_, "z", 1, 0);
  // Waits until the byte has arrived; without this, a Read that returns 0 could simply have been
  // too early.
  ASSERT_EQ(1, socket_.IsReadable(0, 2));
  WSASetLastError(0);
  EXPECT_EQ(0, socket_.Read());
  // A full buffer and a failed receive both return 0. The untouched error code is what tells them
  // apart.
  EXPECT_EQ(0, WSAGetLastError());
  EXPECT_EQ(0, socket_.calls);
  EXPECT_EQ(1, socket_.IsReadable(0, 0));  // the byte is still waiting
}

TEST_F(TCPSocketTest, OrderlyCloseReadsZeroBytesAndStampsTheTime) {
  closesocket(peer_);
  peer_ = INVALID_SOCKET;
  const long before = static_cast<long>(std::time(nullptr));
  // The end of the stream counts as a successful read: the result is 1, the hook is called with 0
  // and the counter does not move. A caller has to notice the close from that.
  EXPECT_EQ(1, socket_.Read());
  EXPECT_EQ(1, socket_.calls);
  EXPECT_EQ(0u, socket_.last_count);
  EXPECT_EQ(0u, socket_.GetBytesRead());
  EXPECT_GE(socket_.TimeLastReading(), before);
}

TEST_F(TCPSocketTest, ReceiveErrorKeepsTheCounters) {
  socket_.GetBytesRead() = 3;
  // Calls the base version on purpose. The Close of this class would also reset the counters, and
  // then the 3 could not show that the failed Read left them alone.
  socket_.KSocketBase::Close();
  EXPECT_EQ(0, socket_.Read());
  EXPECT_EQ(WSAENOTSOCK, WSAGetLastError());
  EXPECT_EQ(3u, socket_.GetBytesRead());
  EXPECT_EQ(0, socket_.calls);
}

TEST_F(TCPSocketTest, SendStampsOnlyWhenItSucceeds) {
  EXPECT_EQ(4, socket_.Send("ping", 4));
  const long stamped = socket_.TimeLastWriting();
  EXPECT_NE(0, stamped);

  // Has no socket at all, so Send fails and the time of last writing must stay 0.
  KTCPSocketBase unconnected;
  EXPECT_EQ(SOCKET_ERROR, unconnected.Send("ping", 4));
  EXPECT_EQ(0, unconnected.TimeLastWriting());
}

TEST_F(TCPSocketTest, CloseResetsTheCounters) {
  socket_.GetBytesRead() = 12;
  socket_.GetBytesToRead() = 30;
  EXPECT_EQ(1, socket_.Close());
  EXPECT_EQ(0u, socket_.GetBytesRead());
  EXPECT_EQ(0u, socket_.GetBytesToRead());
  // The handle is already gone, so the second Close reports 0, as the base class does.
  EXPECT_EQ(0, socket_.Close());
}

}  // namespace
