// Refreshes the router address from the per-game file on the operator's web server.
#pragma once

namespace scorelink {
// Driven by the key "GetDefaultIniFromInternet"; the session goes on whatever happens.
void RunConfigDownload();
}  // namespace scorelink
