// The initialisation sequence of zqGameScoreInit and the session start routine of the worker.
#pragma once

#include <windows.h>

namespace scorelink {

class ServiceConnection;

// The steps the sequence reaches in other subsystems. The library's own are DefaultSteps();
// tests put a table of their own in place (UseSessionSteps) to watch the order.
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

// The table in use: the one put in place, else the library's own.
const SessionSteps& Steps();
SessionSteps DefaultSteps();
// Puts `steps` in place (nullptr: the library's own again) and returns the table it replaces.
// Only while no session runs on another thread.
const SessionSteps* UseSessionSteps(const SessionSteps* steps);

// Single-instance mark: true when another instance of this game runs. Creates the mark otherwise.
bool OtherInstanceRuns(int gameId);

// `prepareWindowThread` (when given) readies the calling thread for the login window just before
// it is shown, and only then: the application object's OLE and COM set-up.
int RunInitialisation(int gameId, void (*prepareWindowThread)() = nullptr);
DWORD WINAPI SessionStartRoutine(LPVOID window);

}  // namespace scorelink
