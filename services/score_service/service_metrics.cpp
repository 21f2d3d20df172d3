/*
 * Renders the service's counters, gauges and latency histograms as Prometheus text. Counting
 * happens in the atomics of ServiceMetrics and LatencyHistogram, while ServiceMetrics::Text reads
 * them and builds one string, family by family, with Head putting the HELP and TYPE lines before
 * the samples. Label texts come from tables indexed by enum value or outcome slot, so table order
 * and index order must agree.
 */
#include "service_metrics.h"

#include <cstdio>

namespace score_service {
namespace {

// The outcome labels of the acknowledgement codes 1, 2, 3, 6 and any other.
const char* const kOutcomeNames[] = {"ok", "refused", "error", "logged_in_elsewhere", "other"};

// In the order of Limit. The assertion below compares only the sizes, so a name put in the wrong
// place would compile and label another limit's counter.
const char* const kLimitNames[] = {
    "connections",
    "connections_per_address",
    "first_packet_deadline",
    "packet_deadline",
    "http_deadline",
    "idle",
    "field_size",
    "unknown_packets",
    "login_throttle",
    "registration_throttle",
    "held_bytes",
    "page_queue",
    "game_id",
    "hash_wait",
};
static_assert(sizeof kLimitNames / sizeof kLimitNames[0] == static_cast<size_t>(Limit::kCount),
              "a name for every limit");

// In the order of Listener; the loop in ServiceMetrics::Text indexes it up to Listener::kCount.
const char* const kListenerNames[] = {"router", "frontend", "http"};

std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", value);
  return text;
}

void Head(std::string& out, const char* name, const char* type, const char* help) {
  out += std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " " + type + "\n";
}

// N is deduced from the counter array and must not exceed the five names. Outcomes still at zero
// are written too, so each series exists from the first scrape.
template <size_t N>
void ByOutcome(std::string& out, const char* name, const char* help, const std::atomic<uint64_t> (&values)[N]) {
  Head(out, name, "counter", help);
  for (size_t i = 0; i < N; ++i)
    out += std::string(name) + "{outcome=\"" + kOutcomeNames[i] + "\"} " + std::to_string(values[i].load()) + "\n";
}

}  // namespace

const double kBucketBounds[kBuckets] = {0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025, 0.05, 0.1, 0.25, 0.5, 1, 2.5, 5};

const char kMetricsContentType[] = "text/plain; version=0.0.4; charset=utf-8";

const char* LimitName(Limit limit) { return kLimitNames[static_cast<int>(limit)]; }

// Each observation goes into one bucket only; Text adds them up. 0.003 s passes 0.0005, 0.001 and
// 0.0025, stops at 0.005 (index 3) and adds 3000 to the sum. A value equal to a bound stays in
// that bound's bucket, as `le` requires.
void LatencyHistogram::Observe(double seconds) {
  if (seconds < 0) seconds = 0;
  int bucket = 0;
  while (bucket < kBuckets && seconds > kBucketBounds[bucket]) ++bucket;
  ++buckets_[bucket];
  ++count_;
  sumMicroseconds_ += static_cast<uint64_t>(seconds * 1e6 + 0.5);
}

std::string LatencyHistogram::Text(const char* name) const {
  std::string out;
  uint64_t cumulative = 0;
  for (int i = 0; i <= kBuckets; ++i) {
    cumulative += buckets_[i];
    out += std::string(name) + "_bucket{le=\"" + (i < kBuckets ? Number(kBucketBounds[i]) : "+Inf") + "\"} " +
           std::to_string(cumulative) + "\n";
  }
  out += std::string(name) + "_sum " + Number(static_cast<double>(sumMicroseconds_.load()) / 1e6) + "\n";
  // Taken from the buckets just added up, not from count_, so it equals the +Inf line even when
  // Observe runs during the scrape.
  out += std::string(name) + "_count " + std::to_string(cumulative) + "\n";
  return out;
}

std::string ServiceMetrics::Text() const {
  std::string out;
  Head(out, "score_connections_open", "gauge", "Connections being served now, per listener.");
  for (int i = 0; i < static_cast<int>(Listener::kCount); ++i)
    out += std::string("score_connections_open{listener=\"") + kListenerNames[i] + "\"} " +
           std::to_string(open_[i].load()) + "\n";
  ByOutcome(out, "score_logins_total", "Login requests answered, by acknowledgement.", logins_);
  ByOutcome(out, "score_registrations_total", "Registration requests answered, by acknowledgement.", registrations_);
  ByOutcome(out, "score_uploads_total", "Score uploads answered, by acknowledgement.", uploads_);
  Head(out, "score_password_rehashes_total", "counter",
       "Accounts whose weaker password hash was made anew at a login with the right password.");
  out += "score_password_rehashes_total " + std::to_string(strengthened_.load()) + "\n";
  Head(out, "score_refusals_total", "counter", "Requests and connections refused or ended by a limit.");
  for (int i = 0; i < static_cast<int>(Limit::kCount); ++i)
    out += std::string("score_refusals_total{limit=\"") + kLimitNames[i] + "\"} " +
           std::to_string(refusals_[i].load()) + "\n";
  Head(out, "score_commit_seconds", "histogram", "From an upload handed to the store to the end of its commit.");
  out += commits.Text("score_commit_seconds");
  Head(out, "score_page_seconds", "histogram", "From a score page request taken to its page ready.");
  out += pages.Text("score_page_seconds");
  return out;
}

}  // namespace score_service
