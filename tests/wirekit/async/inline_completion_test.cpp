// Connection sockets whose requests, when the system finishes them at once, are delivered on the
// issuing thread instead of through the port: which handles get marked, that every request is
// delivered once and in order, that the row of inline completions is bounded so that a busy
// connection leaves the worker to the others, that the completions a full row leaves to the
// worker's ready queue share the worker fairly with the port and are all delivered before Stop
// ends the worker, and a socket closed or freed by its handler in the middle of a row.
#include <gtest/gtest.h>
#include <wirekit/completion_host.h>
#include <wirekit/read_write_socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "loopback_pair.h"
#include "scoped_setting.h"

namespace wirekit_test {
namespace {

using Socket = KAsyncReadWriteSocketBase;
const DWORD kInline = Socket::kOptionRead | Socket::kOptionWrite | Socket::kOptionInlineCompletions;

// Handlers nested on this thread: a handler that runs while another is still on the stack was
// delivered inline by a request that the outer one issued.
thread_local int t_handlers = 0;

std::string Pattern(size_t length, int seed) {
  std::string bytes(length, '\0');
  for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<char>((i * 7 + seed) % 251);
  return bytes;
}

bool SendAll(SOCKET peer, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const int sent = send(peer, bytes.data() + done, static_cast<int>(bytes.size() - done), 0);
    if (sent <= 0) return false;
    done += static_cast<size_t>(sent);
  }
  return true;
}

// Each handler is a step that the test sets per socket; the session counts deliveries, how deep
// handlers nested and how many ran outside any other handler.
class StepSession : public KHostedSessionBase {
 public:
  using Step = std::function<void(Socket&, KAsyncResultImpl&)>;

  explicit StepSession(KCompletionHostImpl& host) : KHostedSessionBase(host, nullptr) {}

  int HandleRead(KAsyncReadResultImpl& result) override { return Run(on_read, result); }
  int HandleWrite(KAsyncWriteResultImpl& result) override { return Run(on_write, result); }

  Step on_read, on_write;
  std::atomic<long> delivered{0};
  std::atomic<long> nested{0};
  std::atomic<int> deepest{0};

 private:
  int Run(const Step& step, KAsyncResultImpl& result) {
    const int depth = ++t_handlers;
    ++delivered;
    if (depth > 1) ++nested;
    for (int seen = deepest; depth > seen && !deepest.compare_exchange_weak(seen, depth);) {
    }
    Socket& socket = *const_cast<Socket*>(static_cast<const Socket*>(static_cast<const KSocketBase*>(result.key)));
    if (step) step(socket, result);
    --t_handlers;
    return 0;
  }
};

// A signal that a handler raises and the test waits on.
class Flag {
 public:
  void Raise() {
    std::lock_guard<std::mutex> hold(lock_);
    raised_ = true;
    changed_.notify_all();
  }
  bool Wait(DWORD milliseconds = 5000) {
    std::unique_lock<std::mutex> hold(lock_);
    return changed_.wait_for(hold, std::chrono::milliseconds(milliseconds), [&] { return raised_; });
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  bool raised_ = false;
};

class InlineCompletionTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(winsock_.started()); }
  void TearDown() override {
    for (auto& socket : sockets_) socket->Close();
    // Every request these tests issue is delivered before the test ends; nothing is left.
    host_.Stop();
    sockets_.clear();
    for (SOCKET peer : peers_) closesocket(peer);
    if (listener_ != INVALID_SOCKET) closesocket(listener_);
  }

  void Start(unsigned workers) { ASSERT_TRUE(host_.Start(workers)); }

  // A socket on the accepted end of a new loopback connection; the peer end is returned.
  Socket& Connected(DWORD readSize, DWORD options, bool withPort, SOCKET& peer) {
    sockets_.push_back(Open(session_, readSize, options, withPort, peer));
    return *sockets_.back();
  }
  // The same on another session's host; the caller closes it before that host goes.
  std::unique_ptr<Socket> Open(StepSession& session, DWORD readSize, DWORD options, bool withPort, SOCKET& peer) {
    std::unique_ptr<Socket> socket(new Socket(&session, readSize, 0, options));
    if (withPort) socket->SetCompletionPort(session.Host().Port());
    if (listener_ == INVALID_SOCKET) listener_ = ListenOnLoopback(port_);
    peer = ConnectToLoopback(port_);
    peers_.push_back(peer);
    const SOCKET accepted = AcceptWithin(listener_, 2000);
    EXPECT_NE(INVALID_SOCKET, accepted);
    EXPECT_EQ(1, socket->Create(accepted, &session));
    return socket;
  }

  WinsockScope winsock_;
  KCompletionHostImpl host_;
  StepSession session_{host_};
  std::vector<std::unique_ptr<Socket>> sockets_;
  std::vector<SOCKET> peers_;
  SOCKET listener_ = INVALID_SOCKET;
  unsigned short port_ = 0;
};

TEST_F(InlineCompletionTest, OnlyASocketWithTheOptionAndAPortIsMarkedUntilItCloses) {
  Start(1);
  const struct {
    DWORD options;
    bool port;
    bool marked;
  } cases[] = {
      {kInline, true, true},
      {kInline, false, false},
      {Socket::kOptionRead | Socket::kOptionWrite, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "options " << c.options << ", port " << c.port);
    SOCKET peer;
    Socket& socket = Connected(64, c.options, c.port, peer);
    EXPECT_EQ(c.marked, socket.InlineCompletions());
    socket.Close();
    EXPECT_FALSE(socket.InlineCompletions());
  }
}

// An echo: every read is written back from the read buffer, and the next read goes out once the
// write is through. The peer's bytes are all there before the first read, so nearly every request
// finishes at once.
TEST_F(InlineCompletionTest, EchoDeliversEveryRequestOnceAndInOrderWithRowsBounded) {
  Start(2);
  ScopedSetting<unsigned long> row(&wirekit::detail::Settings::inlineCompletionsInRow, 4ul);
  SOCKET peer;
  Socket& socket = Connected(100, kInline, true, peer);
  ASSERT_TRUE(socket.InlineCompletions());
  const std::string sent = Pattern(64 * 1024, 3);
  ASSERT_TRUE(SendAll(peer, sent));

  std::atomic<long> issued{0};
  Flag ended;
  DWORD held = 0;  // one request of the socket is outstanding at a time: no lock needed
  // Counted before the request goes out: its completion may be delivered, on another thread too,
  // before the request step returns.
  auto issue = [&](const std::function<int()>& request) {
    ++issued;
    const int result = request();
    if (result != 1) --issued;
    return result;
  };
  session_.on_read = [&](Socket& s, KAsyncResultImpl& result) {
    if (!result.ok || result.bytes == 0) return ended.Raise();
    held = result.bytes;
    WSABUF echo = {held, static_cast<char*>(s.GetBufferToRead())};
    if (issue([&] { return s.Send(&echo, 1); }) != 1) ended.Raise();
  };
  session_.on_write = [&](Socket& s, KAsyncResultImpl& result) {
    // Loopback takes each small echo whole.
    EXPECT_EQ(held, result.bytes);
    if (issue([&] { return s.Read(); }) != 1) ended.Raise();
  };
  ASSERT_EQ(1, issue([&] { return socket.Read(); }));

  EXPECT_EQ(sent, ReceiveExactly(peer, sent.size()));
  shutdown(peer, SD_SEND);
  ASSERT_TRUE(ended.Wait());
  EXPECT_EQ(issued.load(), session_.delivered.load());
  // Rows happened, none longer than the bound: four inline handlers under one from the port.
  EXPECT_GT(session_.nested.load(), 0);
  EXPECT_LE(session_.deepest.load(), 5);
  EXPECT_GT(session_.delivered.load() - session_.nested.load(), 1) << "some completions went through the port";
}

// One worker; connection A has 4096 small reads waiting, B one read pending. B's byte is sent
// while A's row runs on the worker: B must be served long before A's bytes are through.
TEST_F(InlineCompletionTest, ABusyConnectionLeavesTheWorkerToAnother) {
  Start(1);
  SOCKET peer_a, peer_b;
  Socket& a = Connected(8, kInline, true, peer_a);
  Socket& b = Connected(8, kInline, true, peer_b);
  const size_t total = 32 * 1024;
  ASSERT_TRUE(SendAll(peer_a, Pattern(total, 1)));
  shutdown(peer_a, SD_SEND);

  std::atomic<size_t> a_bytes{0}, a_bytes_when_b{0};
  std::atomic<bool> b_sent{false};
  Flag a_ended, b_served;
  session_.on_read = [&](Socket& s, KAsyncResultImpl& result) {
    if (&s == &b) {
      a_bytes_when_b = a_bytes.load();
      return b_served.Raise();
    }
    if (!result.ok || result.bytes == 0) return a_ended.Raise();
    a_bytes += result.bytes;
    if (!b_sent.exchange(true)) send(peer_b, "b", 1, 0);
    if (s.Read() != 1) a_ended.Raise();
  };
  ASSERT_EQ(1, b.Read());
  ASSERT_EQ(1, a.Read());

  ASSERT_TRUE(b_served.Wait());
  ASSERT_TRUE(a_ended.Wait());
  EXPECT_EQ(total, a_bytes.load());
  EXPECT_LT(a_bytes_when_b.load(), total / 2);
}

// One worker; A and B have a thousand small reads waiting each, so each of their rows ends full
// and its next completion waits in the worker's ready queue (or, when that is full, in the port);
// C's read waits in the port. C's byte is sent while A and B run: C is served within a few turns
// of the port, A and B take turns, and every read is delivered.
TEST_F(InlineCompletionTest, AConnectionInThePortIsServedBetweenTheReadyOnes) {
  const unsigned long row = 4;
  const struct {
    unsigned long poll_every;
    unsigned long queue;  // a queue of 1 is full with one ready connection: the other's go to the port
    size_t turns_in_row;  // the most turns one ready connection gets before the other's next
  } cases[] = {{2, 4096, 1}, {8, 4096, 1}, {8, 1, 2}};
  for (const auto& k : cases) {
    const unsigned long poll_every = k.poll_every;
    SCOPED_TRACE(testing::Message() << "poll every " << poll_every << ", queue " << k.queue);
    ScopedSetting<unsigned long> in_row(&wirekit::detail::Settings::inlineCompletionsInRow, row);
    ScopedSetting<unsigned long> poll(&wirekit::detail::Settings::inlineReadyPollEvery, poll_every);
    ScopedSetting<unsigned long> queue(&wirekit::detail::Settings::inlineReadyQueueSize, k.queue);
    KCompletionHostImpl host;
    StepSession session(host);
    SOCKET peer_a, peer_b, peer_c;
    std::unique_ptr<Socket> a = Open(session, 8, kInline, true, peer_a), b = Open(session, 8, kInline, true, peer_b),
                            c = Open(session, 8, kInline, true, peer_c);
    ASSERT_TRUE(a->InlineCompletions() && b->InlineCompletions() && c->InlineCompletions());
    Socket* ready[] = {a.get(), b.get()};
    const size_t total = 8 * 1024;
    for (SOCKET peer : {peer_a, peer_b}) {
      ASSERT_TRUE(SendAll(peer, Pattern(total, 2)));
      shutdown(peer, SD_SEND);
    }

    std::vector<Socket*> order;  // deliveries of A and B, on the one worker
    long when_c_sent = -1, when_c_served = -1;
    int ended = 0;
    Flag all_ended;
    session.on_read = [&](Socket& s, KAsyncResultImpl& result) {
      if (&s == c.get()) {
        when_c_served = static_cast<long>(order.size());
        return;
      }
      if (!result.ok || result.bytes == 0) {
        if (++ended == 2) all_ended.Raise();
        return;
      }
      order.push_back(&s);
      if (order.size() == 200) {
        send(peer_c, "c", 1, 0);
        when_c_sent = static_cast<long>(order.size());
      }
      if (s.Read() != 1) all_ended.Raise();
    };
    ASSERT_EQ(1, c->Read());
    // Started on the worker, whose queue then takes what the rows leave.
    host.on_bare_packet = [&](DWORD, ULONG_PTR) {
      for (Socket* s : ready) s->Read();
    };
    ASSERT_TRUE(host.Start(1));
    ASSERT_TRUE(PostQueuedCompletionStatus(host.Port(), 0, 1, nullptr));
    ASSERT_TRUE(all_ended.Wait());
    ASSERT_TRUE(host.Stop());
    EXPECT_EQ(2 * total / 8, order.size());
    ASSERT_GE(when_c_served, when_c_sent);
    // A turn is one completion from the queue and the row it starts: row + 1 deliveries. The
    // packet may reach the port a poll late.
    EXPECT_LE(when_c_served - when_c_sent, static_cast<long>(3 * poll_every * (row + 1)));
    size_t run = 1, longest = 1;
    for (size_t i = 1; i < order.size(); ++i) longest = std::max(longest, run = order[i] == order[i - 1] ? run + 1 : 1);
    // Through the port the other one may find C's packet ahead of it once.
    EXPECT_LE(longest, k.turns_in_row * (row + 1)) << "one ready connection waited for the other's rows";
    for (Socket* s : {a.get(), b.get(), c.get()}) s->Close();
  }
}

// Stop comes while a worker's ready queue holds completions of rows that are still running: the
// worker ends only once the queue is empty, and every request issued was delivered once.
TEST_F(InlineCompletionTest, StopEndsAWorkerOnlyOnceItsReadyQueueIsEmpty) {
  ScopedSetting<unsigned long> in_row(&wirekit::detail::Settings::inlineCompletionsInRow, 2ul);
  ScopedSetting<unsigned long> poll(&wirekit::detail::Settings::inlineReadyPollEvery, 1ul);
  std::vector<SOCKET> peers(6);
  std::vector<Socket*> sockets;
  const size_t total = 4096;
  for (SOCKET& peer : peers) {
    sockets.push_back(&Connected(8, kInline, true, peer));
    ASSERT_TRUE(SendAll(peer, Pattern(total, 4)));
    shutdown(peer, SD_SEND);
  }
  std::atomic<long> issued{0}, reads{0};
  std::atomic<int> ended{0};
  Flag under_way;
  session_.on_read = [&](Socket& s, KAsyncResultImpl& result) {
    if (!result.ok || result.bytes == 0) {
      ++ended;
      return;
    }
    if (++reads == 100) under_way.Raise();
    ++issued;
    if (s.Read() != 1) --issued;
  };
  host_.on_bare_packet = [&](DWORD, ULONG_PTR) {
    for (Socket* s : sockets) {
      ++issued;
      if (s->Read() != 1) --issued;
    }
  };
  Start(1);
  ASSERT_TRUE(PostQueuedCompletionStatus(host_.Port(), 0, 1, nullptr));
  ASSERT_TRUE(under_way.Wait());
  EXPECT_TRUE(host_.Stop());
  EXPECT_EQ(static_cast<int>(peers.size()), ended.load());
  EXPECT_EQ(static_cast<long>(peers.size() * total / 8), reads.load());
  EXPECT_EQ(issued.load(), session_.delivered.load());
}

// The handler ends the connection in the middle of a row, as a server does with a peer that
// misbehaves: the rows above it unwind without touching the socket again.
TEST_F(InlineCompletionTest, AHandlerThatClosesOrFreesTheSocketMidRowEndsTheRow) {
  // Rows long enough for the ten reads below to run as one.
  ScopedSetting<unsigned long> row(&wirekit::detail::Settings::inlineCompletionsInRow, 16ul);
  Start(1);
  for (const bool free_it : {false, true}) {
    SCOPED_TRACE(free_it ? "freed" : "closed");
    SOCKET peer;
    Socket& socket = Connected(10, kInline, true, peer);
    ASSERT_TRUE(SendAll(peer, Pattern(10000, 5)));
    std::unique_ptr<Socket> owned;
    if (free_it) {
      owned.swap(sockets_.back());
      sockets_.pop_back();
    }
    const long before = session_.delivered;
    long reads = 0, refused = 0;
    session_.on_read = [&](Socket& s, KAsyncResultImpl& result) {
      ASSERT_TRUE(result.ok);
      ASSERT_EQ(10u, result.bytes);
      if (session_.delivered - before == 10) {
        if (free_it) {
          owned.reset();
        } else {
          s.Close();
          if (s.Read() == 0) ++refused;
        }
        return;
      }
      if (s.Read() == 1) ++reads;
    };
    ASSERT_EQ(1, socket.Read());
    // The first ten are one row on this thread: all of them ran before Read returned.
    EXPECT_EQ(10, session_.delivered - before);
    EXPECT_EQ(9, reads);
    EXPECT_EQ(free_it ? 0 : 1, refused);
    if (free_it) {
      EXPECT_EQ(nullptr, owned);
    }
  }
}

}  // namespace
}  // namespace wirekit_test
