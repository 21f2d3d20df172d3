// KThreadImpl and KThreadBase: starting, holding back, stopping and forced ends.
#include <wirekit/thread_impl.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>

#include "ends_before_deadline.h"
#include "probe_thread.h"
#include "recording_session.h"
#include "scoped_setting.h"

namespace {

using wirekit_test::EndsBeforeDeadline;
using wirekit_test::ProbeBehaviour;
using wirekit_test::ProbeThread;
using wirekit_test::RecordingSession;
using wirekit_test::ScopedEvent;
using wirekit_test::ScopedSetting;

DWORD MillisecondsSince(DWORD start) { return GetTickCount() - start; }

TEST(ThreadLifecycle, StopWithoutAThreadReturnsOneAndDoesNothing) {
  KThreadImpl thread(nullptr, false);
  EXPECT_EQ(1, thread.Stop());
  EXPECT_EQ(1, thread.Stop());
  EXPECT_EQ(nullptr, thread.GetIoEvent());
}

// The constructor body below runs while the thread already exists: the thread must not call the
// override before it has finished.
class SlowlyBuiltThread : public KThreadImpl {
 public:
  explicit SlowlyBuiltThread(const StartGate& gate = StartGate()) : KThreadImpl(nullptr, gate) {
    Sleep(150);  // widens the window in which an early thread would see a half-built object
    built_ = true;
  }
  ~SlowlyBuiltThread() override { Stop(); }
  int OnBeforeEnter() override {
    sawBuilt = built_.load();
    entered.Set();
    return KThreadImpl::OnBeforeEnter();
  }
  ScopedEvent entered;
  std::atomic<bool> sawBuilt{false};

 private:
  std::atomic<bool> built_{false};
};

TEST(ThreadLifecycle, ThreadWaitsUntilTheSubclassIsBuilt) {
  SlowlyBuiltThread thread;
  ASSERT_TRUE(thread.entered.Wait(2000));
  EXPECT_TRUE(thread.sawBuilt.load());
}

// Lets KThreadImpl's constructor take its own gate: the thread goes before this class exists.
class ForgetfulThread : public KThreadImpl {
 public:
  ForgetfulThread() : KThreadImpl(static_cast<KSyncSessionBase*>(nullptr)) {}
  void HandleTimeout() override {}
};

TEST(ThreadLifecycle, SubclassThatDoesNotPassTheGateOnFailsItsStop) {
  ForgetfulThread forgetful;
  EXPECT_EQ(0, forgetful.Stop()) << "the thread was let go before the subclass was built";
  EXPECT_EQ(1, forgetful.Stop()) << "and it is stopped all the same";
  SlowlyBuiltThread passing;
  ASSERT_TRUE(passing.entered.Wait(2000));
  EXPECT_EQ(1, passing.Stop());
  KThreadImpl bare(static_cast<KSyncSessionBase*>(nullptr));
  EXPECT_EQ(1, bare.Stop()) << "a KThreadImpl itself needs no gate of its own";
}

TEST(ThreadLifecycle, ObjectEndingBeforeItsGateStopsWithoutAForcedEnd) {
  // A forced end comes only after the stop wait, made a minute here.
  ScopedSetting<unsigned long> stop_wait(&wirekit::detail::Settings::threadStopWaitMs, 60000);
  EXPECT_TRUE(EndsBeforeDeadline([] {
    RecordingSession session;
    KThreadImpl{&session};  // destroyed before the gate of its own expression
  }));
}

TEST(ThreadLifecycle, StartAfterStopRunsANewThread) {
  ScopedEvent ticked;
  ProbeBehaviour behaviour;
  behaviour.timeout = [&] { ticked.Set(); };
  ProbeThread thread(nullptr, behaviour);
  ASSERT_TRUE(ticked.Wait(2000));
  ASSERT_EQ(1, thread.Stop());
  EXPECT_EQ(1, thread.exits.load());

  ResetEvent(ticked.get());
  ASSERT_EQ(1, thread.Start());
  EXPECT_TRUE(ticked.Wait(2000));
  EXPECT_EQ(2, thread.enters.load());
}

TEST(ThreadLifecycle, DefaultRoutineRunsHooksOnItsThreadAndStopsPromptly) {
  ScopedEvent ran;
  std::atomic<int> runs{0};
  std::atomic<DWORD> runThread{0};
  ProbeBehaviour behaviour;
  behaviour.run = [&] {
    runThread = GetCurrentThreadId();
    ++runs;
    ran.Set();
    Sleep(10);  // Run's own pause: the routine calls it in a loop
  };
  ProbeThread thread(behaviour);
  ASSERT_TRUE(ran.Wait(2000));

  // Ended by itself: a forced end runs the exit hook on the stopping thread instead.
  EXPECT_EQ(1, thread.Stop());
  EXPECT_EQ(1, thread.enters.load());
  EXPECT_EQ(1, thread.exits.load());
  EXPECT_EQ(runThread.load(), thread.enterThread.load());
  EXPECT_EQ(runThread.load(), thread.exitThread.load());
  EXPECT_NE(GetCurrentThreadId(), runThread.load());
}

TEST(ThreadLifecycle, InheritedRunPausesAboutATenthOfASecond) {
  KThreadImpl thread(nullptr, false);
  const DWORD start = GetTickCount();
  EXPECT_EQ(0, thread.Run(INFINITE));
  const DWORD pause = MillisecondsSince(start);
  EXPECT_GE(pause, 80u);
}

TEST(ThreadLifecycle, ThreadIgnoringTheStopIsEndedAfterTheStopWait) {
  ScopedEvent stuck, never;
  ProbeBehaviour behaviour;
  behaviour.timeout = [&] {
    stuck.Set();
    WaitForSingleObject(never.get(), 10000);
  };
  ProbeThread thread(nullptr, behaviour);
  ASSERT_TRUE(stuck.Wait(2000));

  const DWORD start = GetTickCount();
  EXPECT_EQ(1, thread.Stop());
  const DWORD waited = MillisecondsSince(start);
  EXPECT_GE(waited, 900u);
  EXPECT_EQ(1, thread.exits.load());
  EXPECT_EQ(GetCurrentThreadId(), thread.exitThread.load());
  EXPECT_EQ(nullptr, thread.Handle());
}

TEST(ThreadLifecycle, ShrunkStopWaitEndsAStuckThreadSooner) {
  // The hook is stuck for less than the default stop wait and far longer than the shrunk one:
  // the thread is ended by force (its exit hook on the stopping thread) only if Stop waited the
  // shrunk time; with the default it would have come back and ended by itself.
  ScopedSetting<unsigned long> stop_wait(&wirekit::detail::Settings::threadStopWaitMs, 1);
  ScopedEvent stuck, never;
  ProbeBehaviour behaviour;
  behaviour.timeout = [&] {
    stuck.Set();
    WaitForSingleObject(never.get(), KThreadBase::kStopWaitMs * 8 / 10);
  };
  ProbeThread thread(nullptr, behaviour);
  ASSERT_TRUE(stuck.Wait(2000));
  EXPECT_EQ(1, thread.Stop());
  EXPECT_EQ(GetCurrentThreadId(), thread.exitThread.load());
}

TEST(ThreadLifecycle, ExceptionFromAHookEndsTheThreadWithoutItsExitHook) {
  struct Case {
    const char* name;
    bool networkRoutine;
  };
  for (const Case& c : {Case{"network routine, HandleTimeout", true}, Case{"default routine, Run", false}}) {
    SCOPED_TRACE(c.name);
    ProbeBehaviour behaviour;
    auto fail = [] { throw std::runtime_error("handler failed"); };
    (c.networkRoutine ? behaviour.timeout : behaviour.run) = fail;
    std::unique_ptr<ProbeThread> thread(c.networkRoutine ? new ProbeThread(nullptr, behaviour)
                                                         : new ProbeThread(behaviour));
    ASSERT_TRUE(thread->WaitEnded(2000));
    DWORD code = 1;
    ASSERT_TRUE(GetExitCodeThread(thread->Handle(), &code));
    EXPECT_EQ(0u, code);
    EXPECT_EQ(1, thread->enters.load());
    EXPECT_EQ(0, thread->exits.load());
    EXPECT_EQ(1, thread->Stop());
    EXPECT_EQ(0, thread->exits.load());
  }
}

}  // namespace
