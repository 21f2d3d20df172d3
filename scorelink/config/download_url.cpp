/*
 * Builds the download address by plain text substitution, so with game 12 "/score_%d.html" becomes
 * "/score_12.html".
 */
#include "config/download_url.h"

namespace scorelink {

std::string BuiltInConfigTemplate(const std::string& host) { return host + kConfigPathTemplate; }

std::string FormDownloadUrl(const std::string& urlTemplate, int32_t gameId) {
  const std::string id = std::to_string(gameId);
  std::string url;
  for (size_t i = 0; i < urlTemplate.size(); ++i) {
    if (urlTemplate[i] == '%' && i + 1 < urlTemplate.size() && urlTemplate[i + 1] == 'd') {
      url += id;
      // Steps over the 'd' as well; a '%' at the very end is copied as it is.
      ++i;
    } else {
      url += urlTemplate[i];
    }
  }
  return url;
}

}  // namespace scorelink
