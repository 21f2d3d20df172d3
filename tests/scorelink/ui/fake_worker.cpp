/*
 * Plays a test's script on the login window's worker thread: statuses are sent to the window, and
 * stops wait on two events that other threads set. Run count and end time are shared through
 * interlocked calls.
 */
#include "fake_worker.h"

#include "config/settings.h"
#include "ui/session_link.h"
#include "ui/info_new.h"

namespace testing_support {
namespace {
HANDLE ReleaseEvent() {
  // Manual reset: once set, later stops pass at once until Rearm().
  static HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  return event;
}
HANDLE FinishEvent() {
  static HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  return event;
}
volatile LONG g_runs = 0;
volatile LONG g_endedAt = 0;
}  // namespace

std::vector<int>& FakeWorker::Script() {
  // Read by Routine without a lock, so fill it before the worker starts.
  static std::vector<int> script;
  return script;
}

DWORD WINAPI FakeWorker::Routine(LPVOID window) {
  InterlockedIncrement(&g_runs);
  InterlockedExchange(&g_endedAt, 0);
  for (int step : Script()) {
    if (step == kWaitForRelease) {
      WaitForSingleObject(ReleaseEvent(), 30000);
    } else if (step == kWaitForFinish) {
      WaitForSingleObject(FinishEvent(), 30000);
    } else if (step == kPause) {
      // Release() cuts the pause short.
      WaitForSingleObject(ReleaseEvent(), 4 * scorelink::CurrentSettings().closeTimerPeriodMs);
    } else {
      SendMessageW(static_cast<HWND>(window), scorelink::WM_SESSION_STATUS, static_cast<WPARAM>(step), 0);
    }
  }
  // The low bit keeps a tick count of 0 from reading as still running: 0 becomes 1, 1000 becomes
  // 1001.
  InterlockedExchange(&g_endedAt, static_cast<LONG>(GetTickCount() | 1));
  return 0;
}

void FakeWorker::Release() { SetEvent(ReleaseEvent()); }
void FakeWorker::Finish() { SetEvent(FinishEvent()); }
void FakeWorker::Rearm() {
  ResetEvent(ReleaseEvent());
  ResetEvent(FinishEvent());
}
LONG FakeWorker::Runs() { return InterlockedCompareExchange(&g_runs, 0, 0); }
DWORD FakeWorker::EndedAt() { return static_cast<DWORD>(InterlockedCompareExchange(&g_endedAt, 0, 0)); }

}  // namespace testing_support
