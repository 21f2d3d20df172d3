// Connection sockets that wait for bytes with a 0-byte read before they read into their buffer:
// the session still sees one read completion per Read, with the bytes where a plain read puts
// them, the bytes held for the reader stay, and a connection that ends while the wait is
// posted still ends the read.
#include <gtest/gtest.h>
#include <wirekit/read_write_socket.h>

#include <cstring>
#include <string>

#include "recording_session.h"
#include "scoped_setting.h"

namespace wirekit_test {
namespace {

using Socket = KAsyncReadWriteSocketBase;
const DWORD kLean = Socket::kOptionRead | Socket::kOptionWrite | Socket::kOptionLeanIdle;

// Every Read here counts as one after an idle connection, unless a test says otherwise.
class LeanIdleTest : public AsyncTest {
 protected:
  ScopedSetting<unsigned long> every_read_waits_{&wirekit::detail::Settings::leanIdleAfterMs, 0};
};

// The wait's result records the key of its completion; a Read that read at once leaves it alone.
class LeanSocket : public OpenSocket {
 public:
  using OpenSocket::OpenSocket;
  bool WaitedFirst() {
    const bool waited = idle_read_->key != nullptr;
    idle_read_->key = nullptr;
    return waited;
  }
};

char* Data(KBufferImpl& buffer) { return static_cast<char*>(buffer); }

size_t ReadsDelivered(RecordingSession& session) {
  size_t reads = 0;
  for (const Delivery& d : session.Deliveries()) reads += d.handler == Handler::Read ? 1 : 0;
  return reads;
}

TEST_F(LeanIdleTest, ReadsDeliverOnceWithTheBytesWhereAPlainReadPutsThemAndKeepTheHeldBytes) {
  OpenSocket& socket = NewSocket(kLean);
  SOCKET peer = Connect(socket);
  // The wait goes out before any byte is there.
  ASSERT_EQ(1, socket.Read());
  ASSERT_EQ(5, send(peer, "hello", 5, 0));
  ASSERT_TRUE(session_.WaitFor(1));
  EXPECT_EQ(Handler::Read, session_.Deliveries()[0].handler);
  EXPECT_EQ(5u, session_.Deliveries()[0].bytes);
  EXPECT_EQ("hello", Text(Data(socket.GetBufferToRead()), 5));

  // 5000 bytes held for the reader, more than a page, and 10 more expected behind them.
  const std::string held(5000, 'h');
  std::memcpy(Data(socket.GetBufferToRead()), held.data(), held.size());
  socket.SetBytesRead(static_cast<DWORD>(held.size()));
  socket.GetBytesToRead() = 10;
  ASSERT_EQ(1, socket.Read());
  ASSERT_EQ(10, send(peer, "0123456789", 10, 0));
  ASSERT_TRUE(session_.WaitFor(2));
  EXPECT_EQ(10u, session_.Deliveries()[1].bytes);
  EXPECT_EQ(held, Text(Data(socket.GetBufferToRead()), held.size()));
  EXPECT_EQ("0123456789", Text(Data(socket.GetBufferToRead()) + held.size(), 10));

  EXPECT_EQ(2u, socket.GetReadOperations()) << "one per Read";
  EXPECT_EQ(2u, ReadsDelivered(session_));
}

TEST_F(LeanIdleTest, OnlyAReadOfAConnectionThatWasIdleWaitsFirst) {
  sockets_.emplace_back(new LeanSocket(&session_, Socket::kDefaultBufferSize, Socket::kDefaultBufferSize, kLean));
  LeanSocket& socket = static_cast<LeanSocket&>(*sockets_.back());
  SOCKET peer = Connect(socket);
  const struct {
    const char* read;
    unsigned long idle_after_ms;
    bool waits;
  } reads[] = {// every gap between these Reads is far shorter than a minute
               {"the first", 60000, true},
               {"a busy one", 60000, false},
               {"another busy one", 60000, false},
               {"one after the idle time", 0, true}};
  size_t seen = 0;
  for (const auto& r : reads) {
    SCOPED_TRACE(r.read);
    ScopedSetting<unsigned long> idle_after(&wirekit::detail::Settings::leanIdleAfterMs, r.idle_after_ms);
    ASSERT_EQ(1, socket.Read());
    ASSERT_EQ(3, send(peer, "abc", 3, 0));
    ASSERT_TRUE(session_.WaitFor(++seen));
    EXPECT_EQ(3u, session_.Deliveries().back().bytes);
    EXPECT_EQ("abc", Text(Data(socket.GetBufferToRead()), 3));
    EXPECT_EQ(r.waits, socket.WaitedFirst());
  }
}

TEST_F(LeanIdleTest, AConnectionThatEndsWhileTheWaitIsPostedEndsTheRead) {
  const struct {
    const char* how;
    bool peer_closes;  // else this end closes
  } cases[] = {{"peer closes", true}, {"closed here", false}};
  size_t expected = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    OpenSocket& socket = NewSocket(kLean);
    SOCKET peer = Connect(socket);
    ASSERT_EQ(1, socket.Read());
    if (c.peer_closes) {
      shutdown(peer, SD_SEND);
    } else {
      socket.Close();
    }
    ++expected;
    ASSERT_TRUE(session_.WaitFor(expected));
    const Delivery got = session_.Deliveries().back();
    EXPECT_EQ(Handler::Read, got.handler);
    EXPECT_EQ(0u, got.bytes);
    if (!c.peer_closes) {
      EXPECT_EQ(0, got.ok);
    }
  }
  EXPECT_FALSE(session_.WaitFor(expected + 1, 200)) << "one completion per Read";
}

}  // namespace
}  // namespace wirekit_test
