/*
 * Collects session notifications under one mutex and lets a test wait for them, either by blocking
 * or by pumping window messages. Recorded handlers go through Record, which appends to calls_ and
 * signals changed_; WaitFor searches that list. Calls, Handlers and Received return copies, so a
 * test can examine them while notifications still arrive.
 */
#include "recording_session.h"

#include <winsock2.h>

#include <algorithm>
#include <chrono>

namespace wirekit_test {

int RecordingSession::OnRead(SOCKET socket, unsigned long error) {
  if (drain_) {
    char data[256];
    const int count = recv(socket, data, sizeof(data), 0);
    // The lock is taken after recv, so a slow receive does not hold up other threads. A result of
    // 0 or -1 adds no bytes, yet the read is still recorded.
    std::lock_guard<std::mutex> lock(mutex_);
    if (count > 0) received_.append(data, count);
  }
  return Record("read", socket, error);
}

int RecordingSession::Record(const char* handler, SOCKET socket, unsigned long error) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back({handler, socket, error, GetCurrentThreadId()});
  }
  changed_.notify_all();
  return 0;
}

bool RecordingSession::WaitFor(const std::string& handler, unsigned long milliseconds) {
  std::unique_lock<std::mutex> lock(mutex_);
  // The predicate searches the calls made so far, so a handler recorded before the wait began
  // counts at once, and a wait of 0 is a plain check.
  return changed_.wait_for(lock, std::chrono::milliseconds(milliseconds), [&] {
    return std::any_of(calls_.begin(), calls_.end(), [&](const Notification& n) { return n.handler == handler; });
  });
}

std::vector<Notification> RecordingSession::Calls() {
  std::lock_guard<std::mutex> lock(mutex_);
  return calls_;
}

std::vector<std::string> RecordingSession::Handlers() {
  std::vector<std::string> handlers;
  for (const Notification& n : Calls()) handlers.push_back(n.handler);
  return handlers;
}

std::string RecordingSession::Received() {
  std::lock_guard<std::mutex> lock(mutex_);
  return received_;
}

void PumpPending() {
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
}

bool PumpUntil(RecordingSession& session, const std::string& handler, unsigned long milliseconds) {
  const DWORD start = GetTickCount();
  for (;;) {
    PumpPending();
    if (session.WaitFor(handler, 0)) return true;
    // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 gives
    // 32.
    const DWORD elapsed = GetTickCount() - start;
    if (elapsed >= milliseconds) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, milliseconds - elapsed, QS_ALLINPUT);
  }
}

}  // namespace wirekit_test
