// The player-facing warning of the login window's checks: no owner, caption "警告", stop icon,
// OK only. Modal on the calling thread.
#pragma once

namespace scorelink {
void ShowWarning(const char* gbkText);
}  // namespace scorelink
