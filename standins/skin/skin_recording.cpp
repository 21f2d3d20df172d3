// The skin library as a test sees it: each call appends a line to "skin_calls.txt" beside the
// executable, with its arguments, the calling thread and whether the login window exists.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

std::string CallsFile() {
  char path[MAX_PATH] = {0};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string file(path);
  return file.substr(0, file.rfind('\\') + 1) + "skin_calls.txt";
}

BOOL CALLBACK MatchLoginWindow(HWND window, LPARAM found) {
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  wchar_t title[64] = {0};
  GetWindowTextW(window, title, 64);
  if (process != GetCurrentProcessId() || lstrcmpW(title, L"==游 戏 登 陆＝＝") != 0) return TRUE;
  *reinterpret_cast<int*>(found) = 1;
  return FALSE;
}

// Only this process's windows: other games may show theirs on the same display.
int LoginWindowShown() {
  int found = 0;
  EnumWindows(MatchLoginWindow, reinterpret_cast<LPARAM>(&found));
  return found;
}

void Record(const char* line) {
  FILE* out = std::fopen(CallsFile().c_str(), "ab");
  if (!out) return;
  std::fprintf(out, "%s thread=%lu window=%d\n", line, GetCurrentThreadId(), LoginWindowShown());
  std::fclose(out);
}

const char* OrNull(const char* text) { return text ? text : "(null)"; }

}  // namespace

extern "C" {

int WINAPI SkinStart(const char* a, const char* b, const char* skinFile) {
  std::string line = std::string("1 ") + OrNull(a) + " " + OrNull(b) + " " + OrNull(skinFile);
  Record(line.c_str());
  return 1;
}

int WINAPI SkinStop() {
  Record("2");
  return 1;
}
}
