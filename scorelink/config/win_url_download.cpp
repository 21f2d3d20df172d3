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

struct InternetHandle {
  HINTERNET handle;
  ~InternetHandle() {
    if (handle) InternetCloseHandle(handle);
  }
};

bool WriteAll(HANDLE file, const char* bytes, DWORD n) {
  DWORD written = 0;
  return WriteFile(file, bytes, n, &written, nullptr) && written == n;
}

bool CopyBody(HINTERNET remote, HANDLE file) {
  std::unique_ptr<char[]> buffer(new (std::nothrow) char[kReadSize]);
  if (!buffer) return false;
  for (;;) {
    DWORD read = 0;
    if (!InternetReadFile(remote, buffer.get(), kReadSize, &read)) return false;
    if (read == 0) return true;
    if (!WriteAll(file, buffer.get(), read)) return false;
  }
}

// Windows refuses to truncate a read-only file; Wine running as root does not, so ask first.
bool ReadOnly(const char* path) {
  DWORD attributes = GetFileAttributesA(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
}

bool CopyToFile(HINTERNET remote, const char* localPath) {
  if (ReadOnly(localPath)) return false;
  HANDLE file =
      CreateFileA(localPath, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  bool copied = CopyBody(remote, file);
  CloseHandle(file);
  return copied;
}

}  // namespace

bool DownloadUrlToFile(const char* url, const char* localPath) {
  InternetHandle session{
      InternetOpenA("Microsoft Internet Browser", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0)};
  if (!session.handle) return false;
  InternetHandle remote{InternetOpenUrlA(session.handle, url, nullptr, 0, kOpenFlags, kContext)};
  if (!remote.handle) return false;
  return CopyToFile(remote.handle, localPath);
}

}  // namespace scorelink
