// A player's text as the journal prints it. Portable: no Windows headers.
#pragma once

#include <string>

namespace score_service {

// Control bytes (below 0x20, and 0x7F) as \xNN and a backslash doubled, so that a name cannot
// move the cursor, clear the console or forge a line; every other byte unchanged. A GBK
// character's two bytes pass whole: its second byte can be 0x5C, which is not a backslash there.
std::string PrintableText(const std::string& text);

}  // namespace score_service
