#include "wirekit/thread_base.h"

unsigned long KThreadBase::s_stopWaitMs = KThreadBase::kStopWaitMs;

KThreadBase::KThreadBase(LPTHREAD_START_ROUTINE procedure)
    : procedure_(procedure),
      stopEvent_(nullptr),
      threadId_(0),
      threadHandle_(nullptr),
      stopWait_(kStopWaitMs),
      ownsStopEvent_(false),
      held_(false),
      gate_(nullptr) {}

KThreadBase::~KThreadBase() {
  // The object may end before the expression that built it (a discarded temporary, a throwing
  // subclass constructor): the gate must not reach back into it.
  if (gate_ != nullptr) gate_->thread_ = nullptr;
  if (ownsStopEvent_ && stopEvent_ != nullptr) CloseHandle(stopEvent_);
}

int KThreadBase::StartThread(bool held) {
  if (stopEvent_ == nullptr) {
    stopEvent_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ownsStopEvent_ = true;
  }
  if (procedure_ == nullptr) procedure_ = DefaultThreadProc;
  ResetEvent(stopEvent_);
  DWORD id = 0;
  threadHandle_ = CreateThread(nullptr, 0, procedure_, this, held ? CREATE_SUSPENDED : 0, &id);
  threadId_ = id;
  held_ = held && threadHandle_ != nullptr;
  return threadHandle_ != nullptr ? 1 : 0;
}

int KThreadBase::StopThread() {
  try {
    if (threadHandle_ == nullptr || stopEvent_ == nullptr) return 1;
    SetEvent(stopEvent_);
    ReleaseThread();
    stopWait_ = s_stopWaitMs;
    WaitOrForceEnd();
    CloseHandle(threadHandle_);
    threadHandle_ = nullptr;
    return 1;
  } catch (...) {
    return 0;
  }
}

void KThreadBase::WaitOrForceEnd() {
  while (WaitForSingleObject(threadHandle_, stopWait_) == WAIT_TIMEOUT) {
    PostThreadMessageA(threadId_, WM_QUIT, 0, 0);
    // It may have ended on its own since the wait: then it ran its exit hook itself.
    if (WaitForSingleObject(threadHandle_, 0) == WAIT_OBJECT_0) return;
    if (TerminateThread(threadHandle_, 0)) {
      // The ended thread never reached its exit hook.
      OnBeforeExit();
      return;
    }
  }
}

int KThreadBase::Run(unsigned long) {
  Sleep(kRunPauseMs);
  return 0;
}

int KThreadBase::OnBeforeEnter() { return 0; }

int KThreadBase::OnBeforeExit() { return 0; }

DWORD WINAPI KThreadBase::DefaultThreadProc(void* object) {
  if (object == nullptr) return 0;
  try {
    static_cast<KThreadBase*>(object)->RunDefaultLoop();
  } catch (...) {
    // A hook that throws ends the thread here, without the exit hook.
  }
  return 0;
}

void KThreadBase::RunDefaultLoop() {
  OnBeforeEnter();
  while (WaitForSingleObject(stopEvent_, 0) != WAIT_OBJECT_0) Run(INFINITE);
  OnBeforeExit();
}
