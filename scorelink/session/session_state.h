// The one process-wide record of a session: flags, identifiers, the front-end connection,
// the request events and the texts the login window hands to the worker.
#pragma once

#include <windows.h>

#include <atomic>
#include <memory>
#include <string>

#include "protocol/router_reply.h"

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

  // Signalled once the login window has closed, reset before it opens (manual-reset): a login or
  // registration that waits for its reply then is given up, since nobody waits for its outcome.
  HANDLE windowClosed = nullptr;

  // What an upload makes a lost connection again from. The worker keeps the router's list once a
  // front-end of it is ready, and the account's name and password once a login or registration
  // succeeded; they stay in memory only.
  void KeepFrontEndList(const RouterList& list);
  bool FrontEndList(RouterList& list) const;
  void KeepLogin(const std::string& name, const std::string& password);
  bool LoginToRepeat(std::string& name, std::string& password) const;
  // A new session starts from nothing kept.
  void ForgetKept();
  // No reconnect before this tick count (GetTickCount64); only uploads touch it, under the turn.
  ULONGLONG nextReconnect = 0;

 private:
  mutable CRITICAL_SECTION frontEndLock_;
  std::shared_ptr<ServiceConnection> frontEnd_;
  // Under frontEndLock_: the worker writes them while the game's thread may upload.
  bool listKept_ = false;
  RouterList list_;
  bool loginKept_ = false;
  std::string loginName_;
  std::string loginPassword_;
};

ScoreSessionState& Session();

// The enable flag of the exported interface; true once the library is loaded.
bool ServiceEnabled();
void SetServiceEnabled(bool enabled);

}  // namespace scorelink
