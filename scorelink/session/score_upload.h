// zqGameScoreUpload's work on the game's thread: one score over the session's connection, made
// again first when it was lost.
#pragma once

namespace scorelink {

// -1 when nothing can be sent (the service is switched off, or the session has no front-end
// connection and never had one); 1 when the service stored the score; 0 otherwise. All its waits
// (the turn on the connection, the connects and the login of a reconnect, the reply) share one
// reply wait.
int UploadScore(int score);

}  // namespace scorelink
