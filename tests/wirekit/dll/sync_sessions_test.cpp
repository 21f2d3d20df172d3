// A server program's view of the event-driven session classes: deriving from them across the
// DLL boundary, where vtables, nested classes and static data must all come from wirekit.dll.
#include <wirekit/thread_impl.h>
#include <wirekit/window_impl.h>

#include <gtest/gtest.h>

namespace {

class NullSession : public KSyncSessionBase {
 public:
  int OnRead(SOCKET, unsigned long) override { return 0; }
  int OnWrite(SOCKET, unsigned long) override { return ++writes; }
  int OnConnect(SOCKET, unsigned long) override { return 0; }
  int OnClose(SOCKET, unsigned long) override { return 0; }
  int OnAccept(SOCKET, unsigned long) override { return 0; }
  int OnOutOfBand(SOCKET, unsigned long) override { return 0; }
  int OnError(unsigned long) override { return 0; }
  void OnTimer(unsigned int) override {}
  int OnIdle() override { return 0; }
  SOCKET GetSocket() override { return INVALID_SOCKET; }
  void SetSocket(SOCKET) override {}
  int writes = 0;
};

// Keeps the inherited Run, so its vtable refers to the DLL's KThreadBase.
class TickingThread : public KThreadImpl {
 public:
  explicit TickingThread(KSyncSessionBase* session, const StartGate& gate = StartGate())
      : KThreadImpl(session, gate), ticked_(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}
  ~TickingThread() override {
    Stop();
    CloseHandle(ticked_);
  }
  void HandleTimeout() override { SetEvent(ticked_); }
  HANDLE ticked() const { return ticked_; }

 private:
  HANDLE ticked_;
};

TEST(SyncSessionsThroughTheDll, DerivedNetworkThreadTicksAndStops) {
  NullSession session;
  TickingThread thread(&session);
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread.ticked(), 2000));
  EXPECT_EQ(1, thread.Stop());
  EXPECT_EQ(0, thread.KThreadBase::Run(0));
}

TEST(SyncSessionsThroughTheDll, WindowDeliversToTheProgramsSession) {
  NullSession session;
  KWindowImpl window(&session);
  ASSERT_NE(nullptr, window.GetWindowHandle());
  SendMessageA(window.GetWindowHandle(), KWindowImpl::kSocketMessage, 9, WSAMAKESELECTREPLY(FD_WRITE, 0));
  EXPECT_EQ(1, session.writes);
}

}  // namespace
