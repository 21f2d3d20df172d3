// Refreshes the router address from the per-game file on the operator's web server.
#pragma once

namespace scorelink {

constexpr const char kDownloadFileName[] = "downloadfile.ini";

// Driven by the key "GetDefaultIniFromInternet"; only the two router entries of the
// process-wide configuration can change, and the session goes on whatever happens.
void RunConfigDownload(int gameId);

}  // namespace scorelink
