// Copying the body of a URL into a local file, over WinINet.
#pragma once

namespace scorelink {

// True when the remote resource was opened and the local file was created and filled with its
// body, whatever the HTTP status (an error page is a body too). On a failure while reading or
// writing, the partly written file is closed and left in place.
bool DownloadUrlToFile(const char* url, const char* localPath);

}  // namespace scorelink
