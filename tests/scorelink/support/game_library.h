// scorelink.dll loaded by name and its session exports looked up, as a game does it.
#pragma once

#include <windows.h>

namespace testing_support {

struct GameLibrary {
  using IntFn = int(__cdecl*)(int);

  HMODULE dll = LoadLibraryA("scorelink.dll");
  IntFn init = Get("zqGameScoreInit");
  IntFn request = Get("zqGameScoreLoginAndRegister");
  IntFn upload = Get("zqGameScoreUpload");

  bool Loaded() const { return dll && init && request && upload; }

 private:
  IntFn Get(const char* name) const {
    return dll ? reinterpret_cast<IntFn>(reinterpret_cast<void*>(GetProcAddress(dll, name))) : nullptr;
  }
};

}  // namespace testing_support
