/*
 * Tallies failed logins by account and by address, and registrations by address, and turns a tally
 * into a wait or a lock-out. Login adds nothing to the tables: its caller reports the outcome
 * afterwards through Failed or Succeeded, whereas Registration counts the attempt itself. One
 * mutex guards the limits and the tables; the public methods hold it throughout, so Count, Add and
 * WaitFor must not take it again.
 */
#include "login_throttle.h"

namespace score_service {
namespace {

// Tallies kept at most per table: past it, those whose window has passed go; a flood of names
// that were never accounts cannot grow the table past what it holds for one window.
constexpr size_t kMostTallies = 100000;

}  // namespace

void LoginThrottle::SetLimits(const ThrottleLimits& limits) {
  std::lock_guard<std::mutex> hold(lock_);
  limits_ = limits;
}

// Under lock_: the count of `key` within its window (a passed window is forgotten).
unsigned LoginThrottle::Count(Tallies& tallies, const std::string& key, Clock::time_point now) {
  auto found = tallies.find(key);
  if (found == tallies.end()) return 0;
  // `since` is set once, when the tally starts, so later failures do not prolong the window.
  if (now - found->second.since > std::chrono::milliseconds(limits_.windowMs)) {
    tallies.erase(found);
    return 0;
  }
  return found->second.count;
}

void LoginThrottle::Add(Tallies& tallies, const std::string& key, Clock::time_point now) {
  if (Count(tallies, key, now) == 0) {
    if (tallies.size() >= kMostTallies) {
      for (auto it = tallies.begin(); it != tallies.end();)
        it = now - it->second.since > std::chrono::milliseconds(limits_.windowMs) ? tallies.erase(it) : std::next(it);
      // Still full of running windows: a new key goes uncounted, while keys already in the table
      // keep counting.
      if (tallies.size() >= kMostTallies) return;
    }
    tallies[key] = Tally{0, now};
  }
  ++tallies[key].count;
}

unsigned long LoginThrottle::WaitFor(unsigned count, unsigned free) const {
  if (count < free) return 0;
  unsigned long wait = limits_.delayMs;
  // With 5 free, 250 ms and a cap of 8000, a count of 5 waits 250, 6 waits 500 and 10 waits 8000.
  // Stopping at the cap keeps a large count from overflowing.
  for (unsigned i = free; i < count && wait < limits_.maxDelayMs; ++i) wait *= 2;
  return wait < limits_.maxDelayMs ? wait : limits_.maxDelayMs;
}

LoginThrottle::Verdict LoginThrottle::Login(const std::string& account, const std::string& address) {
  std::lock_guard<std::mutex> hold(lock_);
  const Clock::time_point now = Clock::now();
  const unsigned byAccount = Count(accounts_, account, now);
  const unsigned byAddress = address.empty() ? 0 : Count(addresses_, address, now);
  Verdict verdict;
  verdict.locked = byAccount >= limits_.accountLockAfter || byAddress >= limits_.addressLockAfter;
  const unsigned long a = WaitFor(byAccount, limits_.freeFailures), b = WaitFor(byAddress, limits_.freeFailures);
  verdict.waitMs = a > b ? a : b;
  return verdict;
}

void LoginThrottle::Failed(const std::string& account, const std::string& address) {
  std::lock_guard<std::mutex> hold(lock_);
  const Clock::time_point now = Clock::now();
  Add(accounts_, account, now);
  if (!address.empty()) Add(addresses_, address, now);
}

void LoginThrottle::Succeeded(const std::string& account) {
  std::lock_guard<std::mutex> hold(lock_);
  // The address keeps its tally: one good login must not wipe out failures against other accounts
  // from there.
  accounts_.erase(account);
}

LoginThrottle::Verdict LoginThrottle::Registration(const std::string& address) {
  std::lock_guard<std::mutex> hold(lock_);
  const Clock::time_point now = Clock::now();
  Verdict verdict;
  if (address.empty()) return verdict;
  const unsigned count = Count(registrations_, address, now);
  verdict.locked = count >= limits_.registrationLockAfter;
  verdict.waitMs = WaitFor(count, limits_.freeRegistrations);
  // The verdict rests on earlier registrations: with 3 free, the fourth is the first to wait.
  if (!verdict.locked) Add(registrations_, address, now);
  return verdict;
}

}  // namespace score_service
