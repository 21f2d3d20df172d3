#include "ui/skin_library.h"

namespace scorelink {
// The skin library is not bound yet; windows keep the system's look.
void StartSkin(const char*) {}
void StopSkin() {}
}  // namespace scorelink
