#include "score_book.h"

#include <algorithm>
#include <chrono>

namespace score_service {
namespace {

// Control bytes (below 0x20, and 0x7F) in a name would move a console's cursor or break a line
// wherever the name is shown. GBK's double-byte characters never contain one: their lead byte
// is 0x81 or above and their trail byte 0x40 or above.
bool HasControlBytes(const std::string& text) {
  for (unsigned char c : text)
    if (c < 0x20 || c == 0x7F) return true;
  return false;
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

unsigned DefaultHashThreads(unsigned processors) {
  return processors == 0 ? 2 : std::min(processors, kDefaultHashThreadsCap);
}

StoreSettings InlineMemoryStore() {
  StoreSettings settings;
  settings.groupWindowMs = -1;
  settings.hashThreads = -1;
  return settings;
}

ScoreBook::ScoreBook(const StoreSettings& settings)
    : settings_(settings),
      passwords_(settings.passwords),
      lowestGame_(settings.lowestGame),
      highestGame_(settings.highestGame) {
  store_ = OpenStore(settings, &openError_);
  if (store_ && (frontEndId_ = store_->JoinFrontEnds({})) == 0) {
    openError_ = "cannot add this process to the store's front-ends";
    store_.reset();
  }
  if (store_ && settings_.reportIntervalMs > 0) reporter_ = std::thread([this] { ReportLoop(); });
  unsigned threads = settings.hashThreads < 0 ? 0 : static_cast<unsigned>(settings.hashThreads);
  if (settings.hashThreads == 0) threads = DefaultHashThreads(std::thread::hardware_concurrency());
  for (unsigned i = 0; i < threads; ++i) hashers_.emplace_back([this] { HashLoop(); });
  delayer_ = std::thread([this] { LaterLoop(); });
}

ScoreBook::~ScoreBook() {
  {
    // What still waits goes to the hash threads now, and they finish it below.
    std::lock_guard<std::mutex> hold(laterLock_);
    laterStopping_ = true;
  }
  laterChanged_.notify_all();
  delayer_.join();
  {
    std::lock_guard<std::mutex> hold(workLock_);
    stopping_ = true;
  }
  workQueued_.notify_all();
  for (std::thread& t : hashers_) t.join();  // each ends once the queue is empty
  {
    std::lock_guard<std::mutex> hold(presenceLock_);
    presenceStopping_ = true;
  }
  presenceChanged_.notify_all();
  if (reporter_.joinable()) reporter_.join();
  // A stop releases this front-end's logins at once; a crash lets them go after liveWithinMs.
  if (store_) store_->LeaveFrontEnds(frontEndId_);
  // The store commits what it still holds and reports it to members that are alive.
  store_.reset();
}

void ScoreBook::SetPresence(const FrontEndAddress& address, std::function<long()> connections) {
  {
    std::lock_guard<std::mutex> hold(presenceLock_);
    address_ = address;
    connections_ = std::move(connections);
  }
  Report();
}

void ScoreBook::Report() {
  if (!store_) return;
  // One report at a time: once SetPresence returns, no report still counts connections through
  // the function it replaced.
  std::lock_guard<std::mutex> reporting(reportLock_);
  FrontEndAddress address;
  std::function<long()> connections;
  {
    std::lock_guard<std::mutex> hold(presenceLock_);
    address = address_;
    connections = connections_;
  }
  // Rows of front-ends long gone (and their logins) are forgotten; until then they are only
  // left out.
  store_->ReportFrontEnd(frontEndId_, address, connections ? connections() : 0, 10LL * settings_.liveWithinMs);
  std::vector<LiveFrontEnd> live = store_->LiveFrontEnds(settings_.liveWithinMs);
  std::lock_guard<std::mutex> hold(presenceLock_);
  live_ = std::move(live);
}

void ScoreBook::ReportLoop() {
  std::unique_lock<std::mutex> hold(presenceLock_);
  while (!presenceStopping_) {
    presenceChanged_.wait_for(hold, std::chrono::milliseconds(settings_.reportIntervalMs),
                              [this] { return presenceStopping_; });
    if (presenceStopping_) return;
    hold.unlock();
    Report();
    hold.lock();
  }
}

std::vector<FrontEndAddress> ScoreBook::RouterList() {
  std::lock_guard<std::mutex> hold(presenceLock_);
  std::vector<FrontEndAddress> list;
  for (const LiveFrontEnd& f : live_) list.push_back(f.address);
  // The entry handed out first counts one more connection and goes behind those of the same
  // load, so that equally loaded front-ends take turns (the store's order is least loaded first).
  if (!live_.empty()) {
    LiveFrontEnd first = live_.front();
    ++first.connections;
    live_.erase(live_.begin());
    live_.insert(
        std::upper_bound(live_.begin(), live_.end(), first,
                         [](const LiveFrontEnd& a, const LiveFrontEnd& b) { return a.connections < b.connections; }),
        first);
  }
  return list;
}

void ScoreBook::Run(std::function<void()> work, std::function<void()> late,
                    std::chrono::steady_clock::time_point since) {
  if (hashers_.empty()) return work();
  {
    std::lock_guard<std::mutex> hold(workLock_);
    work_.push_back(Queued{std::move(work), std::move(late), since});
  }
  workQueued_.notify_one();
}

void ScoreBook::HashLoop() {
  std::unique_lock<std::mutex> hold(workLock_);
  for (;;) {
    workQueued_.wait(hold, [this] { return stopping_ || !work_.empty(); });
    if (work_.empty()) return;
    Queued next = std::move(work_.front());
    work_.pop_front();
    ++busy_;
    hold.unlock();
    const bool waitedTooLong =
        next.late && settings_.hashWaitMs != 0 &&
        std::chrono::steady_clock::now() - next.since > std::chrono::milliseconds(settings_.hashWaitMs);
    if (waitedTooLong)
      next.late();
    else
      next.work();
    hold.lock();
    --busy_;
    workDone_.notify_all();
  }
}

void ScoreBook::Begin(int session, const std::string& address) {
  std::lock_guard<std::mutex> lock(mutex_);
  open_[session] = OpenSession{std::chrono::steady_clock::now(), address};
}

void ScoreBook::Heard(int session) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto open = open_.find(session);
  if (open != open_.end()) open->second.heard = std::chrono::steady_clock::now();
}

std::string ScoreBook::AddressOf(int session) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto open = open_.find(session);
  return open != open_.end() ? open->second.address : std::string();
}

void ScoreBook::Later(unsigned long ms, std::function<void()> work, std::function<void()> late) {
  {
    std::lock_guard<std::mutex> hold(laterLock_);
    const auto now = std::chrono::steady_clock::now();
    later_.emplace(now + std::chrono::milliseconds(ms), Waiting{std::move(work), std::move(late), now});
  }
  laterChanged_.notify_all();
}

// Hands each waiting piece of work to the hash threads once it is due (all of it at once when
// the book flushes or ends).
void ScoreBook::LaterLoop() {
  std::unique_lock<std::mutex> hold(laterLock_);
  for (;;) {
    if (later_.empty()) {
      if (laterStopping_) return;
      laterChanged_.wait(hold);
      continue;
    }
    const auto due = later_.begin()->first;
    if (!laterStopping_ && !laterDue_ && std::chrono::steady_clock::now() < due) {
      laterChanged_.wait_until(hold, due);
      continue;
    }
    Waiting waiting = std::move(later_.begin()->second);
    later_.erase(later_.begin());
    if (later_.empty()) laterDue_ = false;
    hold.unlock();
    // A throttled request's wait counts towards its bound: the client waits for it all along.
    Run(std::move(waiting.work), std::move(waiting.late), waiting.since);
    hold.lock();
    laterChanged_.notify_all();
  }
}

void ScoreBook::SetTakeover(unsigned long silentMs, std::function<void(int session)> evict) {
  std::lock_guard<std::mutex> lock(mutex_);
  takeoverMs_ = silentMs;
  evict_ = std::move(evict);
}

// Under no lock: the session of this book that holds `name` and has been silent past the bound,
// with the account taken from it (0 when there is none).
int ScoreBook::SilentHolder(const std::string& name, int session) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto holder = loggedIn_.find(name);
  if (!evict_ || holder == loggedIn_.end() || holder->second == session) return 0;
  auto open = open_.find(holder->second);
  if (open != open_.end() &&
      std::chrono::steady_clock::now() - open->second.heard <= std::chrono::milliseconds(takeoverMs_))
    return 0;
  const int silent = holder->second;
  loggedIn_.erase(holder);
  return silent;
}

void ScoreBook::ForgetIfEnded(const std::string& name, int session) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (open_.count(session) || !loggedIn_.count(name) || loggedIn_[name] != session) return;
    loggedIn_.erase(name);
  }
  store_->ReleaseLogins(frontEndId_, session);
}

void ScoreBook::Login(const std::string& name, const std::string& password, int session, Acknowledge done) {
  const std::string address = AddressOf(session);
  const LoginThrottle::Verdict verdict = throttle_.Login(name, address);
  if (verdict.locked) {
    // Not even checked: a guesser learns nothing, the right password included, until the lock
    // has passed.
    metrics_.Refused(Limit::kLoginThrottle);
    metrics_.Login(kAckRefused);
    done(kAckRefused);
    return;
  }
  auto work = [this, name, password, session, address, done] {
    std::string weaker;
    const uint8_t ack = CheckLogin(name, password, session, &weaker);
    metrics_.Login(ack);
    if (ack == kAckRefused) throttle_.Failed(name, address);
    if (ack == kAckOk) {
      throttle_.Succeeded(name);
      // The connection went while its password was checked: nobody holds the login.
      ForgetIfEnded(name, session);
    }
    done(ack);
    // After the answer: the player does not wait for the second hash.
    if (!weaker.empty()) Strengthen(name, password, weaker);
  };
  auto late = [this, done] {
    metrics_.Refused(Limit::kHashWait);
    metrics_.Login(kAckServerError);
    done(kAckServerError);
  };
  if (verdict.waitMs == 0) return Run(work, late);
  metrics_.Refused(Limit::kLoginThrottle);
  Later(verdict.waitMs, work, late);
}

void ScoreBook::Register(const std::string& name, const std::string& password, const std::string& email, int session,
                         Acknowledge done) {
  const LoginThrottle::Verdict verdict = throttle_.Registration(AddressOf(session));
  if (verdict.locked) {
    metrics_.Refused(Limit::kRegistrationThrottle);
    metrics_.Registration(kAckServerError);
    done(kAckServerError);
    return;
  }
  auto work = [this, name, password, email, session, done] {
    const uint8_t ack = Register(name, password, email, session);
    metrics_.Registration(ack);
    if (ack == kAckOk) ForgetIfEnded(name, session);
    done(ack);
  };
  auto late = [this, done] {
    metrics_.Refused(Limit::kHashWait);
    metrics_.Registration(kAckServerError);
    done(kAckServerError);
  };
  if (verdict.waitMs == 0) return Run(work, late);
  metrics_.Refused(Limit::kRegistrationThrottle);
  Later(verdict.waitMs, work, late);
}

bool ScoreBook::Opened(std::string* error) const {
  if (error != nullptr) *error = openError_;
  return store_ != nullptr;
}

bool ScoreBook::AddAccount(const std::string& name, const std::string& password, const std::string& email) {
  const std::string hash = HashPassword(password, passwords_);
  return store_ && !hash.empty() && store_->PutAccount(name, hash, email);
}

uint8_t ScoreBook::Login(const std::string& name, const std::string& password, int session) {
  std::string weaker;
  const uint8_t ack = CheckLogin(name, password, session, &weaker);
  if (!weaker.empty()) Strengthen(name, password, weaker);
  return ack;
}

void ScoreBook::Strengthen(const std::string& name, const std::string& password, const std::string& weaker) {
  // The store journals a write it could not make; the account keeps its old hash and is
  // strengthened at a later login.
  const std::string hash = HashPassword(password, passwords_);
  if (!hash.empty() && store_->ReplacePasswordHash(name, weaker, hash)) metrics_.PasswordStrengthened();
}

uint8_t ScoreBook::CheckLogin(const std::string& name, const std::string& password, int session, std::string* weaker) {
  if (!store_) return kAckServerError;
  std::string hash;
  // The slow check runs outside the lock: other connections go on meanwhile.
  if (!store_->PasswordHash(name, &hash)) {
    // A name without an account costs the check a wrong password costs: the answer's time must
    // not tell which names are accounts.
    CheckPassword(password, UnknownNameHash());
    return kAckRefused;
  }
  bool failed = false;
  // A check the platform could not make says nothing of the password: 3, and no failure counted.
  if (!CheckPassword(password, hash, &failed)) return failed ? kAckServerError : kAckRefused;
  if (NeedsRehash(hash, passwords_)) *weaker = hash;
  const int silent = SilentHolder(name, session);
  if (silent == 0) return Hold(name, session);
  store_->ReleaseLogins(frontEndId_, silent);
  const uint8_t ack = Hold(name, session);
  std::function<void(int)> evict;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    evict = evict_;
  }
  if (evict) evict(silent);
  return ack;
}

const std::string& ScoreBook::UnknownNameHash() {
  std::call_once(unknownHashMade_, [this] { unknownHash_ = HashPassword(std::string(), passwords_); });
  return unknownHash_;
}

uint8_t ScoreBook::Hold(const std::string& name, int session) {
  switch (store_->ClaimLogin(name, frontEndId_, session, settings_.liveWithinMs)) {
    case Claim::kElsewhere:
      return kAckLoggedElsewhere;
    case Claim::kFailed:
      return kAckServerError;
    case Claim::kHeld:
      break;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  loggedIn_[name] = session;
  return kAckOk;
}

uint8_t ScoreBook::Register(const std::string& name, const std::string& password, const std::string& email,
                            int session) {
  if (!store_ || name.empty() || password.empty() || email.empty() || HasControlBytes(name)) return kAckServerError;
  const std::string hash = HashPassword(password, passwords_);
  if (hash.empty()) return kAckServerError;
  switch (store_->AddAccount(name, hash, email)) {
    case NewAccount::kTaken:
      return kAckRefused;
    case NewAccount::kFailed:
      return kAckServerError;
    case NewAccount::kAdded:
      break;
  }
  return Hold(name, session);
}

void ScoreBook::Logout(int session) {
  bool held = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    open_.erase(session);
    for (auto it = loggedIn_.begin(); it != loggedIn_.end();) {
      held = held || it->second == session;
      it = it->second == session ? loggedIn_.erase(it) : std::next(it);
    }
  }
  // Only a connection that held a login costs the store a statement.
  if (held && store_) store_->ReleaseLogins(frontEndId_, session);
}

void ScoreBook::Admit(const std::string& name, int session) {
  std::lock_guard<std::mutex> lock(mutex_);
  loggedIn_[name] = session;
}

void ScoreBook::Store(const ScoreRecord& record, Acknowledge done) {
  if (!store_) {
    metrics_.Upload(kAckServerError);
    done(kAckServerError);
    return;
  }
  const auto handed = std::chrono::steady_clock::now();
  store_->AppendScore(record, [this, done, handed](bool durable) {
    metrics_.commits.Observe(SecondsSince(handed));
    if (durable) ++stored_;
    metrics_.Upload(durable ? kAckOk : kAckServerError);
    done(durable ? kAckOk : kAckServerError);
  });
}

uint8_t ScoreBook::Upload(int32_t game, const std::string& account, int32_t score, int session, Acknowledge done) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto holder = loggedIn_.find(account);
    if (holder == loggedIn_.end() || holder->second != session) {
      metrics_.Upload(kAckRefused);
      return kAckRefused;
    }
  }
  if (game < lowestGame_ || game > highestGame_) {
    metrics_.Refused(Limit::kGameId);
    metrics_.Upload(kAckRefused);
    return kAckRefused;
  }
  // Taken only while the limit has room: exactly the limit's number of scores are kept.
  for (int left = uploadsLeft_; left >= 0;) {
    if (left == 0) {
      metrics_.Upload(kAckServerError);
      return kAckServerError;
    }
    if (uploadsLeft_.compare_exchange_weak(left, left - 1)) break;
  }
  ScoreRecord record;
  record.game = game;
  record.account = account;
  record.score = score;
  Store(record, std::move(done));
  return 0;
}

void ScoreBook::Flush() {
  {
    // Waiting logins and registrations are answered now.
    std::unique_lock<std::mutex> hold(laterLock_);
    laterDue_ = !later_.empty();
    laterChanged_.notify_all();
    laterChanged_.wait(hold, [this] { return later_.empty(); });
  }
  {
    std::unique_lock<std::mutex> hold(workLock_);
    workDone_.wait(hold, [this] { return work_.empty() && busy_ == 0; });
  }
  if (store_) store_->Flush();
}

std::vector<ScoreRecord> ScoreBook::Records() const { return store_ ? store_->Scores() : std::vector<ScoreRecord>(); }

bool ScoreBook::HasAccount(const std::string& name) const { return store_ && store_->HasAccount(name); }

}  // namespace score_service
