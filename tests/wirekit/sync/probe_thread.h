// A network thread whose hooks a test chooses, and which reports where its exit hook ran.
// Behaviours are given to the constructor, before the thread may run, so the thread never reads
// a member that is still being written.
#pragma once

#include <wirekit/thread_impl.h>

#include <atomic>
#include <functional>

namespace wirekit_test {

struct ProbeBehaviour {
  std::function<void()> timeout;  // HandleTimeout
  std::function<void()> io;       // HandleIoEvents
  std::function<void()> run;      // Run; the inherited pause when empty
};

class ProbeThread : public KThreadImpl {
 public:
  ProbeThread(KSyncSessionBase* session, ProbeBehaviour behaviour, const StartGate& gate = StartGate())
      : KThreadImpl(session, gate), behaviour_(behaviour) {
    Init();
  }
  // The default routine, started at once.
  explicit ProbeThread(ProbeBehaviour behaviour, const StartGate& gate = StartGate())
      : KThreadImpl(nullptr, true, gate), behaviour_(behaviour) {
    Init();
  }
  ~ProbeThread() override {
    Stop();
    CloseHandle(entered_);
    CloseHandle(exited_);
  }

  int OnBeforeEnter() override {
    enterThread = GetCurrentThreadId();
    ++enters;
    SetEvent(entered_);
    return KThreadImpl::OnBeforeEnter();
  }
  int OnBeforeExit() override {
    exitThread = GetCurrentThreadId();
    ++exits;
    SetEvent(exited_);
    return KThreadImpl::OnBeforeExit();
  }
  void HandleTimeout() override {
    if (behaviour_.timeout) behaviour_.timeout();
  }
  int HandleIoEvents() override {
    if (behaviour_.io) behaviour_.io();
    return 0;
  }
  int Run(unsigned long timeout) override {
    if (!behaviour_.run) return KThreadImpl::Run(timeout);
    behaviour_.run();
    return 0;
  }

  HANDLE Handle() const { return thread_handle_; }
  bool WaitEntered(DWORD ms) { return WaitForSingleObject(entered_, ms) == WAIT_OBJECT_0; }
  bool WaitExited(DWORD ms) { return WaitForSingleObject(exited_, ms) == WAIT_OBJECT_0; }
  // True once the thread has ended, at most the given milliseconds from now.
  bool WaitEnded(DWORD ms) {
    return thread_handle_ != nullptr && WaitForSingleObject(thread_handle_, ms) == WAIT_OBJECT_0;
  }

  std::atomic<int> enters{0};
  std::atomic<int> exits{0};
  std::atomic<DWORD> enterThread{0};
  std::atomic<DWORD> exitThread{0};

 private:
  void Init() {
    entered_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    exited_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  }

  ProbeBehaviour behaviour_;
  HANDLE entered_;
  HANDLE exited_;
};

// A manual-reset event closed with its scope.
class ScopedEvent {
 public:
  ScopedEvent() : handle_(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}
  ~ScopedEvent() { CloseHandle(handle_); }
  ScopedEvent(const ScopedEvent&) = delete;
  ScopedEvent& operator=(const ScopedEvent&) = delete;
  HANDLE get() const { return handle_; }
  void Set() { SetEvent(handle_); }
  bool Wait(DWORD ms) { return WaitForSingleObject(handle_, ms) == WAIT_OBJECT_0; }

 private:
  HANDLE handle_;
};

}  // namespace wirekit_test
