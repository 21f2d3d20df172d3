// The operator's account page, which the page's score-query button opens. Portable: no Windows
// headers.
#pragma once

#include <string>

namespace scorelink {

constexpr const char kAccountPagePath[] = "/Myhouse/Index.asp";

// The account web host of the settings followed by kAccountPagePath.
std::string AccountPageUrl();

}  // namespace scorelink
