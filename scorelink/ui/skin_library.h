// The window-skinning library around the login window. It is bound at run time by ordinal, so
// the library loads and works without it; its results are not used.
#pragma once

namespace scorelink {
void StartSkin(const char* skinFile);
void StopSkin();
}  // namespace scorelink
