// scorelink.dll loaded by name and its six exports looked up, as a game does it. The library
// stays loaded until the process ends.
#pragma once

#include <windows.h>

namespace testing_support {

struct GameLibrary {
  using EnableFn = void(__cdecl*)(int);
  using IntFn = int(__cdecl*)(int);
  using TextFn = const char*(__cdecl*)(int);
  using TickFn = void(__cdecl*)(void);

  HMODULE dll = LoadLibraryA("scorelink.dll");
  EnableFn enable = Get<EnableFn>("zqGameScoreEnable");
  IntFn init = Get<IntFn>("zqGameScoreInit");
  IntFn request = Get<IntFn>("zqGameScoreLoginAndRegister");
  IntFn upload = Get<IntFn>("zqGameScoreUpload");
  TextFn text = Get<TextFn>("zqGameScoreGetErrorString");
  TickFn tick = Get<TickFn>("zqGameScoreTick");

  bool Loaded() const { return dll && enable && init && request && upload && text && tick; }

 private:
  template <typename Fn>
  Fn Get(const char* name) const {
    return dll ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(dll, name))) : nullptr;
  }
};

}  // namespace testing_support
