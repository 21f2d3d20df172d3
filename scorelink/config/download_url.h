// Where the per-game configuration file is fetched from. Portable: no Windows headers.
#pragma once

#include <cstdint>
#include <string>

namespace scorelink {

constexpr const char kConfigPathTemplate[] = "/adsystem/score_%d.html";

// The scheme and host (and port) of the built-in template: the build setting by default;
// tests point it at a local web server.
std::string& BuiltInConfigHost();
// BuiltInConfigHost() followed by kConfigPathTemplate.
std::string BuiltInConfigTemplate();

// Replaces every "%d" of the template by the game identifier in signed decimal. Nothing else is
// interpreted: the template is never a printf format, so "%s", "%n" or "%20" stay as they are.
std::string FormDownloadUrl(const std::string& urlTemplate, int32_t gameId);

}  // namespace scorelink
