// Accounts, who is logged in where, and the scores stored, all in the store. A login is decided
// there, so that one account is logged in once across every front-end sharing the store; this
// process keeps a copy of its own connections' logins to check uploads without asking the store.
// The book also keeps this process's row among the front-ends (its reports) and the router's
// view of the live ones. Shared by every connection of the service and read by tests from other
// threads, hence the locks.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "login_throttle.h"
#include "score_store.h"
#include "service_metrics.h"

namespace score_service {

// Acknowledgement codes the front-end answers with.
enum Ack : uint8_t { kAckOk = 1, kAckRefused = 2, kAckServerError = 3, kAckLoggedElsewhere = 6 };

class ScoreBook {
 public:
  // The acknowledgement of a score once the store has decided: 1 when its row is committed, 3
  // when it could not be kept.
  using Acknowledge = std::function<void(uint8_t ack)>;

  explicit ScoreBook(const StoreSettings& settings = StoreSettings());
  ScoreBook(const ScoreBook&) = delete;
  ScoreBook& operator=(const ScoreBook&) = delete;

  // False, with the reason, when the store could not be opened; every request is then answered 3.
  bool Opened(std::string* error = nullptr) const;

  // Adds the account or replaces its password (kept as a salted hash) and e-mail.
  bool AddAccount(const std::string& name, const std::string& password, const std::string& email = "");

  // `session` identifies the connection that holds the login. The right password for an account
  // whose stored hash is weaker than the settings' policy stores a new hash of it (a failed
  // write leaves the old one and the login as it was).
  uint8_t Login(const std::string& name, const std::string& password, int session);
  uint8_t Register(const std::string& name, const std::string& password, const std::string& email, int session);
  // The same on the book's hash threads, `done` getting the code (possibly before the call
  // returns). A session that ended meanwhile is not logged in.
  void Login(const std::string& name, const std::string& password, int session, Acknowledge done);
  void Register(const std::string& name, const std::string& password, const std::string& email, int session,
                Acknowledge done);
  // A connection's session begins and ends (its logins with it). `address` is its peer's, by
  // which failed logins and registrations are throttled.
  void Begin(int session, const std::string& address = std::string());
  // How the asynchronous logins and registrations are slowed down and locked out.
  void SetThrottle(const ThrottleLimits& limits) { throttle_.SetLimits(limits); }
  // The session's connection received bytes: it is not silent.
  void Heard(int session);
  // A login with the right password for an account that another session of this book holds,
  // silent for longer than `silentMs`, takes the account over; `evict` is then called (outside
  // the book's locks) with the session that lost it, to close its connection. Without an
  // evictor, or for a session heard from within `silentMs`, the login is answered 6.
  void SetTakeover(unsigned long silentMs, std::function<void(int session)> evict);
  void Logout(int session);
  // What a given acknowledgement 1 does: the login or the score without the checks.
  void Admit(const std::string& name, int session);
  void Store(const ScoreRecord& record, Acknowledge done);
  // Accepted only from the connection logged in as that account. A refusal is returned at once
  // and `done` is not called; an accepted score returns 0 and is acknowledged through `done`,
  // possibly before Upload returns.
  uint8_t Upload(int32_t game, const std::string& account, int32_t score, int session, Acknowledge done);
  // At most `uploads` scores are taken from now on (0: no limit); those beyond are answered 3
  // and not stored.
  void LimitUploads(int uploads) { uploadsLeft_ = uploads > 0 ? uploads : -1; }
  // Returns once every login, registration and score handed in before is acknowledged.
  void Flush();
  ~ScoreBook();

  std::vector<ScoreRecord> Records() const;
  bool HasAccount(const std::string& name) const;
  // Scores acknowledged with 1 since the book was made.
  int Stored() const { return stored_; }
  // Null when the store could not be opened.
  ScoreStore* Data() const { return store_.get(); }
  // The service's counters: the book counts the answers to logins, registrations and uploads.
  ServiceMetrics& Metrics() { return metrics_; }

  // This process's place among the front-ends sharing the store: the address players reach its
  // front-end at (port 0 while it serves none) and how to count its open connections. Reported
  // at once, then every reportIntervalMs, until the book ends (its row and logins go with it).
  void SetPresence(const FrontEndAddress& address, std::function<long()> connections);
  // The live front-ends as the router hands them out, least loaded first. Read from the store
  // every reportIntervalMs; in between each answer counts as one more connection of the entry it
  // put first, so a crowd arriving between two reads spreads over them.
  std::vector<FrontEndAddress> RouterList();
  // This process's row among the front-ends; 0 when the store could not give one.
  int64_t FrontEndId() const { return frontEndId_; }

 private:
  std::unique_ptr<ScoreStore> store_;
  std::string openError_;
  StoreSettings settings_;
  PasswordPolicy passwords_;
  // The login's code; `weaker` gets the stored hash when the password was right and that hash
  // is weaker than the policy (else it is left empty).
  uint8_t CheckLogin(const std::string& name, const std::string& password, int session, std::string* weaker);
  // Stores a new hash of the password in place of `weaker`.
  void Strengthen(const std::string& name, const std::string& password, const std::string& weaker);
  // What a login for a name without an account is checked against, made at the first such login.
  const std::string& UnknownNameHash();
  std::once_flag unknownHashMade_;
  std::string unknownHash_;
  int32_t lowestGame_, highestGame_;
  ServiceMetrics metrics_;
  int64_t frontEndId_ = 0;
  // A connection's login as the store decides it; the copy of this process's logins follows.
  uint8_t Hold(const std::string& name, int session);
  // A login decided after its connection ended is given up again.
  void ForgetIfEnded(const std::string& name, int session);

  // Reports and the router's view, on a thread of their own.
  void ReportLoop();
  void Report();
  std::mutex presenceLock_, reportLock_;
  std::condition_variable presenceChanged_;
  FrontEndAddress address_;
  std::function<long()> connections_;
  std::vector<LiveFrontEnd> live_;  // as last read, with the answers given since
  bool presenceStopping_ = false;
  std::thread reporter_;
  std::atomic<int> stored_{0};
  std::atomic<int> uploadsLeft_{-1};  // negative: no limit

  mutable std::mutex mutex_;
  std::map<std::string, int> loggedIn_;  // account -> session
  struct OpenSession {
    std::chrono::steady_clock::time_point heard;
    std::string address;
  };
  std::map<int, OpenSession> open_;  // sessions begun and not ended
  std::string AddressOf(int session);
  LoginThrottle throttle_;

  // Work that waits (a throttled login or registration), handed to the hash threads when due.
  void Later(unsigned long ms, std::function<void()> work, std::function<void()> late);
  void LaterLoop();
  std::mutex laterLock_;
  std::condition_variable laterChanged_;
  struct Waiting {
    std::function<void()> work, late;
    std::chrono::steady_clock::time_point since;  // when its request arrived
  };
  std::multimap<std::chrono::steady_clock::time_point, Waiting> later_;
  bool laterStopping_ = false, laterDue_ = false;
  std::thread delayer_;
  unsigned long takeoverMs_ = 0;
  std::function<void(int)> evict_;
  int SilentHolder(const std::string& name, int session);

  // The hash threads and their work, taken in order of arrival. Work that has waited longer
  // than settings_.hashWaitMs since `since` (when its request arrived) runs `late` instead, when
  // it has one.
  void Run(std::function<void()> work, std::function<void()> late = nullptr,
           std::chrono::steady_clock::time_point since = std::chrono::steady_clock::now());
  void HashLoop();
  struct Queued {
    std::function<void()> work, late;
    std::chrono::steady_clock::time_point since;
  };
  std::mutex workLock_;
  std::condition_variable workQueued_, workDone_;
  std::deque<Queued> work_;
  size_t busy_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> hashers_;
};

// Settings of a store in memory whose commits are made at once, on the caller's thread.
StoreSettings InlineMemoryStore();

constexpr unsigned kDefaultHashThreadsCap = 8;
// The hash threads that StoreSettings::hashThreads = 0 stands for on a machine of `processors`
// (0: not known): one per processor, 2 when not known, at most kDefaultHashThreadsCap.
unsigned DefaultHashThreads(unsigned processors);

}  // namespace score_service
