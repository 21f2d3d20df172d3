#include <windows.h>

// Nothing here may wait on the loader lock: threads, windows and COM start when a program
// asks for them, never while the DLL is being loaded.
BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) DisableThreadLibraryCalls(instance);
  return TRUE;
}
