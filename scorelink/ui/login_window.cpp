#include "ui/login_window.h"

#include "ui/info_new.h"

namespace scorelink {

CInfoNew& LoginWindow() {
  // Lives until the process ends: a later session shows the same object again.
  static CInfoNew* window = new CInfoNew();
  return *window;
}

void RunLoginWindow(LoginRequests& session, LPTHREAD_START_ROUTINE routine) {
  CInfoNew& window = LoginWindow();
  window.SetSession(&session);
  window.SetWorkerRoutine(routine);
  window.DoModal();
}

}  // namespace scorelink
