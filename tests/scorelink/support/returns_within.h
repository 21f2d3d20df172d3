// Whether a call returns before the bound it must not wait out, without timing it: the test sets
// that bound far beyond `ms` and waits for the call's end on an event.
#pragma once

#include <windows.h>

#include <thread>

namespace testing_support {

// Runs `call` on a thread of its own and waits up to `ms` for it to return: true when it did. A
// call still running is waited for before this returns, so that whatever it uses outlives it.
template <class Call>
bool ReturnsWithin(DWORD ms, Call&& call) {
  HANDLE done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  std::thread thread([&] {
    call();
    SetEvent(done);
  });
  const bool returned = WaitForSingleObject(done, ms) == WAIT_OBJECT_0;
  thread.join();
  CloseHandle(done);
  return returned;
}

}  // namespace testing_support
