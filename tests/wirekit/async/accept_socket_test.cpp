// Listening sockets through a real completion port on loopback: making and shutting the
// listening handle, accepts into bare handles (with and without first data) and into one
// reusable connection object taken through several connections, and shutting an acceptor down
// with accepts pending while the host's workers are busy or idle.
#include <gtest/gtest.h>
#include <wirekit/accept_socket.h>
#include <wirekit/read_write_socket.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "recording_session.h"

namespace wirekit_test {
namespace {

using Socket = KAsyncReadWriteSocketBase;

// Keeps every handle that it makes, so that a test can tell whether the layer closed it.
class HandleKeepingSession : public RecordingSession {
 public:
  using RecordingSession::RecordingSession;
  SOCKET CreateSocket(int family, int type) override {
    const SOCKET made = RecordingSession::CreateSocket(family, type);
    made_.push_back(made);
    return made;
  }
  std::vector<SOCKET> made_;
};

unsigned short LocalPort(SOCKET socket) {
  sockaddr_in address = {};
  int length = sizeof(address);
  getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length);
  return ntohs(address.sin_port);
}

bool IsConnected(SOCKET socket) {
  sockaddr_in address = {};
  int length = sizeof(address);
  return getpeername(socket, reinterpret_cast<sockaddr*>(&address), &length) == 0;
}

// Acceptors and connection objects made here are closed and their completions drained before
// they go away: the system writes into their results until then.
class AcceptSocketTest : public AsyncTest {
 protected:
  template <typename Acceptor>
  Acceptor& NewAcceptor() {
    acceptors_.emplace_back(new Acceptor(&session_));
    return static_cast<Acceptor&>(*acceptors_.back());
  }
  KAsyncReadWriteSocketBaseEx& NewReusable() {
    reusables_.emplace_back(
        new KAsyncReadWriteSocketBaseEx(&session_, Socket::kDefaultBufferSize, Socket::kDefaultBufferSize,
                                        Socket::kOptionRead | Socket::kOptionWrite | Socket::kOptionTransmit));
    return *reusables_.back();
  }
  // A raw client of the acceptor, closed by TearDown.
  SOCKET Client(unsigned short port) {
    SOCKET client = ConnectToLoopback(port);
    EXPECT_NE(INVALID_SOCKET, client);
    DWORD timeout = 3000;
    setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof(timeout));
    peers_.push_back(client);
    return client;
  }
  const Delivery Next(size_t& seen) {
    EXPECT_TRUE(session_.WaitFor(++seen));
    const std::vector<Delivery> all = session_.Deliveries();
    return all.size() >= seen ? all[seen - 1] : Delivery{Handler::Bare, nullptr, 0, nullptr, 0, 0, -1};
  }
  void TearDown() override {
    for (auto& reusable : reusables_) reusable->Close();
    for (auto& acceptor : acceptors_) acceptor->Close();
    AsyncTest::TearDown();
  }

  std::vector<std::unique_ptr<KAsyncAcceptSocketBase>> acceptors_;
  std::vector<std::unique_ptr<KAsyncReadWriteSocketBaseEx>> reusables_;
};

TEST_F(AcceptSocketTest, CreateListensOnThePortAndCloseShutsOnceWithItsTraceLines) {
  const unsigned short port = ClosedLoopbackPort();
  KAsyncAcceptSocketBase& listening = NewAcceptor<KAsyncAcceptSocketBase>();
  ASSERT_EQ(1, listening.Create(port, &session_));
  EXPECT_EQ(port, listening.GetPort());
  EXPECT_EQ(1, session_.associations);

  // A second acceptor on the same port gets as far as bind and keeps its handle.
  KAsyncAcceptSocketBase& second = NewAcceptor<KAsyncAcceptSocketBase>();
  EXPECT_EQ(0, second.Create(port, &session_));
  const SOCKET kept = second.GetSocket();
  EXPECT_TRUE(IsOpenSocket(kept));
  EXPECT_EQ(1, session_.associations) << "stopped before associating";

  const std::string create = "KAsyncAcceptSocketBase::Create, ( Port: " + std::to_string(port) + " ) ...";
  auto traces = application_.Traces().Lines();
  ASSERT_EQ(2u, traces.size());
  EXPECT_EQ(create, traces[0].text);
  EXPECT_EQ(8, traces[0].level);

  EXPECT_EQ(1, second.Close());
  EXPECT_FALSE(IsOpenSocket(kept));
  EXPECT_EQ(INVALID_SOCKET, static_cast<SOCKET>(second.GetSocket()));
  EXPECT_EQ(1, second.Close());
  KAsyncAcceptSocketBase& idle = NewAcceptor<KAsyncAcceptSocketBase>();
  EXPECT_EQ(1, idle.Close());

  traces = application_.Traces().Lines();
  ASSERT_EQ(3u, traces.size()) << "only the close of an open acceptor is traced";
  EXPECT_EQ("KAsyncAcceptSocketBase::Close ...", traces[2].text);
  EXPECT_EQ(1, traces[2].level);
  EXPECT_EQ(0, second.Accept(&session_)) << "an acceptor shut by Close posts nothing";
}

TEST_F(AcceptSocketTest, AcceptDeliversTheNewHandleWithFirstDataAndAddressFromTheRightPlace) {
  struct Case {
    bool data_available;
    const char* first_data;
  } cases[] = {{false, ""}, {true, "hello"}};
  KAsyncAcceptSocketBase& acceptor = NewAcceptor<KAsyncAcceptSocketBase>();
  ASSERT_EQ(1, acceptor.Create(0, &session_));
  const unsigned short port = LocalPort(acceptor.GetSocket());
  size_t seen = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data_available);
    acceptor.SetDataAvailableConnectingFlags(c.data_available);
    std::memset(static_cast<char*>(acceptor.GetBuffer()), '.', 16);
    ASSERT_EQ(1, host_.Issued(acceptor.Accept(&session_)));
    SOCKET client = Client(port);
    const int length = static_cast<int>(std::strlen(c.first_data));
    if (length != 0) {
      ASSERT_EQ(length, send(client, c.first_data, length, 0));
    }

    const Delivery got = Next(seen);
    ASSERT_EQ(Handler::Accept, got.handler);
    EXPECT_EQ(static_cast<const void*>(&acceptor), got.key);
    EXPECT_EQ(static_cast<DWORD>(length), got.bytes);
    EXPECT_EQ(c.first_data, Text(static_cast<char*>(acceptor.GetBuffer()), length));
    const SOCKET accepted =
        const_cast<KAsyncAcceptResultImpl*>(static_cast<const KAsyncAcceptResultImpl*>(got.result))->ClientSocket();
    EXPECT_TRUE(IsOpenSocket(accepted));

    KAddressInfo peer;
    ASSERT_EQ(1, acceptor.ParseAddress(peer));
    EXPECT_EQ(LocalPort(client), peer.Port());
    EXPECT_STREQ("127.0.0.1", static_cast<const char*>(peer));
    closesocket(accepted);
  }
}

// Non-blocking connects to 127.0.0.1:port that the listen queue took within wait_ms (or until
// all were taken); the acceptor accepts none of them, so a full queue stays full however long
// the wait.
int QueuedConnects(unsigned short port, int attempts, DWORD wait_ms, std::vector<SOCKET>& clients) {
  fd_set writable;
  for (int i = 0; i < attempts; ++i) {
    SOCKET client = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    u_long non_blocking = 1;
    ioctlsocket(client, FIONBIO, &non_blocking);
    sockaddr_in to = {};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(port);
    connect(client, reinterpret_cast<sockaddr*>(&to), sizeof(to));
    clients.push_back(client);
  }
  // A connect whose SYN the full queue dropped is resent only after a second or more.
  std::vector<SOCKET> waiting = clients;
  const DWORD started = GetTickCount();
  int connected = 0;
  DWORD passed;
  while (!waiting.empty() && (passed = GetTickCount() - started) < wait_ms) {
    FD_ZERO(&writable);
    for (SOCKET client : waiting) FD_SET(client, &writable);
    const DWORD left = wait_ms - passed;
    timeval rest = {static_cast<long>(left / 1000), static_cast<long>(left % 1000) * 1000};
    if (select(0, nullptr, &writable, nullptr, &rest) <= 0) break;
    for (size_t i = waiting.size(); i-- > 0;) {
      if (!FD_ISSET(waiting[i], &writable)) continue;
      ++connected;
      waiting.erase(waiting.begin() + static_cast<long>(i));
    }
  }
  return connected;
}

TEST_F(AcceptSocketTest, ListenAddressAndBacklogAreSettingsForCreate) {
  KAsyncAcceptSocketBase& any = NewAcceptor<KAsyncAcceptSocketBase>();
  EXPECT_STREQ("", any.GetListenAddress());
  EXPECT_EQ(200, any.GetBacklog());
  for (const char* refused : {"localhost", "127.0.0.1.5", "1234567890123456", "300.1.1.1"}) {
    EXPECT_EQ(0, any.SetListenAddress(refused)) << refused;
  }
  EXPECT_STREQ("", any.GetListenAddress()) << "a refused text leaves the choice as it was";

  // Bound to one loopback address, the port is closed on another one of the same interface.
  KAsyncAcceptSocketBase& one = NewAcceptor<KAsyncAcceptSocketBase>();
  ASSERT_EQ(1, one.SetListenAddress("127.0.0.1"));
  ASSERT_EQ(1, one.Create(0, &session_));
  sockaddr_in bound = {};
  int length = sizeof(bound);
  ASSERT_EQ(0, getsockname(one.GetSocket(), reinterpret_cast<sockaddr*>(&bound), &length));
  EXPECT_EQ(htonl(INADDR_LOOPBACK), bound.sin_addr.s_addr);
  SOCKET other = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  bound.sin_addr.s_addr = inet_addr("127.0.0.2");
  EXPECT_NE(0, connect(other, reinterpret_cast<sockaddr*>(&bound), sizeof(bound)));
  closesocket(other);

  // Connects beyond a full queue have their SYNs dropped, and a queue that nobody accepts from
  // stays full: a short wait shows the small queue, a wait that ends once all are in the large.
  struct Case {
    int backlog;
    int attempts;
    DWORD wait_ms;
    int most_connected;
  } cases[] = {{1, 6, 500, 3}, {SOMAXCONN, 6, 3000, 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.backlog);
    KAsyncAcceptSocketBase& queued = NewAcceptor<KAsyncAcceptSocketBase>();
    queued.SetBacklog(c.backlog);
    ASSERT_EQ(1, queued.Create(0, &session_));
    std::vector<SOCKET> clients;
    const int connected = QueuedConnects(LocalPort(queued.GetSocket()), c.attempts, c.wait_ms, clients);
    EXPECT_LE(connected, c.most_connected);
    EXPECT_GE(connected, c.most_connected == c.attempts ? c.attempts : 1);
    for (SOCKET client : clients) closesocket(client);
  }
}

// The plain acceptor has one result: a second accept would overwrite the first one's handle.
TEST_F(AcceptSocketTest, ASecondAcceptWhileOneIsOutstandingIsRefusedAndTheFirstKeepsItsHandle) {
  HandleKeepingSession keeping(host_, &application_);
  KAsyncSessionBase* maker = &keeping;
  KAsyncAcceptSocketBase& acceptor = NewAcceptor<KAsyncAcceptSocketBase>();
  ASSERT_EQ(1, acceptor.Create(0, &session_));
  ASSERT_EQ(1, host_.Issued(acceptor.Accept(maker)));
  ASSERT_EQ(1u, keeping.made_.size());
  const SOCKET first = keeping.made_[0];
  SOCKET bare = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);

  const char* refused_line =
      "KAsyncAcceptSocketBase::Accept: an accept of this acceptor is still outstanding; refused (for several at once, "
      "accept into KAsyncReadWriteSocketBaseEx objects through KAsyncAcceptSocketBaseEx)";
  const std::function<int()> second_accepts[] = {[&] { return acceptor.Accept(maker); },
                                                 [&] { return acceptor.AcceptEx(maker); },
                                                 [&] { return acceptor.Accept(bare, maker); }};
  for (const auto& second : second_accepts) {
    EXPECT_EQ(0, second());
    EXPECT_EQ(WSAEALREADY, WSAGetLastError());
  }
  EXPECT_EQ(1u, keeping.made_.size()) << "a refused accept makes no handle";
  EXPECT_TRUE(IsOpenSocket(bare)) << "a handle given to a refused accept stays the caller's";
  const auto errors = application_.Errors().Lines();
  ASSERT_EQ(3u, errors.size());
  for (const auto& line : errors) EXPECT_EQ(refused_line, line.text);

  Client(LocalPort(acceptor.GetSocket()));
  size_t seen = 0;
  const Delivery got = Next(seen);
  ASSERT_EQ(Handler::Accept, got.handler);
  EXPECT_EQ(1, got.ok);
  auto* result = const_cast<KAsyncAcceptResultImpl*>(static_cast<const KAsyncAcceptResultImpl*>(got.result));
  EXPECT_EQ(first, result->ClientSocket());
  EXPECT_TRUE(IsOpenSocket(first));
  EXPECT_FALSE(IsConnected(bare));

  // Delivered: the next accept may go out, as a handler posts it.
  ASSERT_EQ(1, host_.Issued(acceptor.Accept(maker)));
  ASSERT_EQ(2u, keeping.made_.size());
  Client(LocalPort(acceptor.GetSocket()));
  const Delivery next = Next(seen);
  ASSERT_EQ(Handler::Accept, next.handler);
  EXPECT_EQ(
      keeping.made_[1],
      const_cast<KAsyncAcceptResultImpl*>(static_cast<const KAsyncAcceptResultImpl*>(next.result))->ClientSocket());
  for (SOCKET made : keeping.made_) closesocket(made);
  closesocket(bare);
}

TEST_F(AcceptSocketTest, ReusableAcceptorTakesNoBareHandles) {
  HandleKeepingSession keeping(host_, &application_);
  KAsyncAcceptSocketBaseEx& acceptor = NewAcceptor<KAsyncAcceptSocketBaseEx>();
  ASSERT_EQ(1, acceptor.Create(0, &session_));
  SOCKET bare = keeping.CreateSocket(AF_INET, SOCK_STREAM);

  EXPECT_EQ(0, acceptor.Accept(bare, &session_));
  EXPECT_EQ(0, acceptor.Accept(static_cast<KAsyncSessionBase*>(&keeping)));
  ASSERT_EQ(2u, keeping.made_.size());
  EXPECT_FALSE(IsOpenSocket(keeping.made_[1])) << "the handle made for the refused accept is closed";

  // A waiting client is taken by the next accept that is posted, so none was posted before.
  Client(LocalPort(acceptor.GetSocket()));
  KAsyncReadWriteSocketBaseEx& reusable = NewReusable();
  reusable.SetSocket(session_.CreateSocket(AF_INET, SOCK_STREAM));
  ASSERT_EQ(1, host_.Issued(acceptor.Accept(&reusable)));
  size_t seen = 0;
  EXPECT_EQ(Handler::AcceptEx, Next(seen).handler);
  EXPECT_FALSE(IsConnected(bare));
  closesocket(bare);
}

// Accept, first exchange, disconnect for reuse; then the same object takes the next client.
TEST_F(AcceptSocketTest, ReusableConnectionIsAcceptedServedAndDisconnectedRoundAfterRound) {
  KAsyncAcceptSocketBaseEx& acceptor = NewAcceptor<KAsyncAcceptSocketBaseEx>();
  ASSERT_EQ(1, acceptor.Create(0, &session_));
  const unsigned short port = LocalPort(acceptor.GetSocket());
  KAsyncReadWriteSocketBaseEx& reusable = NewReusable();
  reusable.SetSocket(session_.CreateSocket(AF_INET, SOCK_STREAM));
  const SOCKET handle = reusable.GetSocket();
  size_t seen = 0;
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(1, host_.Issued(acceptor.Accept(&reusable)));
    SOCKET client = Client(port);
    Delivery got = Next(seen);
    ASSERT_EQ(Handler::AcceptEx, got.handler);
    const auto* accepted = static_cast<const KAsyncAcceptResultImplEx*>(got.result);
    EXPECT_EQ(static_cast<KAsyncReadWriteSocketBase*>(&reusable), accepted->GetClientSocket());
    EXPECT_EQ(&acceptor, accepted->GetAcceptor());
    EXPECT_EQ(1, got.ok);

    // The handle is already known to the port after the first round.
    ASSERT_EQ(1, reusable.OnBeforeConnect(&acceptor, round == 0 ? &session_ : nullptr));
    ASSERT_EQ(1, acceptor.ParseAddress(reusable.GetAddressInfo()));
    EXPECT_EQ(LocalPort(client), reusable.GetAddressInfo().Port());
    KAddressInfo asked;  // what servers with several accepts outstanding read instead
    ASSERT_EQ(0, reusable.GetPeerName(asked));
    EXPECT_EQ(LocalPort(client), asked.Port());
    reusable.OnConnected(0);

    const std::string ping = "ping " + std::to_string(round);
    ASSERT_EQ(1, host_.Issued(reusable.Read()));
    ASSERT_EQ(static_cast<int>(ping.size()), send(client, ping.data(), static_cast<int>(ping.size()), 0));
    got = Next(seen);
    ASSERT_EQ(Handler::Read, got.handler);
    ASSERT_EQ(ping.size(), got.bytes);
    EXPECT_EQ(static_cast<const void*>(&reusable), got.key);
    WSABUF echo = {got.bytes, static_cast<char*>(reusable.GetBufferToRead())};
    ASSERT_EQ(1, host_.Issued(reusable.Send(&echo, 1)));
    EXPECT_EQ(Handler::Write, Next(seen).handler);
    EXPECT_EQ(ping, ReceiveExactly(client, ping.size()));

    ASSERT_EQ(1, host_.Issued(reusable.Disconnect(&acceptor)));
    got = Next(seen);
    ASSERT_EQ(Handler::Disconnect, got.handler);
    EXPECT_EQ(&acceptor,
              const_cast<KAsyncDisconnectResultImpl*>(static_cast<const KAsyncDisconnectResultImpl*>(got.result))
                  ->GetAcceptor());
    EXPECT_EQ(handle, static_cast<SOCKET>(reusable.GetSocket())) << "the same handle serves every round";
  }
}

int BufferSize(SOCKET socket, int option) {
  int size = -1;
  int length = sizeof(size);
  getsockopt(socket, SOL_SOCKET, option, reinterpret_cast<char*>(&size), &length);
  return size;
}

// An accepted connection sends straight from the caller's buffer (send buffer 0) and keeps the
// system's receive buffer unless its options ask for 0: a minimal receive buffer makes every
// larger message wait out delayed acknowledgements.
TEST_F(AcceptSocketTest, OnBeforeConnectZeroesTheReceiveBufferOnlyWhenTheOptionAsks) {
  SOCKET reference = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  const int zero = 0;
  setsockopt(reference, SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char*>(&zero), sizeof(zero));
  setsockopt(reference, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&zero), sizeof(zero));
  const int zeroed_send = BufferSize(reference, SO_SNDBUF);
  const int zeroed_receive = BufferSize(reference, SO_RCVBUF);
  closesocket(reference);

  KAsyncAcceptSocketBaseEx& acceptor = NewAcceptor<KAsyncAcceptSocketBaseEx>();
  ASSERT_EQ(1, acceptor.Create(0, &session_));
  const unsigned short port = LocalPort(acceptor.GetSocket());
  const DWORD base = Socket::kOptionRead | Socket::kOptionWrite;
  struct Case {
    DWORD options;
    bool zero_receive;
  } cases[] = {{base, false}, {base | Socket::kOptionTransmit, false}, {base | Socket::kOptionZeroReceiveBuffer, true}};
  size_t seen = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    reusables_.emplace_back(
        new KAsyncReadWriteSocketBaseEx(&session_, Socket::kDefaultBufferSize, Socket::kDefaultBufferSize, c.options));
    KAsyncReadWriteSocketBaseEx& reusable = *reusables_.back();
    reusable.SetSocket(session_.CreateSocket(AF_INET, SOCK_STREAM));
    ASSERT_EQ(1, host_.Issued(acceptor.Accept(&reusable)));
    Client(port);
    ASSERT_EQ(Handler::AcceptEx, Next(seen).handler);
    ASSERT_EQ(1, reusable.OnBeforeConnect(&acceptor, &session_));
    EXPECT_EQ(zeroed_send, BufferSize(reusable.GetSocket(), SO_SNDBUF));
    if (c.zero_receive) {
      EXPECT_EQ(zeroed_receive, BufferSize(reusable.GetSocket(), SO_RCVBUF));
    } else {
      EXPECT_GT(BufferSize(reusable.GetSocket(), SO_RCVBUF), zeroed_receive);
    }
  }
}

// A packet whose delivery holds its worker until Release, so that a test can make sure every
// worker of the host is busy while the acceptor shuts.
class BusyWorkers {
 public:
  explicit BusyWorkers(KCompletionHostImpl& host)
      : host_(host),
        inside_(CreateEventA(nullptr, FALSE, FALSE, nullptr)),
        gate_(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}
  ~BusyWorkers() {
    Release();
    CloseHandle(inside_);
    CloseHandle(gate_);
  }
  // Returns once `workers` workers are inside a held delivery.
  bool Occupy(int workers) {
    ResetEvent(gate_);
    entered_ = 0;
    wanted_ = workers;
    held_.clear();
    for (int i = 0; i < workers; ++i) {
      held_.emplace_back(new Held(*this));
      host_.Expect(1);
      if (!PostQueuedCompletionStatus(host_.Port(), 0, 0, held_.back().get())) return false;
    }
    return WaitForSingleObject(inside_, 3000) == WAIT_OBJECT_0;
  }
  void Release() { SetEvent(gate_); }

 private:
  class Held : public KAsyncResultImpl {
   public:
    explicit Held(BusyWorkers& owner) : owner_(owner) {}
    void Complete(DWORD, const void*, int, DWORD) override {
      if (++owner_.entered_ == owner_.wanted_) SetEvent(owner_.inside_);
      WaitForSingleObject(owner_.gate_, 5000);
    }

   private:
    BusyWorkers& owner_;
  };

  KCompletionHostImpl& host_;
  HANDLE inside_;
  HANDLE gate_;
  std::atomic<int> entered_{0};
  int wanted_ = 0;
  std::vector<std::unique_ptr<Held>> held_;
};

// The shutdown order that accept_socket.h gives: Close with accepts pending, the host delivers
// every completion through FromOverlapped and Complete, then the acceptor (and the connection
// objects) go. Each cancelled accept reaches its handler once, failed with 995, on live memory.
TEST_F(AcceptSocketTest, CloseWithAcceptsPendingLeavesEveryCompletionDeliverableUntilDestruction) {
  struct Case {
    const char* name;
    bool reusable;
    bool busy;
  } cases[] = {{"bare, busy workers", false, true},
               {"bare, idle workers", false, false},
               {"reusable, busy workers", true, true},
               {"reusable, idle workers", true, false}};
  const int kWorkers = 4;
  const int kRounds = 25;
  const int kReusables = 3;
  host_.Start(kWorkers - 2);  // the fixture's host already runs two
  BusyWorkers busy(host_);
  size_t seen = session_.Deliveries().size();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int round = 0; round < kRounds; ++round) {
      SCOPED_TRACE(round);
      std::unique_ptr<KAsyncAcceptSocketBase> acceptor;
      std::vector<std::unique_ptr<KAsyncReadWriteSocketBaseEx>> clients;
      int pending = 0;
      if (c.reusable) {
        auto* reusing = new KAsyncAcceptSocketBaseEx(&session_);
        acceptor.reset(reusing);
        ASSERT_EQ(1, acceptor->Create(0, &session_));
        for (int i = 0; i < kReusables; ++i) {
          clients.emplace_back(new KAsyncReadWriteSocketBaseEx(&session_));
          clients.back()->SetSocket(session_.CreateSocket(AF_INET, SOCK_STREAM));
          ASSERT_EQ(1, host_.Issued(reusing->Accept(clients.back().get())));
          ++pending;
        }
      } else {
        acceptor.reset(new KAsyncAcceptSocketBase(&session_));
        ASSERT_EQ(1, acceptor->Create(0, &session_));
        ASSERT_EQ(1, host_.Issued(acceptor->Accept(&session_)));
        ++pending;
      }
      if (c.busy) {
        ASSERT_TRUE(busy.Occupy(kWorkers));
      }
      EXPECT_EQ(1, acceptor->Close());
      EXPECT_EQ(0, acceptor->Accept(&session_)) << "a closed acceptor posts nothing";
      if (c.reusable) {
        EXPECT_EQ(0, static_cast<KAsyncAcceptSocketBaseEx*>(acceptor.get())->Accept(clients[0].get()));
      }
      busy.Release();
      ASSERT_TRUE(host_.Drain(3000)) << host_.Outstanding() << " completions never arrived";

      const std::vector<Delivery> all = session_.Deliveries();
      ASSERT_EQ(seen + static_cast<size_t>(pending), all.size());
      for (size_t i = seen; i < all.size(); ++i) {
        EXPECT_EQ(c.reusable ? Handler::AcceptEx : Handler::Accept, all[i].handler);
        EXPECT_EQ(0, all[i].ok);
        EXPECT_EQ(static_cast<DWORD>(ERROR_OPERATION_ABORTED), all[i].error);
        EXPECT_EQ(static_cast<const void*>(acceptor.get()), all[i].key);
        if (!c.reusable) {
          // The handle made for the accept is the handler's to close, as after any failed accept.
          auto* result = const_cast<KAsyncAcceptResultImpl*>(static_cast<const KAsyncAcceptResultImpl*>(all[i].result));
          EXPECT_TRUE(IsOpenSocket(result->ClientSocket()));
          closesocket(result->ClientSocket());
        }
      }
      seen = all.size();
      acceptor.reset();
      clients.clear();
    }
  }
}

}  // namespace
}  // namespace wirekit_test
