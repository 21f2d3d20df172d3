#include "config/settings.h"

// The build settings (see scorelink/CMakeLists.txt); these defaults serve a build without them.
#ifndef SCORELINK_CONFIG_WEB_HOST
#define SCORELINK_CONFIG_WEB_HOST "http://config.example.com"
#endif
#ifndef SCORELINK_ACCOUNT_WEB_HOST
#define SCORELINK_ACCOUNT_WEB_HOST SCORELINK_CONFIG_WEB_HOST
#endif

namespace scorelink {
namespace {

Settings ProductSettings() {
  Settings settings;
  settings.configWebHost = SCORELINK_CONFIG_WEB_HOST;
  settings.accountWebHost = SCORELINK_ACCOUNT_WEB_HOST;
  return settings;
}

}  // namespace

namespace detail {
Settings& WritableSettings() {
  static Settings settings = ProductSettings();
  return settings;
}
}  // namespace detail

const Settings& CurrentSettings() { return detail::WritableSettings(); }

}  // namespace scorelink
