// The modal message boxes that tell the player about a refused request. They have no owner
// window and block the calling thread until dismissed; tests put a recorder in their place
// (the notice box of the settings).
#pragma once

#include "config/settings.h"
#include "protocol/exchange.h"

namespace scorelink {

int ShowNoticeBox(const char* text, const char* title, unsigned type);

// Shows the box an exchange's outcome calls for; nothing when it calls for none.
void Tell(const Notice& notice);

}  // namespace scorelink
