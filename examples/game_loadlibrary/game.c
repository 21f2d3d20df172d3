/*
 * game_loadlibrary [game-id [score...]]: a game that loads scorelink.dll at run time, so that it
 * still runs (without scores) where the DLL is missing. It needs the header for the result codes
 * only; nothing is linked.
 *
 * Build: i686-w64-mingw32-gcc-posix game.c -o game_loadlibrary.exe -static -I<prefix>/x86-mingw-dynamic/include
 * (x86_64-w64-mingw32-gcc-posix and <prefix>/x64-mingw-dynamic for a 64-bit game)
 * Exit code 0 when the session started and every score was accepted, 2 without the DLL.
 */
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <scorelink.h>

/* The six exports: plain C functions, __cdecl, exported by their undecorated names. */
typedef void(__cdecl* EnableFn)(int enable);
typedef int(__cdecl* InitFn)(int gameId);
typedef int(__cdecl* LoginAndRegisterFn)(int request);
typedef int(__cdecl* UploadFn)(int score);
typedef const char*(__cdecl* ErrorStringFn)(int code);
typedef void(__cdecl* TickFn)(void);

/* GetProcAddress returns a generic function pointer; casting through it keeps compilers quiet. */
#define LOOKUP(type, dll, name) ((type)(void (*)(void))GetProcAddress(dll, name))

int main(int argc, char** argv) {
  int gameId = argc > 1 ? atoi(argv[1]) : 31;
  int failures = 0;
  int result, i;
  HMODULE dll = LoadLibraryA("scorelink.dll");
  EnableFn enable;
  InitFn init;
  UploadFn upload;
  ErrorStringFn errorString;

  if (dll == NULL) {
    printf("scorelink.dll not found (error %lu): playing without scores\n", GetLastError());
    return 2;
  }
  enable = LOOKUP(EnableFn, dll, "zqGameScoreEnable");
  init = LOOKUP(InitFn, dll, "zqGameScoreInit");
  upload = LOOKUP(UploadFn, dll, "zqGameScoreUpload");
  errorString = LOOKUP(ErrorStringFn, dll, "zqGameScoreGetErrorString");
  if (!enable || !init || !upload || !errorString) {
    printf("scorelink.dll lacks an export\n");
    return 2;
  }

  enable(1); /* the default; enable(0) would skip the window and refuse uploads */
  result = init(gameId);
  printf("zqGameScoreInit(%d) = %d\n", gameId, result);
  if (result != ZQ_RESULT_OK) {
    /* A GBK text; see game_import/game.c for turning it into UTF-8. */
    printf("  (%u bytes of GBK text)\n", (unsigned)strlen(errorString(result)));
    return 1;
  }
  for (i = 2; i < argc; ++i) {
    int score = atoi(argv[i]);
    int answer = upload(score);
    printf("zqGameScoreUpload(%d) = %d\n", score, answer);
    if (answer != 1) ++failures;
  }
  /* The DLL stays loaded until the process ends: its session and connection live there. */
  return failures == 0 ? 0 : 1;
}
