/*
 * Keeps the process's folder paths and its single log file. GetModuleFolder has to run before
 * OpenLogFile, which builds its path from the stored folder. Both log functions pass their
 * arguments to WriteFormatted, which formats, writes and flushes under one lock, and drops the
 * message while no file is open.
 */
#include "config/paths_log.h"

#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace scorelink {
namespace {

constexpr int kCsidlProgramFiles = 0x26;
constexpr size_t kLogLineSize = 1024;

std::string g_moduleFolder;
std::string g_rootFolder;

// The log is written from the game's thread and the worker thread; one lock keeps each
// message whole and protects the shared line buffer and file pointer.
struct LogFile {
  CRITICAL_SECTION lock;
  FILE* file = nullptr;
  char line[kLogLineSize];
  bool lineEnded = true;  // the last text written ended its line
  LogFile() { InitializeCriticalSection(&lock); }
  // The runtime closes the file at exit; the lock lives as long as the process.
};

LogFile& Log() {
  static LogFile log;
  return log;
}

// Each failure, from a missing library to a refused query, returns an empty string, which
// ComposeRootFolder turns into the drive root.
std::string QueryProgramFiles() {
  using SHGetFolderPathAFn = HRESULT(WINAPI*)(HWND, int, HANDLE, DWORD, LPSTR);
  std::string result;
  HMODULE shfolder = LoadLibraryA("SHFolder.dll");
  if (!shfolder) return result;
  auto query =
      reinterpret_cast<SHGetFolderPathAFn>(reinterpret_cast<void*>(GetProcAddress(shfolder, "SHGetFolderPathA")));
  if (query) {
    char path[MAX_PATH] = {0};
    if (SUCCEEDED(query(nullptr, kCsidlProgramFiles, nullptr, 0, path))) result = path;
  }
  FreeLibrary(shfolder);
  return result;
}

}  // namespace

const std::string& GetModuleFolder() {
  char path[256] = {0};
  DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
  // A truncated path makes the call return the full buffer size, so the index is pulled back to
  // 255 to keep the terminator inside the array.
  if (n >= sizeof path) n = sizeof path - 1;
  path[n] = '\0';
  std::string folder(path);
  size_t slash = folder.rfind('\\');
  if (slash != std::string::npos) folder.erase(slash);
  g_moduleFolder = folder;
  return g_moduleFolder;
}

const std::string& ModuleFolder() { return g_moduleFolder; }

std::string ComposeRootFolder(const std::string& programFiles) {
  std::string root = programFiles.empty() ? std::string("c:\\") : programFiles;
  // Adds a separator only where none stands: "c:\" gives "c:\Tolvane" and "c:\Program Files" gives
  // "c:\Program Files\Tolvane".
  if (root.back() != '\\') root += '\\';
  root += "Tolvane";
  return root;
}

const std::string& GetRootFolder() {
  // Empty means not determined yet; a composed root always ends in the folder name, so the query
  // runs once.
  if (g_rootFolder.empty()) g_rootFolder = ComposeRootFolder(QueryProgramFiles());
  return g_rootFolder;
}

void OpenLogFile(const char* fileName) {
  char path[256];
  std::snprintf(path, sizeof path, "%s\\%s", g_moduleFolder.c_str(), fileName);
  LogFile& log = Log();
  EnterCriticalSection(&log.lock);
  // Closing and replacing happen under the lock, so no writer can use a closed file pointer.
  if (log.file) std::fclose(log.file);
  log.file = std::fopen(path, "wt");
  log.lineEnded = true;
  LeaveCriticalSection(&log.lock);
}

namespace {

void WriteFormatted(bool ownLine, const char* format, va_list args) {
  LogFile& log = Log();
  EnterCriticalSection(&log.lock);
  if (log.file) {
    std::vsnprintf(log.line, sizeof log.line, format, args);
    log.line[sizeof log.line - 1] = '\0';
    // After WriteLog("Can't get ini file from Internet!") the line is still open, so a following
    // WriteLogLine first ends it here.
    if (ownLine && !log.lineEnded) std::fputc('\n', log.file);
    std::fputs(log.line, log.file);
    std::fflush(log.file);
    size_t length = std::strlen(log.line);
    // An empty message writes nothing and therefore leaves the line state as it was.
    if (length > 0) log.lineEnded = log.line[length - 1] == '\n';
  }
  LeaveCriticalSection(&log.lock);
}

}  // namespace

void WriteLog(const char* format, ...) {
  va_list args;
  va_start(args, format);
  WriteFormatted(false, format, args);
  va_end(args);
}

void WriteLogLine(const char* format, ...) {
  va_list args;
  va_start(args, format);
  WriteFormatted(true, format, args);
  va_end(args);
}

}  // namespace scorelink
