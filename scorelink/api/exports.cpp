// The six exported functions: thin entries into the session.
#define SCORELINK_BUILDING
#include <scorelink.h>
#include <windows.h>

#include <memory>

#include "api/client_app.h"
#include "api/result_codes.h"
#include "session/init_sequence.h"
#include "session/score_upload.h"
#include "session/session_state.h"

using namespace scorelink;

extern "C" {

void SCORELINK_CALL zqGameScoreEnable(int enable) { SetServiceEnabled(enable != 0); }

// OLE fixes the thread's apartment and makes a hidden window of its own: only a call that really
// shows the login window (whose page host needs OLE) may do that to the game's thread.
int SCORELINK_CALL zqGameScoreInit(int gameId) {
  return RunInitialisation(gameId, [] { TheApp().InitThreadOle(); });
}

int SCORELINK_CALL zqGameScoreLoginAndRegister(int request) {
  if (request < 0 || request > 1) return -1;
  return SetEvent(Session().requestEvents[request]);
}

int SCORELINK_CALL zqGameScoreUpload(int score) { return UploadScore(score); }

const char* SCORELINK_CALL zqGameScoreGetErrorString(int code) { return ResultText(code); }

void SCORELINK_CALL zqGameScoreTick(void) {}

}  // extern "C"
