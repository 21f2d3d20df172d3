/*
 * Links a gate to a thread object so that the gate's destructor resumes the suspended thread.
 */
#include "wirekit/thread_base.h"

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
  // Cleared before resuming, so a later call returns early and the thread is resumed once.
  held_ = false;
  released_as_ = &typeid(*this);
  ResumeThread(thread_handle_);
}
