/*
 * Keeps accounts, logins and scores in memory under one mutex. Login, Register and Admit tie a
 * name to a session, Upload accepts a score only from that session, and Logout drops the session's
 * names. Public methods take the lock themselves, so none may call another while holding it.
 */
#include "score_book.h"

namespace score_service {

void ScoreBook::AddAccount(const std::string& name, const std::string& password, const std::string& email) {
  std::lock_guard<std::mutex> lock(mutex_);
  accounts_[name] = {password, email};
}

uint8_t ScoreBook::Login(const std::string& name, const std::string& password, int session) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto account = accounts_.find(name);
  // An unknown name and a wrong password get the same answer, before any look at who is logged in.
  if (account == accounts_.end() || account->second.password != password) return kAckRefused;
  auto holder = loggedIn_.find(name);
  // A repeated login from the same session succeeds.
  if (holder != loggedIn_.end() && holder->second != session) return kAckLoggedElsewhere;
  loggedIn_[name] = session;
  return kAckOk;
}

// Takes no lock; Register calls it with the mutex held.
bool ScoreBook::EmailTaken(const std::string& email) const {
  for (const auto& account : accounts_)
    if (account.second.email == email) return true;
  return false;
}

uint8_t ScoreBook::Register(const std::string& name, const std::string& password, const std::string& email,
                            int session) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (name.empty() || password.empty() || email.empty()) return kAckServerError;
  if (accounts_.count(name) || EmailTaken(email)) return kAckRefused;
  accounts_[name] = {password, email};
  // Registering also logs the session in, so it can upload at once.
  loggedIn_[name] = session;
  return kAckOk;
}

void ScoreBook::Logout(int session) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Scans all entries because one session may hold several names.
  for (auto it = loggedIn_.begin(); it != loggedIn_.end();)
    it = it->second == session ? loggedIn_.erase(it) : std::next(it);
}

void ScoreBook::Admit(const std::string& name, int session) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Takes the name over from any other session, whose uploads for it are then refused.
  loggedIn_[name] = session;
}

void ScoreBook::Store(const ScoreRecord& record) {
  std::lock_guard<std::mutex> lock(mutex_);
  records_.push_back(record);
}

uint8_t ScoreBook::Upload(int32_t game, const std::string& account, int32_t score, int session) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto holder = loggedIn_.find(account);
  if (holder == loggedIn_.end() || holder->second != session) return kAckRefused;
  records_.push_back({game, account, score});
  return kAckOk;
}

std::vector<ScoreRecord> ScoreBook::Records() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return records_;
}

bool ScoreBook::HasAccount(const std::string& name) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return accounts_.count(name) != 0;
}

}  // namespace score_service
