// Wires the initialisation sequence to the subsystems that carry its steps.
#include "config/config_download.h"
#include "config/simple_config.h"
#include "protocol/service_connection.h"
#include "session/init_sequence.h"
#include "session/login_requests.h"
#include "session/session_worker.h"
#include "ui/login_window.h"
#include "ui/skin_library.h"

namespace scorelink {
namespace {
bool LoadProcessConfig(const char* path) { return ProcessConfig().Load(path, true); }
ServiceConnection* NewConnection() { return new ServiceConnection(); }
// The window hands the player's requests to this session.
void RunSessionLoginWindow(LPTHREAD_START_ROUTINE routine) { RunLoginWindow(WindowRequests(), routine); }
}  // namespace

SessionSteps DefaultSteps() {
  SessionSteps steps;
  steps.loadConfig = LoadProcessConfig;
  steps.downloadConfig = RunConfigDownload;
  steps.newConnection = NewConnection;
  steps.runWorker = zqGameInitNetwork;
  steps.startSkin = StartSkin;
  steps.stopSkin = StopSkin;
  steps.runLoginWindow = RunSessionLoginWindow;
  return steps;
}

}  // namespace scorelink
