/*
 * Fetches a small per-game file into the module folder, merges its router entries into the
 * process-wide configuration and deletes it. RunConfigDownload does everything on the calling
 * thread and hands over to TakeDownloadedFile only after a complete download. Both the switch and
 * the address template come from the process-wide configuration, so that has to be loaded first,
 * and GetModuleFolder must have run because the local path uses its stored result.
 */
#include "config/config_download.h"

#include <windows.h>

#include <string>

#include "config/settings.h"
#include "config/download_url.h"
#include "config/paths_log.h"
#include "config/simple_config.h"
#include "config/win_url_download.h"

namespace scorelink {
namespace {

bool DownloadSwitchedOff() {
  int32_t enabled = 1;
  // A missing key leaves the download on; a stored value switches it off when it converts to 0,
  // which text without leading digits, such as "no", does too.
  return ProcessConfig().GetInt("GetDefaultIniFromInternet", enabled) && enabled == 0;
}

std::string UrlTemplate() {
  std::string urlTemplate;
  if (!ProcessConfig().GetString("URL_ADDR", urlTemplate) || urlTemplate.empty())
    return BuiltInConfigTemplate(CurrentSettings().configWebHost);
  return urlTemplate;
}

// The router entries of the downloaded file replace the local ones; a key the file lacks keeps
// the local value.
void CopyRouterKeys(const CSimpleConfig& downloaded) {
  // The target names are lower case because SetString stores them unfolded while GetString looks
  // up folded names.
  static const char* const kKeys[][2] = {{"RouterIP", "routerip"}, {"RouterPort", "routerport"}};
  for (const auto& key : kKeys) {
    std::string value;
    if (downloaded.GetString(key[0], value)) ProcessConfig().SetString(key[1], value.c_str());
  }
}

void TakeDownloadedFile(const char* path) {
  CSimpleConfig downloaded;
  if (downloaded.Load(path, true)) {
    CopyRouterKeys(downloaded);
  } else {
    WriteLog("CSimpleConfig::Load failed for error: %d!", static_cast<int>(GetLastError()));
  }
  if (!DeleteFileA(path)) WriteLog("DeleteFile (%s) failed for error: %d!\n", path, static_cast<int>(GetLastError()));
}

}  // namespace

void RunConfigDownload(int gameId) {
  if (DownloadSwitchedOff()) return;
  std::string url = FormDownloadUrl(UrlTemplate(), gameId);
  std::string path = ModuleFolder() + "\\" + kDownloadFileName;
  DownloadFailure why;
  if (!DownloadUrlToFile(url.c_str(), path.c_str(), &why)) {
    WriteLog("Can't get ini file from Internet!");
    // The line above names neither the address nor the reason.
    WriteLogLine("Configuration download from %s failed %s (system error %lu)\n", url.c_str(), why.step, why.error);
    return;
  }
  TakeDownloadedFile(path.c_str());
}

}  // namespace scorelink
