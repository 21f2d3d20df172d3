// Connection sockets whose reads offer a span of the read buffer that grows with the messages
// and shrinks back after small ones; the bytes land where a plain read puts them.
#include <gtest/gtest.h>
#include <wirekit/read_write_socket.h>

#include <string>

#include "recording_session.h"
#include "scoped_setting.h"

namespace wirekit_test {
namespace {

using Socket = KAsyncReadWriteSocketBase;

// The span a Read offered is the first entry of the read descriptor list.
class GrowingSocket : public OpenSocket {
 public:
  using OpenSocket::OpenSocket;
  // Meaningful only after a Read has filled the list; both tests call it before the peer sends,
  // while that read is still pending.
  DWORD Offered() const { return read_list_[0].len; }
};

class GrowingReadTest : public AsyncTest {
 protected:
  // Fixture members, so both settings are in force before a test body creates its socket.
  ScopedSetting<unsigned long> start_{&wirekit::detail::Settings::growingReadStartBytes, 4096};
  ScopedSetting<unsigned long> shrink_after_{&wirekit::detail::Settings::growingReadShrinkAfter, 3};
};

TEST_F(GrowingReadTest, TheSpanGrowsWithReadsThatFillItAndShrinksBackAfterSmallOnes) {
  // A 65536-byte read buffer stays well above the largest span expected here, 20480, so the
  // buffer's end never limits the growth.
  sockets_.emplace_back(new GrowingSocket(&session_, 65536, Socket::kDefaultBufferSize,
                                          Socket::kOptionRead | Socket::kOptionWrite | Socket::kOptionGrowingRead));
  GrowingSocket& socket = static_cast<GrowingSocket&>(*sockets_.back());
  SOCKET peer = Connect(socket);
  // Each row depends on the bytes of the rows before it, so their order matters. Growing: 12288
  // filled gives 18432, rounded up to five pages, 20480. Shrinking: after three 16-byte reads half
  // of 20480 is 10240, rounded up to 12288; three more give 6144, rounded up to 8192.
  const struct {
    const char* read;
    int send;  // bytes the peer sends after the Read
    DWORD offered;
  } reads[] = {{"the first offers the start", 4096, 4096},
               {"a read that filled it grows it by half, in whole pages", 8192, 8192},
               {"and again", 12288, 12288},
               {"a message of a round size fits with a page to spare", 16384, 20480},
               {"a read that took more than a quarter keeps it", 16, 20480},
               {"small reads keep it", 16, 20480},
               {"for a while", 16, 20480},
               {"the third small read in a row halves it, in whole pages", 16, 12288},
               {"it keeps the half", 16, 12288},
               {"for a while again", 16, 12288},
               {"and halves again", 16, 8192},
               {"keeps it", 16, 8192},
               {"for a while", 16, 8192},
               {"down to the start", 16, 4096},
               {"and no further", 16, 4096}};
  size_t seen = 0;
  for (const auto& r : reads) {
    SCOPED_TRACE(r.read);
    ASSERT_EQ(1, socket.Read());
    EXPECT_EQ(r.offered, socket.Offered());
    // A new letter each round, so bytes left in the buffer by an earlier read can't pass for this
    // message.
    const std::string message(static_cast<size_t>(r.send), static_cast<char>('a' + seen % 26));
    ASSERT_EQ(r.send, send(peer, message.data(), r.send, 0));
    // The count is cumulative over the session's deliveries, hence the increment before the wait.
    ASSERT_TRUE(session_.WaitFor(++seen));
    // Fatal, because a message split over two reads would shift the spans of all later rows.
    ASSERT_EQ(static_cast<DWORD>(r.send), session_.Deliveries().back().bytes) << "one segment on loopback";
    EXPECT_EQ(message, Text(static_cast<char*>(socket.GetBufferToRead()), message.size()));
  }
}

TEST_F(GrowingReadTest, BytesExpectedBehindHeldOnesGoBehindThemWithinTheSpan) {
  sockets_.emplace_back(new GrowingSocket(&session_, 65536, Socket::kDefaultBufferSize,
                                          Socket::kOptionRead | Socket::kOptionWrite | Socket::kOptionGrowingRead));
  GrowingSocket& socket = static_cast<GrowingSocket&>(*sockets_.back());
  SOCKET peer = Connect(socket);
  // With 100 bytes held, 65436 of the buffer remain, more than the 4096 span; the 10 expected
  // bytes don't narrow the offer.
  socket.SetBytesRead(100);
  socket.GetBytesToRead() = 10;
  ASSERT_EQ(1, socket.Read());
  EXPECT_EQ(4096u, socket.Offered()) << "the rest of the buffer, cut to the span";
  ASSERT_EQ(10, send(peer, "0123456789", 10, 0));
  ASSERT_TRUE(session_.WaitFor(1));
  EXPECT_EQ("0123456789", Text(static_cast<char*>(socket.GetBufferToRead()) + 100, 10));
}

}  // namespace
}  // namespace wirekit_test
