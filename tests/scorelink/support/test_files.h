// Files beside the test executable, where the library looks for them.
#pragma once

#include <windows.h>

#include <fstream>
#include <iterator>
#include <string>

namespace testing_support {

inline std::string ExeFolder() {
  char path[MAX_PATH] = {0};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string folder(path);
  return folder.substr(0, folder.rfind('\\'));
}

inline std::string BesideExe(const std::string& name) { return ExeFolder() + "\\" + name; }

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The log is written in text mode: its line ends are CR LF.
inline std::string WithoutCr(const std::string& text) {
  std::string out;
  for (char c : text)
    if (c != '\r') out += c;
  return out;
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

inline bool FileExists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Removes a file when the scope ends (and before it starts).
struct ScopedFile {
  std::string path;
  explicit ScopedFile(std::string p) : path(std::move(p)) { DeleteFileA(path.c_str()); }
  ScopedFile(std::string p, const std::string& bytes) : path(std::move(p)) { WriteFile(path, bytes); }
  ~ScopedFile() { DeleteFileA(path.c_str()); }
};

// Wide text of GBK bytes, for comparing with wide literals.
inline std::wstring FromGbk(const char* bytes) {
  int n = MultiByteToWideChar(936, MB_ERR_INVALID_CHARS, bytes, -1, nullptr, 0);
  if (n <= 0) return L"<not GBK>";
  std::wstring w(n, L'\0');
  MultiByteToWideChar(936, 0, bytes, -1, &w[0], n);
  w.resize(n - 1);
  return w;
}

}  // namespace testing_support
