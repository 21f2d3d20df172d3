#include "ui/skin_library.h"

#include <windows.h>

#include <string>

#include "config/paths_log.h"

namespace scorelink {
namespace {

using StartFn = int(WINAPI*)(const char*, const char*, const char*);
using StopFn = int(WINAPI*)();

struct SkinLibrary {
  bool tried = false;
  StartFn start = nullptr;
  StopFn stop = nullptr;
};

// Loaded once, from the game's folder only: a bare name would also search the current
// directory, where anyone could leave a DLL of that name. Kept loaded: the skin may have hooked
// windows that outlive the login window.
SkinLibrary& Library() {
  static SkinLibrary library;
  if (library.tried) return library;
  library.tried = true;
  std::string path = GetModuleFolder() + "\\USkin.dll";
  HMODULE module = LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!module) return library;
  library.start = reinterpret_cast<StartFn>(reinterpret_cast<void*>(GetProcAddress(module, MAKEINTRESOURCEA(1))));
  library.stop = reinterpret_cast<StopFn>(reinterpret_cast<void*>(GetProcAddress(module, MAKEINTRESOURCEA(2))));
  return library;
}

}  // namespace

void StartSkin(const char* skinFile) {
  if (StartFn start = Library().start) start(nullptr, nullptr, skinFile);
}

void StopSkin() {
  if (StopFn stop = Library().stop) stop();
}

}  // namespace scorelink
