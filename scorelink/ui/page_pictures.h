// The login page's pictures for the native page: decoded from the JPEGs that the module carries
// for the browser, so that both hosts show the same window.
#pragma once

#include <windows.h>

namespace scorelink {

// The picture stored under that name (e.g. L"BT_01_RED.JPG"), decoded on first use and kept for
// the process; null when the module does not carry it or it does not decode.
HBITMAP PagePicture(const wchar_t* name);

// Draws the picture at its own size with its top-left corner at x, y; false when there is none.
bool DrawPagePicture(HDC dc, const wchar_t* name, int x, int y);

}  // namespace scorelink
