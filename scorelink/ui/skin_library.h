// The window-skinning library, around the login window.
#pragma once

namespace scorelink {
void StartSkin(const char* skinFile);
void StopSkin();
}  // namespace scorelink
