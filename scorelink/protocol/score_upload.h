#pragma once

namespace scorelink {
class ServiceConnection;
// The score upload exchange; true when the server acknowledged with code 1.
bool UploadScore(ServiceConnection& connection, int gameId, int score, const char* account);
}  // namespace scorelink
