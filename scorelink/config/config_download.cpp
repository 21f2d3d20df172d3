#include "config/config_download.h"

namespace scorelink {
// Not yet wired to the web server: the local configuration is used as it is.
void RunConfigDownload() {}
}  // namespace scorelink
