// The configuration parser on any bytes, against the format stated plainly: lines end at LF (a
// CR right before the LF belongs to the line end), a line keeps its first 1023 bytes, an entry
// line is "+key=value" split at the first "=", keys fold A-Z to lower case and the later line
// wins. Loading the same bytes from a file gives the same entries as parsing them as text, and
// the number conversion agrees with the C library's wherever the value is in range.
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "config/simple_config.h"
#include "fuzz_check.h"

using scorelink::CSimpleConfig;
using Entries = std::map<std::string, std::string>;

namespace {

std::string g_path;

Entries Expected(const std::string& text) {
  Entries entries;
  size_t at = 0;
  while (at < text.size()) {
    size_t lf = text.find('\n', at);
    std::string line = text.substr(at, lf == std::string::npos ? std::string::npos : lf - at);
    at = lf == std::string::npos ? text.size() : lf + 1;
    if (lf != std::string::npos && !line.empty() && line.back() == '\r') line.pop_back();
    line.resize(std::min(line.size(), CSimpleConfig::kLineSize - 1));
    if (line.empty() || line[0] != '+') continue;
    size_t eq = line.find('=', 1);
    if (eq == std::string::npos) continue;
    std::string key = line.substr(1, eq - 1);
    for (char& c : key)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
    entries[key] = line.substr(eq + 1);
  }
  return entries;
}

void CheckNumber(const std::string& value) {
  const std::string text = value.substr(0, value.find('\0'));
  errno = 0;
  char* end = nullptr;
  long expected = std::strtol(text.c_str(), &end, 10);
  if (errno == 0 && expected >= INT32_MIN && expected <= INT32_MAX)
    FUZZ_CHECK(CSimpleConfig::ToInt(value) == static_cast<int32_t>(expected));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Load reports its progress on standard output.
  if (!std::freopen("/dev/null", "w", stdout)) return 1;
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz_config_XXXXXX";
  int fd = mkstemp(&pattern[0]);
  if (fd < 0) return 1;
  close(fd);
  g_path = pattern;
  std::atexit([] { unlink(g_path.c_str()); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  CSimpleConfig config;
  config.LoadText(text);
  const Entries& entries = config.Entries();
  FUZZ_CHECK(entries == Expected(text));
  for (const auto& entry : entries) {
    FUZZ_CHECK(entry.first.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ=\n") == std::string::npos);
    FUZZ_CHECK(entry.second.find('\n') == std::string::npos);
    FUZZ_CHECK(2 + entry.first.size() + entry.second.size() <= CSimpleConfig::kLineSize - 1);
    std::string value;
    FUZZ_CHECK(config.GetString(entry.first.c_str(), value) || entry.first.find('\0') != std::string::npos);
    CheckNumber(entry.second);
  }

  std::FILE* file = std::fopen(g_path.c_str(), "wb");
  FUZZ_CHECK(file != nullptr);
  FUZZ_CHECK(std::fwrite(text.data(), 1, text.size(), file) == text.size());
  std::fclose(file);
  CSimpleConfig loaded;
  loaded.SetString("stale", "1");
  FUZZ_CHECK(loaded.Load(g_path.c_str(), true));
  FUZZ_CHECK(loaded.Entries() == entries);
  return 0;
}
