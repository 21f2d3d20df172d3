#include "ui/account_page.h"

#ifndef SCORELINK_ACCOUNT_WEB_HOST
#define SCORELINK_ACCOUNT_WEB_HOST "http://config.example.com"
#endif

namespace scorelink {

std::string& AccountWebHost() {
  static std::string host = SCORELINK_ACCOUNT_WEB_HOST;
  return host;
}

std::string AccountPageUrl() { return AccountWebHost() + kAccountPagePath; }

}  // namespace scorelink
