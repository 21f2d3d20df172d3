// Key-value configuration file ("+key=value" lines), with case-insensitive lookups.
// Portable: no Windows headers, so the parser also builds natively.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace scorelink {

class CSimpleConfig {
 public:
  static constexpr size_t kLineSize = 1024;  // a line keeps at most 1023 characters

  // Reads the file into the map; false (map unchanged) when it cannot be opened.
  // Progress is written to standard output.
  bool Load(const char* path, bool clear);
  // Parses text as the contents of a file (the part of Load after the file is open).
  void LoadText(const std::string& text);

  bool GetString(const char* key, std::string& value) const;
  bool GetInt(const char* key, int32_t& value) const;
  // Stores the key unchanged (no folding): pass lower-case keys.
  void SetString(const char* key, const char* value);

  const std::map<std::string, std::string>& Entries() const { return entries_; }

  // Decimal conversion of the configuration: white space, sign, digits up to the first other byte.
  static int32_t ToInt(const std::string& text);

 private:
  void StoreLine(const std::string& line);
  std::map<std::string, std::string> entries_;
};

// The configuration of the running game.
CSimpleConfig& ProcessConfig();

}  // namespace scorelink
