// The modal message boxes that tell the player about a refused request. They have no owner
// window and block the calling thread until dismissed; tests put a recorder in their place
// (the notice box of the settings).
#pragma once

#include "api/settings.h"

namespace scorelink {

int ShowNoticeBox(const char* text, const char* title, unsigned type);

}  // namespace scorelink
