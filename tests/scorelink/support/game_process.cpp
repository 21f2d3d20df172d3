/*
 * Launches a second copy of the running executable, blocks the caller until it ends or the bound
 * runs out, and gives back one int for every outcome.
 */
#include "game_process.h"

#include <windows.h>

namespace testing_support {

int RunSelf(const std::string& arguments, unsigned timeoutMs) {
  char exe[MAX_PATH] = {0};
  GetModuleFileNameA(nullptr, exe, MAX_PATH);
  // The quotes keep a path with spaces together as one argument.
  std::string command = std::string("\"") + exe + "\" " + arguments;
  STARTUPINFOA si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi = {};
  if (!CreateProcessA(exe, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return -1000;
  // Stays in place on a timeout, when the child is killed.
  DWORD code = static_cast<DWORD>(-1000);
  if (WaitForSingleObject(pi.hProcess, timeoutMs) == WAIT_OBJECT_0) {
    GetExitCodeProcess(pi.hProcess, &code);
  } else {
    TerminateProcess(pi.hProcess, 1);
  }
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return static_cast<int>(code);
}

}  // namespace testing_support
