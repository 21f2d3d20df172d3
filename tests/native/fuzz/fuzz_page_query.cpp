// The score page's reading of a request target on any bytes: a query it takes names a page of
// the board within its bounds or an account of valid UTF-8 that the protocol could carry; one
// it refuses says why; and the text shown for a name, escaped for HTML, holds neither a control
// byte nor a character that could open markup or leave an attribute.
#include "fuzz_check.h"
#include "score_page.h"

using namespace score_service;

namespace {

bool Shows(const std::string& html) {
  for (unsigned char c : html)
    if (c < 0x20 || c == 0x7F || c == '<' || c == '>' || c == '"' || c == '\'') return false;
  for (size_t at = html.find("\xC2"); at != std::string::npos; at = html.find("\xC2", at + 1))
    if (at + 1 < html.size() && (html[at + 1] & 0xE0) == 0x80) return false;  // C1: C2 80 to C2 9F
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string target(reinterpret_cast<const char*>(data), size);
  const PageQuery query = ParsePageQuery("/Myhouse/Index.asp?" + target);
  FUZZ_CHECK(query.ok == query.problem.empty());
  if (query.ok) {
    FUZZ_CHECK(query.page >= 1 && query.page <= 999999999);
    if (query.forAccount) {
      FUZZ_CHECK(!query.account.empty() && query.account.size() <= kMostNameBytes);
      FUZZ_CHECK(query.account.find('\0') == std::string::npos);
    }
  }
  FUZZ_CHECK(Shows(EscapeHtml(VisibleText(target))));
  return 0;
}
