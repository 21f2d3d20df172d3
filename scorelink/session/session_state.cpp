/*
 * Holds the process-wide session record and the service's enable flag. The front-end connection,
 * the router's list and the login to repeat are shared by the worker and the uploading thread, so
 * their accessors copy them in or out under one lock, and callers do network work without holding
 * it. The public fields have no lock of their own.
 */
#include "session/session_state.h"

#include <cstring>

#include "protocol/service_connection.h"

namespace scorelink {
namespace {
ScoreSessionState g_session;
volatile LONG g_enabled = 1;
}  // namespace

ScoreSessionState::ScoreSessionState() {
  InitializeCriticalSection(&frontEndLock_);
  for (HANDLE& event : requestEvents) event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  windowClosed = CreateEventA(nullptr, TRUE, FALSE, nullptr);
}

ScoreSessionState::~ScoreSessionState() {
  for (HANDLE event : requestEvents)
    if (event) CloseHandle(event);
  if (windowClosed) CloseHandle(windowClosed);
  frontEnd_.reset();
  DeleteCriticalSection(&frontEndLock_);
}

std::shared_ptr<ServiceConnection> ScoreSessionState::FrontEnd() const {
  EnterCriticalSection(&frontEndLock_);
  // The copy raises the reference count while the lock is held, so a replacement that follows
  // cannot delete the connection under the caller.
  std::shared_ptr<ServiceConnection> connection = frontEnd_;
  LeaveCriticalSection(&frontEndLock_);
  return connection;
}

void ScoreSessionState::ReplaceFrontEnd(ServiceConnection* connection) {
  std::shared_ptr<ServiceConnection> previous;
  EnterCriticalSection(&frontEndLock_);
  // Passing the pointer already held must change nothing: a second shared_ptr built from the same
  // raw pointer would delete the connection twice.
  if (frontEnd_.get() != connection) {
    previous = std::move(frontEnd_);
    frontEnd_.reset(connection);
  }
  LeaveCriticalSection(&frontEndLock_);
  // `previous` goes here, outside the lock: deleted now unless an exchange still uses it.
}

void ScoreSessionState::KeepFrontEndList(const RouterList& list) {
  EnterCriticalSection(&frontEndLock_);
  list_ = list;
  listKept_ = true;
  LeaveCriticalSection(&frontEndLock_);
}

bool ScoreSessionState::FrontEndList(RouterList& list) const {
  EnterCriticalSection(&frontEndLock_);
  const bool kept = listKept_;
  // With nothing kept, the caller's list stays untouched; a kept but empty list still returns
  // true.
  if (kept) list = list_;
  LeaveCriticalSection(&frontEndLock_);
  return kept;
}

void ScoreSessionState::KeepLogin(const std::string& name, const std::string& password) {
  EnterCriticalSection(&frontEndLock_);
  loginName_ = name;
  loginPassword_ = password;
  loginKept_ = true;
  LeaveCriticalSection(&frontEndLock_);
}

bool ScoreSessionState::LoginToRepeat(std::string& name, std::string& password) const {
  EnterCriticalSection(&frontEndLock_);
  const bool kept = loginKept_;
  if (kept) {
    name = loginName_;
    password = loginPassword_;
  }
  LeaveCriticalSection(&frontEndLock_);
  return kept;
}

void ScoreSessionState::ForgetKept() {
  EnterCriticalSection(&frontEndLock_);
  listKept_ = loginKept_ = false;
  list_ = RouterList();
  loginName_.clear();
  loginPassword_.clear();
  LeaveCriticalSection(&frontEndLock_);
  // Zero lets the first reconnect of the new session start at once, without the backoff of the
  // last one.
  nextReconnect = 0;
}

void ScoreSessionState::SetAccountName(const char* name) {
  // strncpy writes no terminator when the text fills the count: of a 300-byte name 255 bytes are
  // copied, and the next line ends it at index 255. Null clears the name.
  std::strncpy(accountName, name ? name : "", sizeof accountName - 1);
  accountName[sizeof accountName - 1] = '\0';
}

ScoreSessionState& Session() { return g_session; }

// Exchanging 0 for 0 never changes the flag; it serves as an atomic read.
bool ServiceEnabled() { return InterlockedCompareExchange(&g_enabled, 0, 0) != 0; }
void SetServiceEnabled(bool enabled) { InterlockedExchange(&g_enabled, enabled ? 1 : 0); }

}  // namespace scorelink
