// A player's text as the journal prints it. Portable: no Windows headers.
#pragma once

#include <string>

namespace score_service {

// Control bytes (below 0x20, and 0x7F) as \xNN and a backslash doubled, so that a name cannot
// move the cursor, clear the console or forge a line; every other byte, GBK's included,
// unchanged.
std::string PrintableText(const std::string& text);

}  // namespace score_service
