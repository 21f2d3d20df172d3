// Page texts are UTF-16; the session record and the wire carry the system's ANSI code page.
#pragma once

#include <string>

namespace scorelink {
std::string WideToAnsi(const std::wstring& text);
std::string WideToAnsi(const wchar_t* text, int length);
}  // namespace scorelink
