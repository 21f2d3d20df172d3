// The operator's account page, which the page's score-query button opens. Portable: no Windows
// headers.
#pragma once

#include <string>

namespace scorelink {

constexpr const char kAccountPagePath[] = "/Myhouse/Index.asp";

// Scheme and host (and port) of the account page: the build setting by default; tests point it
// at a local web server.
std::string& AccountWebHost();
// AccountWebHost() followed by kAccountPagePath.
std::string AccountPageUrl();

}  // namespace scorelink
