// The module that holds this code: scorelink.dll in a game, the test executable in unit tests.
// Its resources and window classes belong to it.
#pragma once

#include <windows.h>

namespace scorelink {
HINSTANCE ThisModule();
}  // namespace scorelink
