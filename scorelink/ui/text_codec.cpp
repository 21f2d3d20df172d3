/*
 * Converts UTF-16 in two passes, one to measure and one to write; null or empty text gives an
 * empty string.
 */
#include "ui/text_codec.h"

#include <windows.h>

namespace scorelink {

std::string WideToAnsi(const wchar_t* text, int length) {
  if (!text || length <= 0) return std::string();
  // The length is explicit, so the count includes no terminating NUL.
  int bytes = WideCharToMultiByte(CP_ACP, 0, text, length, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return std::string();
  std::string out(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(CP_ACP, 0, text, length, &out[0], bytes, nullptr, nullptr);
  return out;
}

std::string WideToAnsi(const std::wstring& text) { return WideToAnsi(text.data(), static_cast<int>(text.size())); }

}  // namespace scorelink
