#include "printable_text.h"

namespace score_service {

std::string PrintableText(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string printable;
  printable.reserve(text.size());
  for (std::string::size_type i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const unsigned char next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
    if (c >= 0x81 && c <= 0xFE && next >= 0x40 && next <= 0xFE && next != 0x7F) {
      // A GBK character: its second byte may be 0x5C, which is part of the character, not a
      // backslash, and is never a control byte. Both bytes pass as they are.
      printable += static_cast<char>(c);
      printable += static_cast<char>(next);
      ++i;
    } else if (c == '\\') {
      printable += "\\\\";
    } else if (c < 0x20 || c == 0x7F) {
      printable += "\\x";
      printable += kHex[c >> 4];
      printable += kHex[c & 0xF];
    } else {
      printable += static_cast<char>(c);
    }
  }
  return printable;
}

}  // namespace score_service
