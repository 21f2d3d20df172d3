// The modal message boxes that tell the player about a refused request. They have no owner
// window and block the calling thread until dismissed; tests put a recorder in their place.
#pragma once

namespace scorelink {

// Same meaning as MessageBoxA without an owner: GBK text and title, MB_* type flags.
using NoticeBoxFn = int (*)(const char* text, const char* title, unsigned type);

// nullptr puts the system's message box back.
void SetNoticeBox(NoticeBoxFn box);
int ShowNoticeBox(const char* text, const char* title, unsigned type);

}  // namespace scorelink
