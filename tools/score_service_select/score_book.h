// Accounts, who is logged in where, and the scores stored. Shared by every connection of the
// service and read by tests from other threads, hence the lock.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace score_service {

struct ScoreRecord {
  int32_t game = 0;
  std::string account;
  int32_t score = 0;
  bool operator==(const ScoreRecord& o) const { return game == o.game && account == o.account && score == o.score; }
};

// Acknowledgement codes the front-end answers with.
enum Ack : uint8_t { kAckOk = 1, kAckRefused = 2, kAckServerError = 3, kAckLoggedElsewhere = 6 };

class ScoreBook {
 public:
  void AddAccount(const std::string& name, const std::string& password, const std::string& email = "");

  // `session` identifies the connection that holds the login.
  uint8_t Login(const std::string& name, const std::string& password, int session);
  uint8_t Register(const std::string& name, const std::string& password, const std::string& email, int session);
  void Logout(int session);
  // What a given acknowledgement 1 does: the login or the score without the checks.
  void Admit(const std::string& name, int session);
  void Store(const ScoreRecord& record);
  // Accepted only from the connection logged in as that account.
  uint8_t Upload(int32_t game, const std::string& account, int32_t score, int session);

  std::vector<ScoreRecord> Records() const;
  bool HasAccount(const std::string& name) const;

 private:
  struct Account {
    std::string password, email;
  };
  bool EmailTaken(const std::string& email) const;

  mutable std::mutex mutex_;
  std::map<std::string, Account> accounts_;
  std::map<std::string, int> loggedIn_;  // account -> session
  std::vector<ScoreRecord> records_;
};

}  // namespace score_service
