/*
 * Brings the service up on two threads. RunInitialisation checks for another instance, opens the
 * log, starts Winsock and the skin, then blocks in the modal login window. That window starts
 * SessionStartRoutine on a worker thread, which loads the configuration, puts a fresh connection
 * into the session and runs the network worker on it. Both go through the Steps() table to reach
 * other subsystems, and the outcome travels back in the session's resultCode.
 */
#include "session/init_sequence.h"

#include <winsock2.h>
#include <windows.h>

#include <cstdio>
#include <memory>

#include "config/paths_log.h"
#include "protocol/service_connection.h"
#include "session/session_state.h"

namespace scorelink {
namespace {
const SessionSteps g_defaultSteps = DefaultSteps();
const SessionSteps* g_steps = nullptr;
}  // namespace

const SessionSteps& Steps() { return g_steps ? *g_steps : g_defaultSteps; }

// Keeps the pointer, not a copy, so the table must outlive its use. Handing the returned value
// back later restores the earlier state, nullptr included.
const SessionSteps* UseSessionSteps(const SessionSteps* steps) {
  const SessionSteps* old = g_steps;
  g_steps = steps;
  return old;
}

bool OtherInstanceRuns(int gameId) {
  char name[256];
  // Game 26 gives "_GameScoreInstance0x1a". The existence of the name is the mark; nobody needs to
  // own the mutex.
  std::snprintf(name, sizeof name, "%s0x%x", "_GameScoreInstance", static_cast<unsigned>(gameId));
  HANDLE existing = OpenMutexA(MUTEX_ALL_ACCESS, FALSE, name);
  if (existing) {
    CloseHandle(existing);
    return true;
  }
  // The mark lives until the process ends: the handle is never closed.
  CreateMutexA(nullptr, FALSE, name);
  return false;
}

// Gives 0 when the service is off or already initialised, 1 when another instance runs, else the
// result code. A failed network step also leaves that at 0, so 0 does not prove a login. Game 0
// skips the instance check.
int RunInitialisation(int gameId, void (*prepareWindowThread)()) {
  ScoreSessionState& session = Session();
  if (!ServiceEnabled()) return 0;
  if (session.initialised) return 0;
  if (gameId != 0 && OtherInstanceRuns(gameId)) return 1;

  GetModuleFolder();
  char logName[64];
  std::snprintf(logName, sizeof logName, "zqGameScore_%d.log", gameId);
  OpenLogFile(logName);
  session.gameId = gameId;

  WSADATA wsa;
  if (WSAStartup(MAKEWORD(2, 0), &wsa) == 0) {
    char host[100];
    if (gethostname(host, sizeof host) != 0) WSACleanup();
  }

  WriteLog("Tolvane Root Folder: %s\n", GetRootFolder().c_str());
  Steps().startSkin("zqSkin/didavi.uskn");
  // Cleared before the worker can start: SessionStartRoutine takes a non-zero code after a failed
  // run as a missing router address.
  session.resultCode = 0;
  if (prepareWindowThread) prepareWindowThread();
  // A signal left from an earlier window would make RequestLimit treat this one as closed already,
  // and closing it would no longer end a pending login.
  ResetEvent(session.windowClosed);
  Steps().runLoginWindow(SessionStartRoutine);
  SetEvent(session.windowClosed);
  Steps().stopSkin();
  return session.resultCode;
}

namespace {

// The file's own state says whether it is missing or there but unreadable; `loadError` is the
// system's error right after the failed load.
void LogUnreadableConfig(const char* path, DWORD loadError) {
  if (GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES) {
    DWORD error = GetLastError();
    WriteLogLine("Configuration file %s not found (system error %lu)\n", path, error);
  } else {
    WriteLogLine("Configuration file %s cannot be read (system error %lu)\n", path, loadError);
  }
}

DWORD EndSession(ULONGLONG start, DWORD exitCode, const char* outcome) {
  WriteLogLine("Session start routine ended after %lu ms: %s (result code %d)\n",
               static_cast<unsigned long>(GetTickCount64() - start), outcome, Session().resultCode);
  return exitCode;
}

}  // namespace

DWORD WINAPI SessionStartRoutine(LPVOID window) {
  ScoreSessionState& session = Session();
  const ULONGLONG start = GetTickCount64();
  char path[255];
  std::snprintf(path, sizeof path, "%s\\%s", ModuleFolder().c_str(), "zqGameScore.ini");
  WriteLogLine("Session start routine began: game %d, configuration %s\n", session.gameId, path);
  if (!Steps().loadConfig(path)) {
    // The error is read before the call because GetFileAttributesA inside it may overwrite the
    // thread's last error.
    LogUnreadableConfig(path, GetLastError());
    session.resultCode = 4;
    session.ClearInitialised();
    return EndSession(start, 0, "configuration file missing or unreadable");
  }
  const int gameId = session.gameId;
  Steps().downloadConfig(gameId);
  // Must precede the new connection: UploadScore lets a connection that is not ready through when
  // a list is kept, so an old list would let uploads in during set-up.
  session.ForgetKept();
  session.ReplaceFrontEnd(Steps().newConnection());
  // The worker's own reference: the connection lives as long as the worker uses it.
  std::shared_ptr<ServiceConnection> connection = session.FrontEnd();
  if (Steps().runWorker(connection.get(), static_cast<HWND>(window), gameId)) {
    session.initialised = true;
    return EndSession(start, 1, session.registered ? "registered and logged in" : "logged in");
  }
  // From here UploadScore finds no connection and returns -1; the local reference keeps the object
  // alive until this routine returns.
  session.ReplaceFrontEnd(nullptr);
  if (session.resultCode != 0) {
    session.ClearInitialised();
    return EndSession(start, 0, "router address or port missing from the configuration");
  }
  session.initialised = true;
  return EndSession(start, 1, "no session, a network step failed");
}

}  // namespace scorelink
