// The bounds and hooks of the library that tests change, in one process-wide record. Each field
// has its product default. Portable: no Windows headers.
//
// Tests change a field only through SetSetting (or the test support's scoped override, which
// puts the old value back when it goes), and only while no session runs on another thread.
// Nothing inside scorelink.dll is changed from outside: the DLL always runs on its defaults.
#pragma once

#include <string>
#include <utility>

namespace scorelink {

// Same meaning as MessageBoxA without an owner: GBK text and title, MB_* type flags.
using NoticeBoxFn = int (*)(const char* text, const char* title, unsigned type);

struct Settings {
  // The longest wait for a connect to a router or front-end server to complete.
  unsigned connectWaitMs = 5000;
  // The whole wait for a reply, measured from its start: a peer that trickles bytes cannot
  // stretch it. Also bounds an exchange's wait for its turn on a shared connection.
  unsigned replyDeadlineMs = 60000;
  // The longest single wait of the reply wait for the socket to become readable; also how soon a
  // wait notices that it is given up.
  unsigned replyStepMs = 100;
  // After an upload found the session's connection lost and could not make it again (no
  // front-end reachable, or the login refused), later uploads try again no sooner than this.
  unsigned reconnectBackoffMs = 30000;
  // Period of the login window's timer that closes it once the worker has ended.
  unsigned closeTimerPeriodMs = 100;
  // How long the login window waits for the browser to show the page before it draws its own.
  unsigned pageLoadBoundMs = 1500;
  // Scheme and host (and port) of the built-in configuration address "<host>/adsystem/score_%d.html".
  // Default: the build setting SCORELINK_CONFIG_WEB_HOST.
  std::string configWebHost;
  // Scheme and host (and port) of the account page that the page's score-query button opens.
  // Default: the build setting SCORELINK_ACCOUNT_WEB_HOST.
  std::string accountWebHost;
  // The message boxes that tell the player about a refused request; nullptr: the system's.
  NoticeBoxFn noticeBox = nullptr;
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
