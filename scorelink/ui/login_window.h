// The modal login window run by zqGameScoreInit on the game's thread.
#pragma once

#include <windows.h>

namespace scorelink {
class CInfoNew;

// The one window object of the process, constructed with no parent on first use.
CInfoNew& LoginWindow();

// Shows the window; it starts `routine` on a worker thread with its own handle (on its first
// showing only) and returns once it closes.
void RunLoginWindow(LPTHREAD_START_ROUTINE routine);
}  // namespace scorelink
