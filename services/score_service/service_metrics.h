// The service's counters, gauges and latency histograms, and their Prometheus text form for the
// metrics page (GET /metrics on the web server's port). Every member may be touched from any
// thread at any time: each value is an atomic of its own, and a scrape reads them one by one (a
// figure that moves during a scrape is simply the next scrape's). Portable: no Windows headers.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace score_service {

// The listeners whose open connections are counted.
enum class Listener { kRouter, kFrontEnd, kHttp, kCount };

// The limits whose refusals are counted, one counter each (label `limit` of
// score_refusals_total). New limits go before kCount, with their name in service_metrics.cpp.
enum class Limit {
  kConnections,            // the service's connection cap, at accept
  kConnectionsPerAddress,  // the cap per peer address, at accept
  kFirstPacketDeadline,    // no whole first packet in time
  kPacketDeadline,         // a packet begun and not finished in time
  kHttpDeadline,           // a web request's head not complete in time
  kIdle,                   // a logged-in connection silent for too long
  kFieldSize,              // a name, password or e-mail longer than the protocol allows
  kUnknownPackets,         // too many packets of unknown types
  kLoginThrottle,          // failed logins of an address or account, delayed or locked out
  kRegistrationThrottle,   // registrations of an address, delayed or refused
  kHeldBytes,              // a peer that does not read what it asked for
  kPageQueue,              // score page requests beyond the page thread's queue
  kGameId,                 // an upload for a game outside the accepted range
  kHashWait,               // a login or registration that waited too long for a hash thread
  kCount
};

// Buckets (upper bounds in seconds) shared by every histogram: a commit takes about a millisecond
// when nothing waits, a page under a hundred; a crowd pushes both towards seconds.
constexpr int kBuckets = 13;
extern const double kBucketBounds[kBuckets];

class LatencyHistogram {
 public:
  void Observe(double seconds);
  // The exposition lines of a histogram called `name`.
  std::string Text(const char* name) const;
  uint64_t Count() const { return count_; }

 private:
  std::atomic<uint64_t> buckets_[kBuckets + 1] = {};  // the last one: above every bound
  std::atomic<uint64_t> count_{0};
  std::atomic<uint64_t> sumMicroseconds_{0};
};

class ServiceMetrics {
 public:
  void Opened(Listener which) { ++open_[static_cast<int>(which)]; }
  void Closed(Listener which) { --open_[static_cast<int>(which)]; }
  long Open(Listener which) const { return open_[static_cast<int>(which)]; }

  // By acknowledgement code: 1, 2, 3, 6 and any other apart.
  void Login(uint8_t ack) { ++logins_[Slot(ack)]; }
  void Registration(uint8_t ack) { ++registrations_[Slot(ack)]; }
  void Upload(uint8_t ack) { ++uploads_[Slot(ack)]; }
  uint64_t Logins(uint8_t ack) const { return logins_[Slot(ack)]; }
  uint64_t Uploads(uint8_t ack) const { return uploads_[Slot(ack)]; }

  // A right password whose stored hash was weaker than the policy, stored anew.
  void PasswordStrengthened() { ++strengthened_; }
  uint64_t PasswordsStrengthened() const { return strengthened_; }

  void Refused(Limit limit) { ++refusals_[static_cast<int>(limit)]; }
  uint64_t Refusals(Limit limit) const { return refusals_[static_cast<int>(limit)]; }

  // From an upload handed to the store to its commit's end, and from a score page request taken
  // to its page ready.
  LatencyHistogram commits;
  LatencyHistogram pages;

  // The whole exposition, in Prometheus' text format (version 0.0.4).
  std::string Text() const;

 private:
  static constexpr int kOutcomes = 5;
  static int Slot(uint8_t ack) { return ack == 1 ? 0 : ack == 2 ? 1 : ack == 3 ? 2 : ack == 6 ? 3 : 4; }

  std::atomic<long> open_[static_cast<int>(Listener::kCount)] = {};
  std::atomic<uint64_t> logins_[kOutcomes] = {};
  std::atomic<uint64_t> registrations_[kOutcomes] = {};
  std::atomic<uint64_t> uploads_[kOutcomes] = {};
  std::atomic<uint64_t> refusals_[static_cast<int>(Limit::kCount)] = {};
  std::atomic<uint64_t> strengthened_{0};
};

// The name of a limit as its label shows it.
const char* LimitName(Limit limit);

// The content type of the exposition.
extern const char kMetricsContentType[];

}  // namespace score_service
