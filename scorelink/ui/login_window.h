// The modal login window run by zqGameScoreInit on the game's thread.
#pragma once

#include <windows.h>

namespace scorelink {
// Shows the window; it starts `routine` on a worker thread with its own handle and returns once
// it closes.
void RunLoginWindow(LPTHREAD_START_ROUTINE routine);
}  // namespace scorelink
