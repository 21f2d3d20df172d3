#include "config/download_url.h"

#ifndef SCORELINK_CONFIG_WEB_HOST
#define SCORELINK_CONFIG_WEB_HOST "http://config.example.com"
#endif

namespace scorelink {

std::string& BuiltInConfigHost() {
  static std::string host = SCORELINK_CONFIG_WEB_HOST;
  return host;
}

std::string BuiltInConfigTemplate() { return BuiltInConfigHost() + kConfigPathTemplate; }

std::string FormDownloadUrl(const std::string& urlTemplate, int32_t gameId) {
  const std::string id = std::to_string(gameId);
  std::string url;
  for (size_t i = 0; i < urlTemplate.size(); ++i) {
    if (urlTemplate[i] == '%' && i + 1 < urlTemplate.size() && urlTemplate[i + 1] == 'd') {
      url += id;
      ++i;
    } else {
      url += urlTemplate[i];
    }
  }
  return url;
}

}  // namespace scorelink
