// The modal login window run by zqGameScoreInit on the game's thread.
#pragma once

#include <windows.h>

#include "ui/session_link.h"

namespace scorelink {
class CInfoNew;

// The one window object of the process, constructed with no parent on first use.
CInfoNew& LoginWindow();

// Shows the window with `session` taking its requests; it starts `routine` on a worker thread
// with its own handle (on its first showing only) and returns once it closes.
void RunLoginWindow(LoginRequests& session, LPTHREAD_START_ROUTINE routine);
}  // namespace scorelink
