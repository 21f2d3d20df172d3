#include "config/simple_config.h"

#include <cstdio>
#include <cstring>

namespace scorelink {
namespace {

std::string FoldKey(std::string key) {
  for (char& c : key)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return key;
}

// Reads one line of at most kLineSize-1 characters without its line feed. The rest of a longer
// line is skipped, so the next call starts on the next line. False at end of file.
bool ReadLine(std::FILE* file, std::string& line) {
  char buffer[CSimpleConfig::kLineSize];
  if (!std::fgets(buffer, sizeof buffer, file)) return false;
  size_t n = std::strlen(buffer);
  if (n > 0 && buffer[n - 1] == '\n') {
    buffer[--n] = '\0';
  } else if (n == sizeof buffer - 1) {
    int c;
    while ((c = std::fgetc(file)) != EOF && c != '\n') {
    }
  }
  line.assign(buffer, n);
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
  std::FILE* file = std::fopen(path, "rt");
  std::fputs("Loading config file: ", stdout);
  std::fputs(path, stdout);
  std::fputs("..., ", stdout);
  if (!file) {
    std::fputs("failed!\n", stdout);
    std::fflush(stdout);
    return false;
  }
  if (clear) entries_.clear();
  std::string line;
  while (ReadLine(file, line)) StoreLine(line);
  std::fclose(file);
  std::fputs("ok!\n", stdout);
  std::fflush(stdout);
  return true;
}

void CSimpleConfig::LoadText(const std::string& text) {
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > kLineSize - 1) line.resize(kLineSize - 1);
    StoreLine(line);
    start = end + 1;
  }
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
