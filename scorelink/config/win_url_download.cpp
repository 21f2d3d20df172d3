/*
 * Streams the body of a URL into a local file in blocks of up to 1024 bytes. DownloadUrlToFile
 * opens the session and then the address, CopyToFile creates the target, and CopyBody alternates
 * reads and writes until the body ends. Each failing step goes through Failed, so the caller gets
 * the step's name and error code together.
 */
#include "config/win_url_download.h"

#include <windows.h>
#include <wininet.h>

#include <memory>
#include <new>

namespace scorelink {
namespace {

constexpr DWORD kContext = 1;
constexpr DWORD kReadSize = 1024;
// Always from the server, never from the cache; bytes untranslated (0x80000002).
constexpr DWORD kOpenFlags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_TRANSFER_BINARY;

// Closes its handle when the scope ends. Locals are destroyed in reverse order, so in
// DownloadUrlToFile the remote handle closes before the session it was opened from.
struct InternetHandle {
  HINTERNET handle;
  ~InternetHandle() {
    if (handle) InternetCloseHandle(handle);
  }
};

bool WriteAll(HANDLE file, const char* bytes, DWORD n) {
  DWORD written = 0;
  // A write that succeeds but takes fewer bytes than asked counts as a failure.
  return WriteFile(file, bytes, n, &written, nullptr) && written == n;
}

// Records the failed step with the error the system reports for it; false for the caller.
bool Failed(DownloadFailure* why, const char* step, DWORD error) {
  if (why) {
    why->step = step;
    why->error = error;
  }
  return false;
}

bool CopyBody(HINTERNET remote, HANDLE file, DownloadFailure* why) {
  std::unique_ptr<char[]> buffer(new (std::nothrow) char[kReadSize]);
  // The error code is given explicitly because a failed nothrow allocation need not set the
  // system's last error.
  if (!buffer) return Failed(why, "reading the body", ERROR_NOT_ENOUGH_MEMORY);
  for (;;) {
    DWORD read = 0;
    if (!InternetReadFile(remote, buffer.get(), kReadSize, &read))
      return Failed(why, "reading the body", GetLastError());
    // A successful read of zero bytes marks the end of the body; a short block does not, and the
    // loop goes on.
    if (read == 0) return true;
    if (!WriteAll(file, buffer.get(), read)) return Failed(why, "writing the local file", GetLastError());
  }
}

// Windows refuses to truncate a read-only file; Wine running as root does not, so ask first.
bool ReadOnly(const char* path) {
  DWORD attributes = GetFileAttributesA(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
}

bool CopyToFile(HINTERNET remote, const char* localPath, DownloadFailure* why) {
  // This check comes before CREATE_ALWAYS, which would empty an existing file.
  if (ReadOnly(localPath)) return Failed(why, "creating the local file", ERROR_ACCESS_DENIED);
  HANDLE file =
      CreateFileA(localPath, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return Failed(why, "creating the local file", GetLastError());
  // CopyBody stores any error in why before CloseHandle runs, so closing the file cannot replace
  // it.
  bool copied = CopyBody(remote, file, why);
  CloseHandle(file);
  return copied;
}

}  // namespace

bool DownloadUrlToFile(const char* url, const char* localPath, DownloadFailure* why) {
  InternetHandle session{
      InternetOpenA("Microsoft Internet Browser", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0)};
  if (!session.handle) return Failed(why, "opening the internet session", GetLastError());
  InternetHandle remote{InternetOpenUrlA(session.handle, url, nullptr, 0, kOpenFlags, kContext)};
  if (!remote.handle) return Failed(why, "opening the address", GetLastError());
  return CopyToFile(remote.handle, localPath, why);
}

}  // namespace scorelink
