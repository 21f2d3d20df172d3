/*
 * A game built the MSVC way: compiled for i686-pc-windows-msvc and linked with an MSVC-style
 * linker against scorelink.lib, with no C runtime at all (kernel32 for the console, the command
 * line and the exit code). Arguments: game-id score...; exit code 0 when the session started and
 * every score was accepted.
 */
#include <scorelink.h>

typedef void* HANDLE;
__declspec(dllimport) HANDLE __stdcall GetStdHandle(unsigned long which);
__declspec(dllimport) int __stdcall WriteFile(HANDLE file, const void* data, unsigned long size, unsigned long* written,
                                              void* overlapped);
__declspec(dllimport) const char* __stdcall GetCommandLineA(void);
__declspec(dllimport) void __stdcall ExitProcess(unsigned int code);
#define STD_OUTPUT_HANDLE ((unsigned long)-11)

static void Print(const char* text) {
  unsigned long length = 0, written = 0;
  while (text[length]) ++length;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text, length, &written, 0);
}

static void PrintCall(const char* name, int argument, int result) {
  char line[64];
  int values[2], v, n = 0, i;
  const char* p;
  values[0] = argument;
  values[1] = result;
  for (p = name; *p; ++p) line[n++] = *p;
  for (v = 0; v < 2; ++v) {
    char digits[12];
    int d = 0;
    unsigned magnitude = values[v] < 0 ? 0u - (unsigned)values[v] : (unsigned)values[v];
    line[n++] = v == 0 ? '(' : ' ';
    if (v == 1) {
      line[n++] = '=';
      line[n++] = ' ';
    }
    if (values[v] < 0) line[n++] = '-';
    do digits[d++] = (char)('0' + magnitude % 10);
    while ((magnitude /= 10) != 0);
    for (i = d - 1; i >= 0; --i) line[n++] = digits[i];
    if (v == 0) line[n++] = ')';
  }
  line[n++] = '\n';
  line[n] = '\0';
  Print(line);
}

/* The next whitespace-separated integer of the command line, after *cursor. */
static int NextNumber(const char** cursor, int* value) {
  const char* p = *cursor;
  int sign = 1, number = 0, digits = 0;
  while (*p == ' ' || *p == '\t') ++p;
  if (*p == '-') sign = -1, ++p;
  while (*p >= '0' && *p <= '9') number = number * 10 + (*p++ - '0'), ++digits;
  while (*p && *p != ' ' && *p != '\t') ++p;
  *cursor = p;
  *value = sign * number;
  return digits > 0;
}

void GameMain(void) {
  const char* cursor = GetCommandLineA();
  int gameId, score, result, failures = 0;
  /* Skip the program's own name, quoted or not. */
  if (*cursor == '"') {
    for (++cursor; *cursor && *cursor != '"'; ++cursor) {
    }
    if (*cursor) ++cursor;
  } else {
    while (*cursor && *cursor != ' ' && *cursor != '\t') ++cursor;
  }
  if (!NextNumber(&cursor, &gameId)) gameId = 31;
  result = zqGameScoreInit(gameId);
  PrintCall("zqGameScoreInit", gameId, result);
  if (result != ZQ_RESULT_OK) ExitProcess(1);
  while (NextNumber(&cursor, &score)) {
    int answer = zqGameScoreUpload(score);
    PrintCall("zqGameScoreUpload", score, answer);
    if (answer != 1) ++failures;
  }
  ExitProcess(failures == 0 ? 0 : 1);
}
