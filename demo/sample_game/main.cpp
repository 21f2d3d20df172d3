// sample_game [--login] [game-id] [score...]
// Loads scorelink.dll, starts a session for the game, prints the result code and its text,
// then uploads the given scores and prints each answer. --login asks for the login through the
// interface before the session starts, as a game without its own login page does.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using EnableFn = void(__cdecl*)(int);
using InitFn = int(__cdecl*)(int);
using UploadFn = int(__cdecl*)(int);
using RequestFn = int(__cdecl*)(int);
using TextFn = const char*(__cdecl*)(int);

// The library's texts are GBK; the terminal wants UTF-8.
std::string GbkToUtf8(const char* gbk) {
  int wide = MultiByteToWideChar(936, 0, gbk, -1, nullptr, 0);
  std::wstring w(wide, L'\0');
  MultiByteToWideChar(936, 0, gbk, -1, &w[0], wide);
  int n = WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string out(n, '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, &out[0], n, nullptr, nullptr);
  out.resize(n > 0 ? n - 1 : 0);
  return out;
}

template <typename Fn>
Fn Lookup(HMODULE dll, const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(dll, name)));
}

}  // namespace

int main(int argc, char** argv) {
  bool login = argc > 1 && std::string(argv[1]) == "--login";
  if (login) {
    --argc;
    ++argv;
  }
  int gameId = argc > 1 ? std::atoi(argv[1]) : 31;
  HMODULE dll = LoadLibraryA("scorelink.dll");
  if (!dll) {
    std::printf("cannot load scorelink.dll (error %lu)\n", GetLastError());
    return 2;
  }
  auto enable = Lookup<EnableFn>(dll, "zqGameScoreEnable");
  auto init = Lookup<InitFn>(dll, "zqGameScoreInit");
  auto upload = Lookup<UploadFn>(dll, "zqGameScoreUpload");
  auto text = Lookup<TextFn>(dll, "zqGameScoreGetErrorString");
  auto request = Lookup<RequestFn>(dll, "zqGameScoreLoginAndRegister");
  if (!enable || !init || !upload || !text || !request) {
    std::printf("scorelink.dll lacks an export\n");
    return 2;
  }

  enable(1);
  if (login) std::printf("zqGameScoreLoginAndRegister(0) = %d\n", request(0));
  int result = init(gameId);
  std::printf("zqGameScoreInit(%d) = %d %s\n", gameId, result, GbkToUtf8(text(result)).c_str());
  int failures = 0;
  for (int i = 2; i < argc; ++i) {
    int score = std::atoi(argv[i]);
    int answer = upload(score);
    std::printf("zqGameScoreUpload(%d) = %d\n", score, answer);
    if (answer != 1) ++failures;
  }
  std::fflush(stdout);
  return result == 0 && failures == 0 ? 0 : 1;
}
