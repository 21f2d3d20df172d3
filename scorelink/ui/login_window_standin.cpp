// A hidden window in place of the login page: it starts the worker with its handle, answers the
// worker's synchronous status messages from its own message loop, and closes once the worker
// thread has ended.
#include <windows.h>

#include "protocol/session_worker.h"
#include "ui/login_window.h"

namespace scorelink {
namespace {

const char kClassName[] = "ScoreLinkSessionWindow";

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_SESSION_STATUS) return 0;
  return DefWindowProcA(window, message, wparam, lparam);
}

bool RegisterWindowClass(HINSTANCE instance) {
  WNDCLASSA wc = {};
  wc.lpfnWndProc = WindowProc;
  wc.hInstance = instance;
  wc.lpszClassName = kClassName;
  return RegisterClassA(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

HINSTANCE ThisModule() {
  HMODULE module = nullptr;
  GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCSTR>(&WindowProc), &module);
  return module;
}

}  // namespace

void RunLoginWindow(LPTHREAD_START_ROUTINE routine) {
  HINSTANCE instance = ThisModule();
  if (!RegisterWindowClass(instance)) return;
  HWND window = CreateWindowExA(0, kClassName, "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, instance, nullptr);
  if (!window) return;
  HANDLE worker = CreateThread(nullptr, 0, routine, window, 0, nullptr);
  if (worker) {
    // The worker reports with SendMessage, so sent messages must be served while waiting.
    for (;;) {
      DWORD wait = MsgWaitForMultipleObjects(1, &worker, FALSE, INFINITE, QS_ALLINPUT);
      if (wait != WAIT_OBJECT_0 + 1) break;
      MSG msg;
      while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
      }
    }
    CloseHandle(worker);
  }
  DestroyWindow(window);
}

}  // namespace scorelink
