#include "config/simple_config.h"

#include <cstdio>

namespace scorelink {
namespace {

void Keep(std::string& line, char c) {
  if (line.size() < CSimpleConfig::kLineSize - 1) line.push_back(c);
}

std::string FoldKey(std::string key) {
  for (char& c : key)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return key;
}

// Takes the next line, line end removed, from a source of bytes (next() gives 0..255, or -1 at
// the end). A CR LF pair is one line end. Only the first kLineSize-1 bytes of a longer line are
// kept; the rest of it is skipped, so the next call starts on the next line. Bytes are counted,
// not C strings, so a NUL inside a line cannot shorten the count and resurface a line's tail as
// a line of its own. False at the end of the source.
template <typename NextByte>
bool ReadLine(NextByte& next, std::string& line) {
  line.clear();
  int c = next();
  if (c < 0) return false;
  bool pendingCr = false;
  for (; c >= 0 && c != '\n'; c = next()) {
    if (pendingCr) Keep(line, '\r');
    pendingCr = c == '\r';
    if (!pendingCr) Keep(line, static_cast<char>(c));
  }
  if (pendingCr && c < 0) Keep(line, '\r');  // a lone CR at the very end is data
  return true;
}

}  // namespace

void CSimpleConfig::StoreLine(const std::string& line) {
  if (line.empty() || line[0] != '+') return;
  size_t eq = line.find('=', 1);
  if (eq == std::string::npos) return;
  entries_[FoldKey(line.substr(1, eq - 1))] = line.substr(eq + 1);
}

bool CSimpleConfig::Load(const char* path, bool clear) {
  // Binary mode: the CR LF folding is our own, so a file reads the same on every platform.
  std::FILE* file = std::fopen(path, "rb");
  std::fputs("Loading config file: ", stdout);
  std::fputs(path, stdout);
  std::fputs("..., ", stdout);
  if (!file) {
    std::fputs("failed!\n", stdout);
    std::fflush(stdout);
    return false;
  }
  if (clear) entries_.clear();
  auto next = [file] { return std::fgetc(file); };
  std::string line;
  while (ReadLine(next, line)) StoreLine(line);
  std::fclose(file);
  std::fputs("ok!\n", stdout);
  std::fflush(stdout);
  return true;
}

void CSimpleConfig::LoadText(const std::string& text) {
  size_t at = 0;
  auto next = [&text, &at] { return at < text.size() ? static_cast<unsigned char>(text[at++]) : -1; };
  std::string line;
  while (ReadLine(next, line)) StoreLine(line);
}

bool CSimpleConfig::GetString(const char* key, std::string& value) const {
  auto it = entries_.find(FoldKey(key));
  if (it == entries_.end()) return false;
  value = it->second;
  return true;
}

int32_t CSimpleConfig::ToInt(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  uint32_t value = 0;  // wraps like the C runtime's conversion; no range check
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    value = value * 10u + static_cast<uint32_t>(text[i] - '0');
  return static_cast<int32_t>(negative ? 0u - value : value);
}

bool CSimpleConfig::GetInt(const char* key, int32_t& value) const {
  std::string text;
  if (!GetString(key, text)) return false;
  value = ToInt(text);
  return true;
}

void CSimpleConfig::SetString(const char* key, const char* value) { entries_[key] = value; }

CSimpleConfig& ProcessConfig() {
  static CSimpleConfig config;
  return config;
}

}  // namespace scorelink
