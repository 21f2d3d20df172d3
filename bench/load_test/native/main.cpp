// score_load: a native load client of the score service, for the load test and its benchmark.
//   score_load play  --router-port N [--router-host A] [--players N] [--uploads N] [--pace-ms N] [--register]
//                    [--game N] [--prefix TEXT] [--deadline-ms N] [--journal FILE] [--landed FILE]
//                    [--kill-pid PID --kill-after-acks N [--after-kill-ms N]]
//                    [--login-retries N] [--login-retry-ms N] [--hold-ms N]
//   score_load route --router-port N [--router-host A] [--deadline-ms N]
//   score_load echo  --port N [--connections N] [--size N] [--ms N] [--deadline-ms N] [--watch-pid PID]
//   score_load check --journal FILE --rows FILE
// --pace-ms sends each upload that long after the login or the acknowledgement before, as a game
// that uploads now and then (0, the default: at once).
// play and echo print one "result key=value ..." line; every mode exits 0 only when all went well.
// route prints the router's list, one HOST:PORT line per entry. Only 127.0.0.1, or the dotted
// address given with --router-host (a test's host) and the front-ends its router lists, are ever
// connected to; nothing is looked up by name.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "echo.h"
#include "journal.h"
#include "players.h"

using namespace load_test;

namespace {

using Options = std::map<std::string, std::string>;

bool Parse(int argc, char** argv, Options* options) {
  for (int i = 2; i < argc; ++i) {
    std::string name = argv[i];
    if (name.compare(0, 2, "--") != 0) return false;
    if (name == "--register") {
      (*options)[name] = "1";
    } else if (i + 1 < argc) {
      (*options)[name] = argv[++i];
    } else {
      return false;
    }
  }
  return true;
}

long Number(const Options& o, const std::string& name, long fallback) {
  auto it = o.find(name);
  return it == o.end() ? fallback : std::strtol(it->second.c_str(), nullptr, 10);
}

std::string Text(const Options& o, const std::string& name) {
  auto it = o.find(name);
  return it == o.end() ? std::string() : it->second;
}

double Percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  size_t at = static_cast<size_t>(p * (values.size() - 1) + 0.5);
  return values[std::min(at, values.size() - 1)];
}

void PrintFailures(const RunResult& r) {
  for (size_t i = 0; i < r.failures.size() && i < 100; ++i)
    std::fprintf(stderr, "score_load: %s\n", r.failures[i].c_str());
  if (r.failures.size() > 100) std::fprintf(stderr, "score_load: ... %zu players failed\n", r.failures.size());
}

void RouterOptions(const Options& o, PlayerSettings* s) {
  s->routerPort = static_cast<uint16_t>(Number(o, "--router-port", 0));
  if (o.count("--router-host")) s->routerHost = Text(o, "--router-host");
}

bool WriteLanded(const std::string& path, const PlayerSettings& s, const RunResult& r) {
  FILE* out = std::fopen(path.c_str(), "w");
  if (out == nullptr) return false;
  for (size_t i = 0; i < r.landedOn.size(); ++i)
    std::fprintf(out, "%s\t%s\n", AccountName(s, static_cast<int>(i)).c_str(), r.landedOn[i].c_str());
  return std::fclose(out) == 0;
}

int Route(const Options& o) {
  PlayerSettings s;
  RouterOptions(o, &s);
  s.deadlineMs = static_cast<int>(Number(o, "--deadline-ms", 5000));
  if (s.routerPort == 0) return 2;
  std::vector<std::string> entries;
  if (!AskRouter(s, &entries)) {
    std::fprintf(stderr, "score_load: no reply from the router\n");
    return 1;
  }
  for (const std::string& e : entries) std::printf("%s\n", e.c_str());
  return 0;
}

int Play(const Options& o) {
  PlayerSettings s;
  RouterOptions(o, &s);
  s.players = static_cast<int>(Number(o, "--players", 1));
  s.uploads = static_cast<int>(Number(o, "--uploads", 50));
  s.paceMs = static_cast<int>(Number(o, "--pace-ms", 0));
  s.game = static_cast<int32_t>(Number(o, "--game", 31));
  s.deadlineMs = static_cast<int>(Number(o, "--deadline-ms", 60000));
  s.killPid = static_cast<pid_t>(Number(o, "--kill-pid", 0));
  s.killAfterAcks = Number(o, "--kill-after-acks", 0);
  s.afterKillMs = static_cast<int>(Number(o, "--after-kill-ms", 2000));
  s.loginRetries = static_cast<int>(Number(o, "--login-retries", 5));
  s.loginRetryMs = static_cast<int>(Number(o, "--login-retry-ms", 50));
  s.holdMs = static_cast<int>(Number(o, "--hold-ms", 0));
  if (o.count("--prefix")) s.prefix = Text(o, "--prefix");
  if (s.routerPort == 0 || s.players < 1 || s.uploads < 0 || s.loginRetries < 0 || s.loginRetryMs < 1 || s.holdMs < 0 ||
      s.paceMs < 0)
    return 2;
  if (o.count("--register")) {
    RunResult registered = RegisterPlayers(s);
    if (registered.served != s.players) {
      PrintFailures(registered);
      std::fprintf(stderr, "score_load: %d of %d registrations failed\n", s.players - registered.served, s.players);
      return 1;
    }
  }
  RunResult r = PlayAll(s);
  const std::string journal = Text(o, "--journal");
  if (!journal.empty() && !WriteJournal(journal, r.uploads)) {
    std::fprintf(stderr, "score_load: cannot write %s\n", journal.c_str());
    return 1;
  }
  const std::string landed = Text(o, "--landed");
  if (!landed.empty() && !WriteLanded(landed, s, r)) {
    std::fprintf(stderr, "score_load: cannot write %s\n", landed.c_str());
    return 1;
  }
  PrintFailures(r);
  std::printf(
      "result players=%d served=%d sent=%zu acked=%ld uploads_per_s=%.0f upload_p50_ms=%.2f upload_p99_ms=%.2f "
      "login_p50_ms=%.1f login_p99_ms=%.1f login_max_ms=%.1f login_retries=%ld killed_at_ms=%lld\n",
      s.players, r.served, r.uploads.size(), r.acked, r.uploadSeconds > 0 ? r.acked / r.uploadSeconds : 0,
      Percentile(r.uploadMs, 0.5), Percentile(r.uploadMs, 0.99), Percentile(r.loginMs, 0.5),
      Percentile(r.loginMs, 0.99), Percentile(r.loginMs, 1.0), r.loginRetries, r.killedAtMs);
  return r.served == s.players ? 0 : 1;
}

int Echo(const Options& o) {
  const uint16_t port = static_cast<uint16_t>(Number(o, "--port", 0));
  const int connections = static_cast<int>(Number(o, "--connections", 1));
  const int size = static_cast<int>(Number(o, "--size", 16));
  if (port == 0 || connections < 1 || size < 1) return 2;
  EchoResult r =
      MeasureEcho(port, connections, size, static_cast<int>(Number(o, "--ms", 2000)),
                  static_cast<int>(Number(o, "--deadline-ms", 30000)), static_cast<int>(Number(o, "--watch-pid", 0)));
  std::printf(
      "result connections=%d size=%d ok=%d round_trips_per_s=%.0f rt_p50_ms=%.2f rt_p99_ms=%.2f "
      "first_round_trip_ms=%.1f fewest_round_trips=%ld starved=%ld",
      connections, size, r.ok ? 1 : 0, r.seconds > 0 ? r.roundTrips / r.seconds : 0, Percentile(r.roundTripMs, 0.5),
      Percentile(r.roundTripMs, 0.99), r.warmMs, r.fewest, r.starved);
  if (r.serverReads >= 0)
    std::printf(" server_reads_per_round_trip=%.2f server_cpu=%.2f",
                r.roundTrips > 0 ? static_cast<double>(r.serverReads) / r.roundTrips : 0, r.serverCpu);
  std::printf("\n");
  if (!r.ok) std::fprintf(stderr, "score_load: echo failed: %s\n", r.fault.empty() ? "too slow" : r.fault.c_str());
  return r.ok ? 0 : 1;
}

int Check(const Options& o) {
  std::vector<UploadRecord> journal, rows;
  if (!ReadJournal(Text(o, "--journal"), &journal) || !ReadRows(Text(o, "--rows"), &rows)) {
    std::fprintf(stderr, "score_load: cannot read the journal or the rows\n");
    return 2;
  }
  Verdict v = Compare(journal, rows);
  for (size_t i = 0; i < v.faults.size() && i < 20; ++i) std::fprintf(stderr, "score_load: %s\n", v.faults[i].c_str());
  std::printf("check acknowledged=%ld in_flight=%ld rows=%ld faults=%zu\n", v.acknowledged, v.inFlight, v.rows,
              v.faults.size());
  return v.faults.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  const std::string mode = argc > 1 ? argv[1] : "";
  int rc = 2;
  if (Parse(argc, argv, &options)) {
    if (mode == "play") rc = Play(options);
    if (mode == "echo") rc = Echo(options);
    if (mode == "route") rc = Route(options);
    if (mode == "check") rc = Check(options);
  }
  if (rc == 2) std::fprintf(stderr, "usage: score_load play|echo|check [options] (see the source's head)\n");
  return rc;
}
