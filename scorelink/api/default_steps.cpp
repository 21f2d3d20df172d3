// Wires the initialisation sequence to the subsystems that carry its steps.
#include "api/client_app.h"
#include "api/init_sequence.h"
#include "config/config_download.h"
#include "config/simple_config.h"
#include "protocol/service_connection.h"
#include "protocol/session_worker.h"
#include "ui/login_window.h"
#include "ui/skin_library.h"

namespace scorelink {
namespace {
bool LoadProcessConfig(const char* path) { return ProcessConfig().Load(path, true); }
ServiceConnection* NewConnection() { return new ServiceConnection(); }

// OLE fixes the thread's apartment and makes a hidden window of its own: only a call that
// really shows the login window (whose page host needs OLE) may do that to the game's thread.
void RunLoginWindowWithOle(LPTHREAD_START_ROUTINE routine) {
  TheApp().InitThreadOle();
  RunLoginWindow(routine);
}
}  // namespace

SessionSteps DefaultSteps() {
  SessionSteps steps;
  steps.loadConfig = LoadProcessConfig;
  steps.downloadConfig = RunConfigDownload;
  steps.newConnection = NewConnection;
  steps.runWorker = zqGameInitNetwork;
  steps.startSkin = StartSkin;
  steps.stopSkin = StopSkin;
  steps.runLoginWindow = RunLoginWindowWithOle;
  return steps;
}

}  // namespace scorelink
