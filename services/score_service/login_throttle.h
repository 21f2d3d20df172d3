// How failed logins and registrations are slowed down, per account and per peer address: a
// growing wait before each attempt past the free ones, then a lock-out until the count's window
// has passed. Portable: no Windows headers.
#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <string>

namespace score_service {

struct ThrottleLimits {
  // Failed logins (a wrong password, or a name that has no account) counted per account and per
  // address over `windowMs` from the first. Past `freeFailures`, each next login waits `delayMs`,
  // doubled per failure up to `maxDelayMs`; past the lock-out count no login of that account (or
  // from that address) is checked until the window has passed: it is answered 2, also with the
  // right password. Players behind one NAT share an address, hence its larger count.
  unsigned freeFailures = 5;
  unsigned accountLockAfter = 20;
  unsigned addressLockAfter = 100;
  unsigned long delayMs = 250;
  unsigned long maxDelayMs = 8000;
  unsigned long windowMs = 15ul * 60 * 1000;
  // Registrations from one address over the same window: past `freeRegistrations` each waits as
  // a failed login does; past `registrationLockAfter` they are answered 3 until the window ends.
  unsigned freeRegistrations = 3;
  unsigned registrationLockAfter = 20;
};

class LoginThrottle {
 public:
  struct Verdict {
    bool locked = false;
    unsigned long waitMs = 0;
  };

  void SetLimits(const ThrottleLimits& limits);
  // Before a login's password is checked. An empty address (a peer not throttled by address)
  // is only throttled by account.
  Verdict Login(const std::string& account, const std::string& address);
  void Failed(const std::string& account, const std::string& address);
  void Succeeded(const std::string& account);
  // Counts a registration from `address` and says what it gets.
  Verdict Registration(const std::string& address);

 private:
  using Clock = std::chrono::steady_clock;
  struct Tally {
    unsigned count = 0;
    Clock::time_point since;
  };
  using Tallies = std::map<std::string, Tally>;
  unsigned Count(Tallies& tallies, const std::string& key, Clock::time_point now);
  void Add(Tallies& tallies, const std::string& key, Clock::time_point now);
  unsigned long WaitFor(unsigned count, unsigned free) const;

  std::mutex lock_;
  ThrottleLimits limits_;
  Tallies accounts_, addresses_, registrations_;
};

}  // namespace score_service
