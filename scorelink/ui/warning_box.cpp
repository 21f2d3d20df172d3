/*
 * Passes both texts to MessageBoxA, which reads them in the system's ANSI code page.
 */
#include "ui/warning_box.h"

#include <windows.h>

namespace scorelink {
void ShowWarning(const char* gbkText) { MessageBoxA(nullptr, gbkText, "警告", MB_OK | MB_ICONHAND); }
}  // namespace scorelink
