#include "service_main.h"

#include <winsock2.h>
#include <windows.h>
#include <psapi.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "printable_text.h"
#include "service_options.h"

namespace score_service {
namespace {

bool ReadWhole(const std::string& path, std::string* text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  text->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

bool LoadPages(const ServiceOptions& options, ServiceConfig& config) {
  for (const auto& page : options.pageFiles) {
    if (!ReadWhole(page.second, &config.pages[page.first])) {
      std::fprintf(stderr, "cannot read %s\n", page.second.c_str());
      return false;
    }
  }
  return true;
}

void WriteReadyFile(const std::string& path, const ScoreService& service) {
  // Written aside and moved into place: whoever waits for the file never reads half of it.
  const std::string aside = path + ".part";
  {
    std::ofstream out(aside, std::ios::binary | std::ios::trunc);
    out << "router=" << service.RouterPort() << " frontend=" << service.FrontEndPort() << " http=" << service.HttpPort()
        << "\n";
  }
  MoveFileExA(aside.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
}

// What the process used at most while it served, for load measurements.
struct Peaks {
  DWORD handles = 0;
  long connections = 0;
  void Sample(const ScoreService& service) {
    DWORD now = 0;
    if (GetProcessHandleCount(GetCurrentProcess(), &now) && now > handles) handles = now;
    if (service.OpenConnections() > connections) connections = service.OpenConnections();
  }
};

void WriteStats(const std::string& path, ScoreService& service, const Peaks& peaks) {
  PROCESS_MEMORY_COUNTERS memory = {};
  memory.cb = sizeof memory;
  GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof memory);
  const CommitCounts commits = service.Book().Data() ? service.Book().Data()->Counts() : CommitCounts();
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << "peak_working_set_kib=" << memory.PeakWorkingSetSize / 1024 << "\n"
      << "peak_private_kib=" << memory.PeakPagefileUsage / 1024
      << "\n"
      // Wine answers the handle count with 0: there the process's descriptors in /proc tell.
      << "peak_handles=" << (peaks.handles != 0 ? std::to_string(peaks.handles) : std::string("unknown")) << "\n"
      << "peak_connections=" << peaks.connections << "\n"
      << "score_commits=" << commits.commits << "\n"
      << "scores_committed=" << commits.scores << "\n";
}

// Ctrl-C, Ctrl-Break, the console's close, a log-off or a shutdown: the main loop stops the
// service and prints its record. For all but the first two the process ends as soon as the
// handler returns, so it waits (a little under the 5 s the system allows) for the record.
HANDLE StopAsked() {
  static HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  return event;
}

HANDLE Stopped() {
  static HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  return event;
}

BOOL WINAPI OnConsoleEvent(DWORD event) {
  SetEvent(StopAsked());
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) WaitForSingleObject(Stopped(), 4500);
  return TRUE;
}

bool ShouldEnd(const ServiceOptions& options, ScoreService& service, DWORD started) {
  if (options.exitAfterUploads > 0 && service.Book().Stored() >= options.exitAfterUploads) return true;
  return options.lifetimeMs > 0 && GetTickCount() - started >= DWORD(options.lifetimeMs);
}

void PrintRecord(ScoreService& service) {
  std::vector<ScoreRecord> records = service.Book().Records();
  std::printf("record: %u score(s)\n", static_cast<unsigned>(records.size()));
  for (const ScoreRecord& r : records)
    std::printf("  game %d, account '%s', score %d\n", r.game, PrintableText(r.account).c_str(), r.score);
  std::fflush(stdout);
}

}  // namespace

int RunScoreService(const std::vector<std::string>& args, ServiceHooks* hooks) {
  // One write per turn of the loop below instead of one per line while players crowd in.
  std::setvbuf(stdout, nullptr, _IOFBF, 1 << 16);
  ServiceOptions options;
  std::string reason;
  if (!ParseOptions(args, &options, &reason)) {
    std::fprintf(stderr, "%s\n%s", reason.c_str(), kUsage);
    return 2;
  }
  if (!options.backupTo.empty()) {
    // Never the URL itself in the message: it may hold a password.
    if (IsPostgresUrl(options.store.path)) {
      std::fprintf(stderr, "--backup copies an SQLite database; back a PostgreSQL one up with pg_dump\n");
      return 2;
    }
    if (!BackupSqliteDatabase(options.store.path, options.backupTo, &reason)) {
      std::fprintf(stderr, "%s\n", reason.c_str());
      return 1;
    }
    std::printf("backup of %s written to %s\n", options.store.path.c_str(), options.backupTo.c_str());
    return 0;
  }
  if (!LoadPages(options, options.config)) return 2;
  ScoreService service(options.config, Journal(), options.store, options.transport, options.page, hooks);
  std::string error;
  if (!service.Book().Opened(&error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  if (!SetUpAccounts(options, service.Book())) return 1;
  if (options.exitAfterUploads > 0) service.Book().LimitUploads(options.exitAfterUploads);
  if (!service.Start(options.ports)) {
    std::fprintf(stderr, "cannot listen on %s (error %d)\n", options.ports.address.c_str(), WSAGetLastError());
    return 1;
  }
  std::printf("listening on %s: router %u, front-end %u, http %u\n", options.ports.address.c_str(),
              service.RouterPort(), service.FrontEndPort(), service.HttpPort());
  std::fflush(stdout);
  if (!options.readyFile.empty()) WriteReadyFile(options.readyFile, service);
  // The service runs on its own thread; this one only watches for the end.
  DWORD started = GetTickCount();
  Peaks peaks;
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
  while (!ShouldEnd(options, service, started)) {
    peaks.Sample(service);
    std::fflush(stdout);
    if (WaitForSingleObject(StopAsked(), 50) == WAIT_OBJECT_0) {
      std::printf("stopping: asked by the console\n");
      break;
    }
  }
  service.Stop();
  if (!options.statsFile.empty()) WriteStats(options.statsFile, service, peaks);
  PrintRecord(service);
  SetEvent(Stopped());
  SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
  return 0;
}

bool SetUpAccounts(const ServiceOptions& options, ScoreBook& book) {
  for (const AccountOption& a : options.accounts) {
    if (book.HasAccount(a.name)) {
      // A restart with the same command line must not undo a password the player changed.
      std::printf("account %s exists: kept (--reset-password gives it a new password)\n",
                  PrintableText(a.name).c_str());
      continue;
    }
    if (!book.AddAccount(a.name, a.password, a.email)) {
      std::fprintf(stderr, "cannot store the account %s\n", PrintableText(a.name).c_str());
      return false;
    }
  }
  for (const AccountOption& a : options.resets) {
    if (!book.AddAccount(a.name, a.password, a.email)) {
      std::fprintf(stderr, "cannot store the account %s\n", PrintableText(a.name).c_str());
      return false;
    }
    std::printf("account %s: password set\n", PrintableText(a.name).c_str());
  }
  return true;
}

}  // namespace score_service
