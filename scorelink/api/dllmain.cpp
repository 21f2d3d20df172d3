#include <windows.h>

// Nothing here may wait on the loader lock: no COM, no threads, no windows. The process-wide
// objects are constructed by the runtime before this runs.
BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) DisableThreadLibraryCalls(instance);
  return TRUE;
}
