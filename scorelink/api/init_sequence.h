// The initialisation sequence of zqGameScoreInit and the session start routine of the worker.
#pragma once

#include <windows.h>

namespace scorelink {

class ServiceConnection;

// The steps the sequence reaches in other subsystems. The library's own are DefaultSteps();
// tests put a table of their own in the settings to watch the order.
struct SessionSteps {
  bool (*loadConfig)(const char* path);                                       // load "zqGameScore.ini"
  void (*downloadConfig)(int gameId);                                         // refresh the router address
  ServiceConnection* (*newConnection)();                                      // a fresh front-end connection
  bool (*runWorker)(ServiceConnection* connection, HWND window, int gameId);  // router to logged-in front-end
  void (*startSkin)(const char* skinFile);
  void (*stopSkin)();
  // Runs the login window modally; the window starts `routine` on a worker thread with its handle.
  void (*runLoginWindow)(LPTHREAD_START_ROUTINE routine);
};

// The table in use: the settings' one, else the library's own.
const SessionSteps& Steps();
SessionSteps DefaultSteps();

// Single-instance mark: true when another instance of this game runs. Creates the mark otherwise.
bool OtherInstanceRuns(int gameId);

int RunInitialisation(int gameId);
DWORD WINAPI SessionStartRoutine(LPVOID window);

}  // namespace scorelink
