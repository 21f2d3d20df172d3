// KWindowImpl and KWindowBase: notifications through a hidden window on this thread.
#include <wirekit/window_impl.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "loopback_fixture.h"
#include "recording_session.h"

namespace {

using wirekit_test::Notification;
using wirekit_test::PumpPending;
using wirekit_test::PumpUntil;
using wirekit_test::RecordingSession;

std::string ClassOf(HWND window) {
  char name[128] = {};
  GetClassNameA(window, name, sizeof(name));
  return name;
}

// The object's whole address in lower-case hex: 32 bits in the i686 build, 64 in the x86_64 one.
std::string ExpectedClass(const void* object) {
  char name[128];
#if defined(_WIN64)
  // %llx expects an unsigned long long, so the cast makes the argument match the format whatever
  // type uintptr_t is.
  std::snprintf(name, sizeof(name), "WIREKIT_SINKER_%llx",
                static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(object)));
#else
  std::snprintf(name, sizeof(name), "WIREKIT_SINKER_%x",
                static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(object)));
#endif
  return name;
}

// One socket is in the set, so select returns 1 when it is readable, 0 on timeout and SOCKET_ERROR
// on failure; the last two both give false. A timeout of 1500 ms becomes 1 s and 500000 us.
bool WaitReadable(SOCKET socket, int milliseconds) {
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(socket, &readable);
  timeval timeout = {milliseconds / 1000, (milliseconds % 1000) * 1000};
  return select(0, &readable, nullptr, nullptr, &timeout) == 1;
}

// Packs the event into the low word and the error into the high word, the way Winsock builds
// lParam for a socket message: FD_CONNECT (0x10) with WSAECONNREFUSED (10061, 0x274D) gives
// 0x274D0010.
LPARAM Select(int event, int error) { return WSAMAKESELECTREPLY(event, error); }

using WindowTest = wirekit_test::LoopbackTest;

// served_ is the connecting end here and peer_ the accepted one. Register comes before connect, so
// that the outcome of the connect is itself reported to the window.
TEST_F(WindowTest, DeliversConnectReadAndCloseOfARealConnection) {
  unsigned short port = 0;
  listener_ = wirekit_test::ListenOnLoopback(port);
  ASSERT_NE(INVALID_SOCKET, listener_);
  served_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  RecordingSession session(served_);
  session.DrainOnRead(true);
  KWindowImpl window(&session);
  ASSERT_NE(nullptr, window.GetWindowHandle());
  ASSERT_EQ(1, window.Register(served_, FD_CONNECT | FD_READ | FD_CLOSE));

  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  ASSERT_EQ(SOCKET_ERROR, connect(served_, reinterpret_cast<sockaddr*>(&address), sizeof(address)));
  // The registered socket is non-blocking, so connect returns at once with this error and its
  // result arrives later as the connect notification.
  ASSERT_EQ(WSAEWOULDBLOCK, WSAGetLastError());
  ASSERT_TRUE(PumpUntil(session, "connect", 3000));
  peer_ = wirekit_test::AcceptWithin(listener_, 2000);
  ASSERT_NE(INVALID_SOCKET, peer_);
  ASSERT_EQ(4, send(peer_, "ping", 4, 0));
  closesocket(peer_);
  peer_ = INVALID_SOCKET;
  ASSERT_TRUE(PumpUntil(session, "close", 3000));

  EXPECT_EQ("ping", session.Received());
  const std::vector<Notification> calls = session.Calls();
  // The four bytes may be reported by more than one read, so only the first, second and last calls
  // have a fixed place.
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ("connect", calls.front().handler);
  EXPECT_EQ(0u, calls.front().error);
  EXPECT_EQ("read", calls[1].handler);
  EXPECT_EQ("close", calls.back().handler);
  // Window messages are dispatched on the thread that created the window, which is the one pumping
  // here.
  for (const Notification& n : calls) EXPECT_EQ(GetCurrentThreadId(), n.thread);
}

// A read message is only a hint: the handler runs if select finds the socket readable, or if
// select itself fails, and then with that failure as its error. The error word of the message
// plays no part, which is why the readable case sends WSAENETDOWN and still expects 0.
TEST_F(WindowTest, ReadNotificationIsCheckedWithSelect) {
  Connect();
  SOCKET closed = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  closesocket(closed);
  struct Case {
    const char* name;
    bool sendFirst;
    SOCKET socket;
    int lParamError;  // never used for reads
    std::vector<std::string> handlers;
    unsigned long error;
  };
  const Case cases[] = {
      {"stale: nothing to read", false, served_, 0, {}, 0},
      {"readable", true, served_, WSAENETDOWN, {"read"}, 0},
      {"select fails on a closed handle", false, closed, 0, {"read"}, WSAENOTSOCK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh session and window for each case keep the recorded handlers of one case out of the
    // next.
    RecordingSession session(c.socket);
    KWindowImpl window(&session);
    if (c.sendFirst) {
      ASSERT_EQ(1, send(peer_, "x", 1, 0));
      // The byte needs a moment to cross the loopback; without this wait the window's own check
      // could find nothing and treat the message as stale.
      ASSERT_TRUE(WaitReadable(served_, 2000));
    }
    // The window belongs to this thread, so SendMessageA calls its procedure directly and returns
    // once the message is handled; nothing has to be pumped.
    SendMessageA(window.GetWindowHandle(), KWindowImpl::kSocketMessage, c.socket, Select(FD_READ, c.lParamError));
    EXPECT_EQ(c.handlers, session.Handlers());
    if (!c.handlers.empty()) {
      EXPECT_EQ(c.error, session.Calls()[0].error);
    }
    char sink[16];
    // Takes the byte off served_, so that a case added after this one starts with nothing to read.
    if (c.sendFirst) recv(served_, sink, sizeof(sink), 0);
  }
}

// Write, connect and close pass on the error word without asking the socket, so the made-up number
// 77 will do. Accept and out-of-band messages reach no handler: five messages go in, three calls
// come out.
TEST_F(WindowTest, OtherEventsCarryTheirErrorWord) {
  RecordingSession session(77);
  KWindowImpl window(&session);
  const HWND hwnd = window.GetWindowHandle();
  SendMessageA(hwnd, KWindowImpl::kSocketMessage, 77, Select(FD_WRITE, 0));
  SendMessageA(hwnd, KWindowImpl::kSocketMessage, 77, Select(FD_CONNECT, WSAECONNREFUSED));
  SendMessageA(hwnd, KWindowImpl::kSocketMessage, 77, Select(FD_CLOSE, WSAECONNABORTED));
  SendMessageA(hwnd, KWindowImpl::kSocketMessage, 77, Select(FD_ACCEPT, 0));
  SendMessageA(hwnd, KWindowImpl::kSocketMessage, 77, Select(FD_OOB, 0));
  const std::vector<std::string> expected = {"write", "connect", "close"};
  EXPECT_EQ(expected, session.Handlers());
  const std::vector<Notification> calls = session.Calls();
  ASSERT_EQ(3u, calls.size());
  EXPECT_EQ(0u, calls[0].error);
  EXPECT_EQ(static_cast<unsigned long>(WSAECONNREFUSED), calls[1].error);
  EXPECT_EQ(static_cast<unsigned long>(WSAECONNABORTED), calls[2].error);
  EXPECT_EQ(77u, calls[2].socket);
}

// The recorded notification carries the timer's identifier in its socket field. The timer repeats
// until it is killed, so there may be several calls by then and only the first is examined.
TEST_F(WindowTest, TimerReachesOnTimerWithItsIdentifier) {
  RecordingSession session;
  KWindowImpl window(&session);
  ASSERT_NE(0u, window.SetTimer(7, 10));
  ASSERT_TRUE(PumpUntil(session, "timer", 2000));
  EXPECT_NE(0, window.KillTimer(7));
  EXPECT_EQ(SOCKET{7}, session.Calls()[0].socket);
}

TEST_F(WindowTest, EachObjectHasItsOwnClassAndAReusedAddressReusesIt) {
  RecordingSession session;
  KWindowImpl first(&session);
  KWindowImpl second(&session);
  EXPECT_EQ(ExpectedClass(&first), ClassOf(first.GetWindowHandle()));
  EXPECT_EQ(ExpectedClass(&second), ClassOf(second.GetWindowHandle()));
  EXPECT_NE(ClassOf(first.GetWindowHandle()), ClassOf(second.GetWindowHandle()));

  // Both rounds build the object at this one address, so the second asks for the same class name
  // as the first and must still get a window. Placement new needs the alignas, since a plain char
  // array promises no such alignment.
  alignas(KWindowImpl) unsigned char storage[sizeof(KWindowImpl)];
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    KWindowImpl* window = new (storage) KWindowImpl(&session);
    EXPECT_NE(nullptr, window->GetWindowHandle());
    EXPECT_EQ(ExpectedClass(storage), ClassOf(window->GetWindowHandle()));
    window->~KWindowImpl();
  }
}

#if defined(_WIN64)
// Two objects 4 GiB apart share the lower half of their addresses: the class name must tell
// them apart, or the second window would get the first one's class.
TEST_F(WindowTest, ObjectsWhoseAddressesDifferAbove32BitsHaveTwoClasses) {
  const SIZE_T size = 0x10000;
  void* low = nullptr;
  void* high = nullptr;
  // Above 4 GiB, where the process has free room in the x86_64 build.
  for (std::uintptr_t base = 0x100000000ull; base < 0x10000000000ull && high == nullptr; base += 0x100000000ull) {
    low = VirtualAlloc(reinterpret_cast<void*>(base), size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (low == nullptr) continue;
    // Asks for exactly 4 GiB above low: with low at 0x100000000, high is 0x200000000, and the
    // lower 32 bits of both are 0. VirtualAlloc returns null if that place is taken; low is then
    // released and the next base tried.
    high = VirtualAlloc(reinterpret_cast<char*>(low) + 0x100000000ull, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (high == nullptr) VirtualFree(low, 0, MEM_RELEASE);
  }
  ASSERT_NE(nullptr, high) << "no two free places 4 GiB apart";
  RecordingSession session;
  KWindowImpl* first = new (low) KWindowImpl(&session);
  KWindowImpl* second = new (high) KWindowImpl(&session);
  EXPECT_EQ(ExpectedClass(low), ClassOf(first->GetWindowHandle()));
  EXPECT_EQ(ExpectedClass(high), ClassOf(second->GetWindowHandle()));
  EXPECT_NE(ClassOf(first->GetWindowHandle()), ClassOf(second->GetWindowHandle()));
  // Placement new has no matching delete, so the destructors are called by hand, and before the
  // memory under the objects is released.
  second->~KWindowImpl();
  first->~KWindowImpl();
  VirtualFree(high, 0, MEM_RELEASE);
  VirtualFree(low, 0, MEM_RELEASE);
}
#endif

TEST_F(WindowTest, LateMessagesOfAGoneWindowReachNoSession) {
  RecordingSession session(5);
  auto* window = new KWindowImpl(&session);
  const HWND hwnd = window->GetWindowHandle();
  const std::string className = ExpectedClass(window);
  // Posted, not sent, so both messages are still in the queue when the object is deleted.
  PostMessageA(hwnd, KWindowImpl::kSocketMessage, 5, Select(FD_WRITE, 0));
  PostMessageA(hwnd, WM_TIMER, 3, 0);
  delete window;
  PumpPending();
  EXPECT_FALSE(IsWindow(hwnd));

  // A window of the same class that belongs to no object: the default procedure only.
  const HWND orphan = CreateWindowExA(0, className.c_str(), nullptr, 0, 0, 0, 0, 0, nullptr, nullptr,
                                      GetModuleHandleA(nullptr), nullptr);
  // This succeeds only while the class is still registered, although the object it was named after
  // is gone.
  ASSERT_NE(nullptr, orphan);
  SendMessageA(orphan, KWindowImpl::kSocketMessage, 5, Select(FD_CLOSE, 0));
  SendMessageA(orphan, WM_TIMER, 3, 0);
  DestroyWindow(orphan);
  // Covers both halves: the messages queued before the delete and those sent to the orphan.
  EXPECT_TRUE(session.Calls().empty());
}

// The first call returns 1 and clears the handle; with no window left the second returns 0. The
// destructor then also runs without a window.
TEST_F(WindowTest, DestroySinkWindowClosesTheWindowOnce) {
  RecordingSession session;
  KWindowImpl window(&session);
  const HWND hwnd = window.GetWindowHandle();
  EXPECT_EQ(1, window.DestroySinkWindow());
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_EQ(nullptr, window.GetWindowHandle());
  EXPECT_EQ(0, window.DestroySinkWindow());
}

TEST_F(WindowTest, RegisterRefusedForAClosedHandleGivesTheReason) {
  SOCKET closed = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  closesocket(closed);
  RecordingSession session;
  KWindowImpl window(&session);
  EXPECT_EQ(0, window.Register(closed, FD_READ));
  // Register must leave the thread's last error as the failed call set it, because the 0 it
  // returns carries no reason.
  EXPECT_EQ(WSAENOTSOCK, WSAGetLastError());
}

}  // namespace
