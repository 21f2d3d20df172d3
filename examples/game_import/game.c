/*
 * game [game-id [score...]]: a game that links scorelink's import library.
 *
 * Build (MinGW-w64, from an installed package in <prefix>; x86_64-w64-mingw32-gcc-posix and
 * <prefix>/x64-mingw-dynamic for a 64-bit game), with PKG_CONFIG_LIBDIR=<prefix>/x86-mingw-dynamic/lib/pkgconfig:
 *   i686-w64-mingw32-gcc-posix game.c -o game.exe -static $(pkg-config --cflags --libs scorelink)
 * or with CMake: find_package(scorelink 1.0 CONFIG REQUIRED) and link scorelink::scorelink.
 * Ship scorelink.dll and zqGameScore.ini beside game.exe.
 *
 * The session starts with the login window; the scores are uploaded once the player has logged
 * in. Exit code 0 when the session started and every score was accepted.
 */
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>

#include <scorelink.h>

/* scorelink's texts are GBK (code page 936); this console wants UTF-8. */
static void PrintGbk(const char* label, const char* gbk) {
  wchar_t wide[256];
  char utf8[768];
  if (MultiByteToWideChar(936, 0, gbk, -1, wide, 256) == 0 ||
      WideCharToMultiByte(CP_UTF8, 0, wide, -1, utf8, sizeof utf8, NULL, NULL) == 0)
    utf8[0] = '\0';
  printf("%s%s\n", label, utf8);
}

int main(int argc, char** argv) {
  int gameId = argc > 1 ? atoi(argv[1]) : 31;
  int failures = 0;
  int i;

  /* Shows the login window on this thread and returns when it closes. 0 also when the service
     could not be reached: the uploads below then return -1. */
  int result = zqGameScoreInit(gameId);
  printf("zqGameScoreInit(%d) = %d\n", gameId, result);
  if (result != ZQ_RESULT_OK) {
    PrintGbk("  ", zqGameScoreGetErrorString(result));
    return 1;
  }

  for (i = 2; i < argc; ++i) {
    int score = atoi(argv[i]);
    /* 1 accepted, 0 refused or no answer within about 60 s, -1 no connection (not logged in). */
    int answer = zqGameScoreUpload(score);
    printf("zqGameScoreUpload(%d) = %d\n", score, answer);
    if (answer != 1) ++failures;
  }
  return failures == 0 ? 0 : 1;
}
