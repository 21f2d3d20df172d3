// The one process-wide record of a session: flags, identifiers, the front-end connection,
// the request events and the texts the login window hands to the worker.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

namespace scorelink {

class ServiceConnection;

enum RequestEvent { kLoginEvent = 0, kNoticeEvent = 1, kRegisterEvent = 2, kRequestEventCount = 3 };

struct ScoreSessionState {
  ScoreSessionState();
  ~ScoreSessionState();
  ScoreSessionState(const ScoreSessionState&) = delete;
  ScoreSessionState& operator=(const ScoreSessionState&) = delete;

  bool initialised = false;
  int gameId = 0;
  char accountName[256] = {0};
  int resultCode = 0;
  bool loggedIn = false;
  bool registered = false;
  // Manual-reset, created non-signalled; the index is also the priority when several are set.
  HANDLE requestEvents[kRequestEventCount] = {nullptr, nullptr, nullptr};
  std::string loginName;
  std::string loginPassword;
  std::string regName;
  std::string regPassword;
  std::string regEmail;

  // The front-end connection, or none. The worker sets it up while the game's thread may
  // already upload: each user holds its own reference, so a replaced connection is deleted
  // only once the last exchange using it has returned.
  std::shared_ptr<ServiceConnection> FrontEnd() const;
  // Replaces the front-end connection, taking ownership; the previous one is deleted as soon as
  // nothing uses it (nullptr removes it).
  void ReplaceFrontEnd(ServiceConnection* connection);
  void ClearInitialised() { initialised = false; }
  // Copies at most 255 bytes of the text into the account name.
  void SetAccountName(const char* name);

 private:
  mutable CRITICAL_SECTION frontEndLock_;
  std::shared_ptr<ServiceConnection> frontEnd_;
};

ScoreSessionState& Session();

// The enable flag of the exported interface; true once the library is loaded.
bool ServiceEnabled();
void SetServiceEnabled(bool enabled);

}  // namespace scorelink
