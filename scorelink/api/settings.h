// The bounds and hooks of the library that tests change, in one process-wide record. Each field
// has its product default. Portable: no Windows headers.
//
// Tests change a field only through SetSetting (or the test support's scoped override, which
// puts the old value back when it goes), and only while no session runs on another thread.
#pragma once

#include <string>
#include <utility>

namespace scorelink {

struct Settings {
  // Scheme and host (and port) of the built-in configuration address "<host>/adsystem/score_%d.html".
  // Default: the build setting SCORELINK_CONFIG_WEB_HOST.
  std::string configWebHost;
  // Scheme and host (and port) of the account page that the page's score-query button opens.
  // Default: the build setting SCORELINK_ACCOUNT_WEB_HOST.
  std::string accountWebHost;
};

const Settings& CurrentSettings();

namespace detail {
Settings& WritableSettings();
}  // namespace detail

// Sets one field and returns its old value.
template <class T>
T SetSetting(T Settings::*field, T value) {
  T old = std::move(detail::WritableSettings().*field);
  detail::WritableSettings().*field = std::move(value);
  return old;
}

}  // namespace scorelink
