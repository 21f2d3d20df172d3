// A worker routine for the login window that plays a script instead of talking to a service.
#pragma once

#include <windows.h>

#include <vector>

namespace testing_support {

enum FakeWorkerStep {
  kWaitForRelease = -1,  // blocks until Release(), as a worker waiting for requests does
  kPause = -2,           // lets a few timer periods of the window pass
  kWaitForFinish = -3,   // blocks until Finish(), a second stop after Release()
};

struct FakeWorker {
  // Statuses to send (>= 0) and steps, in order; the routine returns after the last one.
  static std::vector<int>& Script();
  static DWORD WINAPI Routine(LPVOID window);
  static void Release();
  static void Finish();
  // Both stops blocking again, for the next run in the same process.
  static void Rearm();
  static LONG Runs();
  // Tick count at which the routine returned; 0 while it runs.
  static DWORD EndedAt();
};

}  // namespace testing_support
