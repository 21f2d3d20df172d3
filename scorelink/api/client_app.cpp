#include "api/client_app.h"

#include <objbase.h>
#include <ole2.h>

namespace scorelink {
namespace {
ScoreClientApp g_app;
thread_local bool t_oleReady = false;
}  // namespace

void ScoreClientApp::InitThreadOle() {
  if (t_oleReady) return;
  t_oleReady = true;
  OleInitialize(nullptr);  // outcome ignored: a thread already in another apartment keeps it
  CoInitialize(nullptr);
}

ScoreClientApp& TheApp() { return g_app; }

}  // namespace scorelink
