#include "firewall/bstr_text.h"

namespace wirekit {
namespace detail {

BstrText::BstrText(const char* ansi) {
  if (!ansi) return;
  int units = MultiByteToWideChar(CP_ACP, 0, ansi, -1, nullptr, 0);
  if (units <= 0) return;
  // The length excludes the terminator, which SysAllocStringLen adds itself.
  text_ = SysAllocStringLen(nullptr, static_cast<UINT>(units - 1));
  if (!text_) return;
  if (MultiByteToWideChar(CP_ACP, 0, ansi, -1, text_, units) != units) Free();
}

void BstrText::Free() {
  if (!text_) return;
  SysFreeString(text_);
  text_ = nullptr;
}

}  // namespace detail
}  // namespace wirekit
