#include "ui/account_page.h"

#include "config/settings.h"

namespace scorelink {

std::string AccountPageUrl() { return CurrentSettings().accountWebHost + kAccountPagePath; }

}  // namespace scorelink
