// KThreadImpl: what the network thread delivers, from a constructed enumeration and from real
// loopback sockets.
#include <wirekit/thread_impl.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "loopback_fixture.h"
#include "probe_thread.h"
#include "recording_session.h"
#include "sync/network_events.h"

namespace {

using wirekit_test::Notification;
using wirekit_test::ProbeBehaviour;
using wirekit_test::ProbeThread;
using wirekit_test::RecordingSession;
using wirekit_test::ScopedEvent;

// Just a number to compare with: the tests using it call the handlers directly and do no I/O on
// it.
const SOCKET kFakeSocket = 1234;

// One constructed enumeration and what the session should record from it; handlers and codes run
// in parallel, one entry for each expected call.
struct DispatchCase {
  const char* name;
  long events;
  int errors[FD_MAX_EVENTS];  // by bit: read, write, oob, accept, connect, close
  std::vector<std::string> handlers;
  std::vector<unsigned long> codes;
};

// No socket is registered with the thread, so the recorded calls come from the direct
// DispatchNetworkEvents call, made on the test's own thread.
TEST(NetworkEventDispatch, DeliversOneEnumerationInFixedOrder) {
  // Error codes are picked by event bit, not by position among the events set. In the second case
  // indexes 0, 1, 4 and 5 hold 11, 12, 15 and 16, which must arrive with read, write, connect and
  // close in that order.
  const DispatchCase cases[] = {
      {"read and close", FD_READ | FD_CLOSE, {0}, {"read", "close"}, {0, 0}},
      {"all four, listed backwards",
       FD_CLOSE | FD_CONNECT | FD_WRITE | FD_READ,
       {11, 12, 0, 0, 15, 16},
       {"read", "write", "connect", "close"},
       {11, 12, 15, 16}},
      {"accept and out-of-band are not delivered", FD_ACCEPT | FD_OOB, {0, 0, 3, 4}, {}, {}},
      {"a reset close keeps its code", FD_CLOSE, {0, 0, 0, 0, 0, WSAECONNRESET}, {"close"}, {WSAECONNRESET}},
  };
  for (const DispatchCase& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingSession session(kFakeSocket);
    KThreadImpl thread(&session);
    WSANETWORKEVENTS record = {};
    record.lNetworkEvents = c.events;
    for (int bit = 0; bit < FD_MAX_EVENTS; ++bit) record.iErrorCode[bit] = c.errors[bit];

    wirekit::detail::DispatchNetworkEvents(thread, record);

    EXPECT_EQ(c.handlers, session.Handlers());
    std::vector<unsigned long> codes;
    for (const Notification& n : session.Calls()) {
      codes.push_back(n.error);
      EXPECT_EQ(kFakeSocket, n.socket);
    }
    EXPECT_EQ(c.codes, codes);
  }
}

// OnRead returns 1 only for the row with a session, a valid socket and no error. The forwarding
// does not depend on that result: a read with an error, or on no socket, must still reach the
// session.
TEST(NetworkEventDispatch, HandlersForwardToTheSessionAndOnlyAGoodReadCounts) {
  struct Case {
    const char* name;
    bool withSession;
    SOCKET socket;
    unsigned long error;
    int readResult;
  };
  const Case cases[] = {
      {"good read", true, kFakeSocket, 0, 1},
      {"read with an error", true, kFakeSocket, WSAECONNRESET, 0},
      {"read on no socket", true, INVALID_SOCKET, 0, 0},
      {"no session", false, kFakeSocket, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingSession session(kFakeSocket);
    KThreadImpl thread(c.withSession ? &session : nullptr);
    EXPECT_EQ(c.readResult, thread.OnRead(c.socket, c.error));
    EXPECT_EQ(0, thread.OnWrite(c.socket, c.error));
    EXPECT_EQ(0, thread.OnConnect(c.socket, c.error));
    EXPECT_EQ(0, thread.OnClose(c.socket, c.error));
    // The thread takes its socket from the session, so without one it has INVALID_SOCKET to
    // report.
    EXPECT_EQ(c.withSession ? kFakeSocket : INVALID_SOCKET, thread.GetSocket());
    const std::vector<std::string> forwarded = {"read", "write", "connect", "close"};
    EXPECT_EQ(c.withSession ? forwarded : std::vector<std::string>(), session.Handlers());
  }
}

// A connected pair on loopback; the accepted end is the served one.
class ThreadOnSocketTest : public wirekit_test::LoopbackTest {
 protected:
  // The base goes first because it checks that Winsock started, which Connect relies on.
  void SetUp() override {
    LoopbackTest::SetUp();
    Connect();
  }
};

// The bytes are sent before the peer closes, so the served end must see them as a read before the
// close.
TEST_F(ThreadOnSocketTest, DataThenPeerCloseArriveAsReadsThenCloseOnTheNetworkThread) {
  RecordingSession session(served_);
  session.DrainOnRead(true);
  KThreadImpl thread(&session);
  ASSERT_EQ(1, thread.Register(served_, FD_READ | FD_CLOSE));

  ASSERT_EQ(5, send(peer_, "hello", 5, 0));
  closesocket(peer_);
  // Cleared so that TearDown does not close the handle a second time; its value could by then
  // belong to another socket.
  peer_ = INVALID_SOCKET;
  ASSERT_TRUE(session.WaitFor("close", 3000));

  EXPECT_EQ("hello", session.Received());
  const std::vector<Notification> calls = session.Calls();
  // The number of reads is not fixed, since TCP may deliver the five bytes in pieces. The test
  // therefore asks for at least two calls and checks the first and the last.
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ("read", calls.front().handler);
  EXPECT_EQ("close", calls.back().handler);
  for (const Notification& n : calls) {
    EXPECT_EQ(served_, n.socket);
    EXPECT_NE(GetCurrentThreadId(), n.thread);
  }
}

TEST_F(ThreadOnSocketTest, QuietConnectionTimesOutAboutTenTimesASecond) {
  // Eleven ticks span ten waits: about a second at 100 ms. The lower bound catches a thread that
  // spins (an event left signalled), the wait for the last tick one that does not tick at all.
  const int kTicks = 11;
  std::atomic<int> ticks{0};
  std::atomic<DWORD> first{0}, last{0};
  ScopedEvent done;
  RecordingSession session(served_);
  ProbeBehaviour behaviour;
  behaviour.timeout = [&] {
    // The counter passes 1 and kTicks once each, so first and last are written once even if ticks
    // go on while the test is checking. last is stored before the event is set, so the test reads
    // the final value after its wait.
    const int n = ++ticks;
    if (n == 1) first = GetTickCount();
    if (n == kTicks) {
      last = GetTickCount();
      done.Set();
    }
  };
  // Declared after everything the hook captures, so it is destroyed first: its destructor stops
  // the thread while done, ticks and the session still exist.
  ProbeThread thread(&session, behaviour);
  ASSERT_EQ(1, thread.Register(served_, FD_READ | FD_CLOSE));

  ASSERT_TRUE(done.Wait(4000));
  const DWORD span = last - first;
  // Ten waits of 100 ms make about 1000 ms; 700 leaves room for timer inaccuracy while still
  // failing a spinning thread.
  EXPECT_GE(span, 700u);
  EXPECT_TRUE(session.Calls().empty());
}

TEST_F(ThreadOnSocketTest, FailedEnumerationEndsTheThreadAfterItsExitHook) {
  RecordingSession session;  // knows no socket: the enumeration must fail
  ProbeThread thread(&session, ProbeBehaviour());
  ASSERT_EQ(1, thread.Register(served_, FD_READ));
  // The byte raises FD_READ on the registered socket, which wakes the thread and leads it to
  // enumerate events on the session's INVALID_SOCKET.
  ASSERT_EQ(1, send(peer_, "x", 1, 0));

  // Waited for before Stop is called, so the thread must have ended by itself.
  ASSERT_TRUE(thread.WaitEnded(3000));
  EXPECT_EQ(1, thread.exits.load());
  // Equal thread numbers show that the exit hook ran on the network thread and not on the test's
  // thread.
  EXPECT_EQ(thread.enterThread.load(), thread.exitThread.load());
  EXPECT_TRUE(session.Calls().empty());
  // Stopping a thread that has already ended still counts as success.
  EXPECT_EQ(1, thread.Stop());
}

// Outside the fixture, so the test starts Winsock itself; otherwise the error would be about the
// missing start and not about the handle.
TEST(ThreadRegister, RefusedForAClosedHandleGivesTheReason) {
  wirekit_test::WinsockScope winsock;
  SOCKET closed = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  closesocket(closed);
  KThreadImpl thread(nullptr);
  EXPECT_EQ(0, thread.Register(closed, FD_READ));
  EXPECT_EQ(WSAENOTSOCK, WSAGetLastError());
}

TEST(ThreadIoEvent, SignalledIoEventRunsHandleIoEventsOnTheNetworkThread) {
  std::atomic<int> calls{0};
  std::atomic<DWORD> where{0};
  ScopedEvent handled;
  // The hook needs the thread's event, but the behaviour must be complete before the thread is
  // constructed. The pointer is filled in afterwards, and before SetEvent makes the hook run.
  ProbeThread* self = nullptr;
  ProbeBehaviour behaviour;
  behaviour.io = [&] {
    // The hook clears the event itself, so that one signal does not lead to repeated calls and the
    // count below stays at 1.
    ResetEvent(self->GetIoEvent());
    where = GetCurrentThreadId();
    ++calls;
    handled.Set();
  };
  ProbeThread thread(nullptr, behaviour);
  self = &thread;
  // OnBeforeEnter stores enterThread before it signals, so after this wait the comparison below
  // has a real thread number to use.
  ASSERT_TRUE(thread.WaitEntered(2000));

  SetEvent(thread.GetIoEvent());
  // The hook signals last, so where and calls are already written when this wait succeeds.
  ASSERT_TRUE(handled.Wait(2000));
  EXPECT_EQ(1, calls.load());
  EXPECT_EQ(thread.enterThread.load(), where.load());
  EXPECT_NE(GetCurrentThreadId(), where.load());
}

}  // namespace
