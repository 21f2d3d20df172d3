// One thread with a stop event and a bounded stop, and the gate that holds it back until the
// object that runs it is built.
#include "wirekit/thread_base.h"

#include "detail/settings.h"
#include "wirekit/thread_impl.h"

KThreadBase::KThreadBase(LPTHREAD_START_ROUTINE procedure)
    : procedure_(procedure),
      stop_event_(nullptr),
      thread_id_(0),
      thread_handle_(nullptr),
      stop_wait_(kStopWaitMs),
      owns_stop_event_(false),
      held_(false),
      gate_(nullptr),
      released_as_(nullptr) {}

KThreadBase::~KThreadBase() {
  // The object may end before the expression that built it (a discarded temporary, a throwing
  // subclass constructor): the gate must not reach back into it.
  if (gate_ != nullptr) gate_->thread_ = nullptr;
  if (owns_stop_event_ && stop_event_ != nullptr) CloseHandle(stop_event_);
}

// ---- Holding the thread until the object is built ----

KThreadBase::StartGate::StartGate() : thread_(nullptr) {}

KThreadBase::StartGate::~StartGate() {
  if (thread_ == nullptr) return;
  KThreadBase* thread = thread_;
  thread_ = nullptr;
  thread->gate_ = nullptr;
  thread->ReleaseThread();
}

void KThreadBase::HoldUntil(const StartGate& gate) {
  gate.thread_ = this;
  gate_ = &gate;
}

void KThreadBase::ReleaseThread() {
  if (!held_) return;
  held_ = false;
  released_as_ = &typeid(*this);
  ResumeThread(thread_handle_);
}

// ---- Starting and stopping ----

int KThreadBase::StartThread(bool held) {
  if (stop_event_ == nullptr) {
    stop_event_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    owns_stop_event_ = true;
  }
  if (procedure_ == nullptr) procedure_ = DefaultThreadProc;
  ResetEvent(stop_event_);
  DWORD id = 0;
  thread_handle_ = CreateThread(nullptr, 0, procedure_, this, held ? CREATE_SUSPENDED : 0, &id);
  thread_id_ = id;
  held_ = held && thread_handle_ != nullptr;
  released_as_ = nullptr;
  return thread_handle_ != nullptr ? 1 : 0;
}

int KThreadBase::StopThread() {
  try {
    if (thread_handle_ == nullptr || stop_event_ == nullptr) return 1;
    const bool early = LetGoBeforeBuilt();
    if (early) {
      OutputDebugStringA(
          "wirekit: a network thread was let go before its subclass was built; the subclass's "
          "constructor must take the StartGate and pass it on\n");
    }
    SetEvent(stop_event_);
    ReleaseThread();
    stop_wait_ = wirekit::detail::CurrentSettings().threadStopWaitMs;
    WaitOrForceEnd();
    CloseHandle(thread_handle_);
    thread_handle_ = nullptr;
    return early ? 0 : 1;
  } catch (...) {
    return 0;
  }
}

// Only KThreadImpl's constructors start a held thread, so the object is at least a KThreadImpl
// when its gate lets the thread go; being a KThreadImpl exactly then and a subclass now means the
// gate ended inside the subclass's constructor. Called from KThreadImpl's own destructor, the
// object is a KThreadImpl again and nothing can be told.
bool KThreadBase::LetGoBeforeBuilt() const {
  if (released_as_ == nullptr) return false;
  const std::type_info& now = typeid(*this);
  const auto bare = [](const std::type_info& type) {
    return type == typeid(KThreadImpl) || type == typeid(KThreadBase);
  };
  return bare(*released_as_) && !bare(now);
}

void KThreadBase::WaitOrForceEnd() {
  while (WaitForSingleObject(thread_handle_, stop_wait_) == WAIT_TIMEOUT) {
    PostThreadMessageA(thread_id_, WM_QUIT, 0, 0);
    // It may have ended on its own since the wait: then it ran its exit hook itself.
    if (WaitForSingleObject(thread_handle_, 0) == WAIT_OBJECT_0) return;
    if (TerminateThread(thread_handle_, 0)) {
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
  while (WaitForSingleObject(stop_event_, 0) != WAIT_OBJECT_0) Run(INFINITE);
  OnBeforeExit();
}
