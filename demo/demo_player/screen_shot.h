// A window as it shows on the screen, saved as a 24-bit BMP file.
#pragma once

#include <windows.h>

bool SaveWindowShot(HWND window, const char* path);
