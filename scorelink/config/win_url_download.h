// Copying the body of a URL into a local file, over WinINet.
#pragma once

namespace scorelink {

// Which step of a download failed, and the system's error right after it.
struct DownloadFailure {
  const char* step = "";
  unsigned long error = 0;
};

// True when the remote resource was opened and the local file was created and filled with its
// body, whatever the HTTP status (an error page is a body too). On a failure while reading or
// writing, the partly written file is closed and left in place, and `why` (when given) says where.
bool DownloadUrlToFile(const char* url, const char* localPath, DownloadFailure* why = nullptr);

}  // namespace scorelink
