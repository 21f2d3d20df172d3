#include "printable_text.h"

namespace score_service {

std::string PrintableText(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string printable;
  printable.reserve(text.size());
  for (unsigned char c : text) {
    if (c == '\\') {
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
