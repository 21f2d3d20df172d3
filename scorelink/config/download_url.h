// Where the per-game configuration file is fetched from. Portable: no Windows headers.
#pragma once

#include <cstdint>
#include <string>

namespace scorelink {

constexpr const char kConfigPathTemplate[] = "/adsystem/score_%d.html";

// The built-in template: the configuration web host (scheme, host and port) followed by
// kConfigPathTemplate.
std::string BuiltInConfigTemplate(const std::string& host);

// Replaces every "%d" of the template by the game identifier in signed decimal. Nothing else is
// interpreted: the template is never a printf format, so "%s", "%n" or "%20" stay as they are.
std::string FormDownloadUrl(const std::string& urlTemplate, int32_t gameId);

}  // namespace scorelink
