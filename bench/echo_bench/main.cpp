// echo_bench [milliseconds per measurement, default 1000] [server threads, default 2]
//            [connections] [message bytes] [server column]   (one cell or server only; 0 or "all" for every one)
// echo_bench memory [connections, default 1000]
// echo_bench serve READY_FILE [server threads, default 2] [lifetime ms, default 1 hour]
// Echo round trips per second of completion-port servers in one process, driven by the same
// load client: wirekit's layer (accepting into new objects, with and without inline
// completions, and into reusable objects with the accepted connection's receive buffer as the
// system gives it and set to 0), a hand-written IOCP server, its twin that skips the port for
// requests finished at once, and asio. 1, 10 and 100 connections ping-pong 16 B, 1 KiB, 4 KiB and 16 KiB
// messages; each figure is the median of three measurements, taken in turns (the servers' order
// rotates every turn) so that a change in machine load hits all of them alike. Run it on
// loopback only, under the project's Wine session.
//
// "serve" starts every server on a loopback port of its own, writes one line "server COLUMN PORT"
// per server into READY_FILE (COLUMN with spaces as underscores) and serves until it is ended or
// the lifetime is over: the native benchmark (native_bench.sh) drives them from outside Wine.
//
// "memory" prints what each server's connections cost per connection, idle and after one round
// trip of 16 B or 16 KiB. Each server is measured in a process of its own (this program again),
// so that no heap a server before it freed is counted for the next one.
#include <winsock2.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "echo_server.h"
#include "load_client.h"

using namespace echo_bench;

namespace {

const unsigned kConnections[] = {1, 10, 100};
const unsigned kSizes[] = {16, 1024, 4096, 16384};
const int kTurns = 3;
// The wirekit servers come first: each gets a ratio against asio and the raw server.
enum {
  kWirekit,
  kWirekitInline,
  kWirekitLean,
  kWirekitLeanPlain,
  kWirekitGrowing,
  kWirekitLeanGrowing,
  kWirekitInlineLeanGrowing,
  kWirekitReuse,
  kWirekitReuseZero,
  kWirekitServers,
  kAsio = kWirekitServers,
  kRaw,
  kRawSkip,
  kServers
};
const char* const kColumns[kServers] = {
    "wirekit",          "inline", "lean inline",     "lean", "grow",     "lean grow",
    "inline lean grow", "reuse",  "reuse, rcvbuf 0", "asio", "raw IOCP", "raw skip"};

struct Cell {
  unsigned connections, size;
  std::vector<double> rates[kServers];
};

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

const char* SizeText(unsigned size) {
  return size == 16 ? "16 B" : size == 1024 ? "1 KiB" : size == 4096 ? "4 KiB" : "16 KiB";
}

EchoServer* NewServer(int server) {
  switch (server) {
    case kWirekit:
      return NewWirekitEcho(false);
    case kWirekitInline:
      return NewWirekitEcho(true);
    case kWirekitLean:
      return NewWirekitEcho(true, true);
    case kWirekitLeanPlain:
      return NewWirekitEcho(false, true);
    case kWirekitGrowing:
      return NewWirekitEcho(false, false, true);
    case kWirekitLeanGrowing:
      return NewWirekitEcho(false, true, true);
    case kWirekitInlineLeanGrowing:
      return NewWirekitEcho(true, true, true);
    case kWirekitReuse:
      return NewWirekitReuseEcho(false);
    case kWirekitReuseZero:
      return NewWirekitReuseEcho(true);
    case kAsio:
      return NewAsioEcho();
    case kRaw:
      return NewRawEcho(false);
    default:
      return NewRawEcho(true);
  }
}

// The reusable servers keep a pool smaller than the memory run's connections.
const int kMemoryServers[] = {kWirekit,
                              kWirekitInline,
                              kWirekitLean,
                              kWirekitLeanPlain,
                              kWirekitGrowing,
                              kWirekitLeanGrowing,
                              kWirekitInlineLeanGrowing,
                              kAsio,
                              kRaw,
                              kRawSkip};
const unsigned kMemorySizes[] = {16, 16384};

int MemoryRow(int server, unsigned size, unsigned connections) {
  std::unique_ptr<EchoServer> echo(NewServer(server));
  MemoryFigures figures;
  if (!echo->Start(2) || !MeasureMemory(*echo, connections, size, figures)) {
    std::fprintf(stderr, "echo_bench: %s failed the memory run at %s\n", echo->Name(), SizeText(size));
    return 2;
  }
  echo->Stop();
  const double kib = 1024.0 * connections;
  std::printf("| %s | %s | %.1f | %.1f | %.1f | %.1f |\n", kColumns[server], SizeText(size), figures.idle_private / kib,
              figures.idle_working / kib, figures.active_private / kib, figures.active_working / kib);
  std::fflush(stdout);
  return 0;
}

int MemoryTable(const char* self, unsigned connections) {
  std::printf("KiB per connection at %u connections, each server in its own process\n\n", connections);
  std::printf(
      "| server | message | idle, anonymous resident | idle, resident | active, anonymous resident | active, resident "
      "|\n");
  std::printf("|---|---:|---:|---:|---:|---:|\n");
  std::fflush(stdout);
  int failures = 0;
  for (int server : kMemoryServers) {
    for (unsigned size : kMemorySizes) {
      char command[512];
      std::snprintf(command, sizeof(command), "\"%s\" memory-one %d %u %u", self, server, size, connections);
      STARTUPINFOA startup = {};
      startup.cb = sizeof(startup);
      PROCESS_INFORMATION process = {};
      if (!CreateProcessA(nullptr, command, nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
        ++failures;
        continue;
      }
      DWORD code = 1;
      if (WaitForSingleObject(process.hProcess, 120000) != WAIT_OBJECT_0) TerminateProcess(process.hProcess, 3);
      GetExitCodeProcess(process.hProcess, &code);
      if (code != 0) ++failures;
      CloseHandle(process.hThread);
      CloseHandle(process.hProcess);
    }
  }
  return failures == 0 ? 0 : 2;
}

int Serve(const char* ready_file, unsigned threads, DWORD lifetime) {
  std::unique_ptr<EchoServer> servers[kServers];
  std::string lines;
  for (int s = 0; s < kServers; ++s) {
    servers[s].reset(NewServer(s));
    if (!servers[s]->Start(threads)) {
      std::fprintf(stderr, "echo_bench: %s server did not start\n", servers[s]->Name());
      return 1;
    }
    std::string column = kColumns[s];
    std::replace(column.begin(), column.end(), ' ', '_');
    lines += "server " + column + " " + std::to_string(servers[s]->Port()) + "\n";
  }
  {
    std::ofstream ready(ready_file, std::ios::trunc);
    ready << lines;
  }
  Sleep(lifetime);
  for (auto& server : servers) server->Stop();
  return 0;
}

// Connections of the last measurement must be gone before the next one starts.
bool Settle(const EchoServer& server) {
  for (int i = 0; i < 5000 && server.Open() != 0; ++i) Sleep(1);
  return server.Open() == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "memory") == 0) {
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return 1;
    return MemoryTable(argv[0], argc > 2 ? static_cast<unsigned>(std::atoi(argv[2])) : 1000);
  }
  if (argc > 4 && std::strcmp(argv[1], "memory-one") == 0) {
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return 1;
    return MemoryRow(std::atoi(argv[2]), static_cast<unsigned>(std::atoi(argv[3])),
                     static_cast<unsigned>(std::atoi(argv[4])));
  }
  if (argc > 2 && std::strcmp(argv[1], "serve") == 0) {
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return 1;
    return Serve(argv[2], argc > 3 ? static_cast<unsigned>(std::atoi(argv[3])) : 2,
                 argc > 4 ? static_cast<DWORD>(std::atol(argv[4])) : 3600000);
  }
  const unsigned milliseconds = argc > 1 ? static_cast<unsigned>(std::atoi(argv[1])) : 1000;
  const unsigned threads = argc > 2 ? static_cast<unsigned>(std::atoi(argv[2])) : 2;
  const unsigned only_connections = argc > 3 ? static_cast<unsigned>(std::atoi(argv[3])) : 0;
  const unsigned only_size = argc > 4 ? static_cast<unsigned>(std::atoi(argv[4])) : 0;
  const char* const only_server = argc > 5 && std::strcmp(argv[5], "all") != 0 ? argv[5] : nullptr;
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return 1;

  std::unique_ptr<EchoServer> servers[kServers];
  for (int s = 0; s < kServers; ++s) servers[s].reset(NewServer(s));
  for (auto& server : servers) {
    if (!server->Start(threads)) {
      std::fprintf(stderr, "echo_bench: %s server did not start\n", server->Name());
      return 1;
    }
  }
  std::vector<Cell> cells;
  for (unsigned connections : kConnections)
    for (unsigned size : kSizes)
      if ((only_connections == 0 || connections == only_connections) && (only_size == 0 || size == only_size))
        cells.push_back({connections, size, {}});

  int failures = 0;
  for (int turn = 0; turn < kTurns; ++turn) {
    for (Cell& cell : cells) {
      for (int k = 0; k < kServers; ++k) {
        const int s = (k + turn) % kServers;
        if (only_server != nullptr && std::strcmp(kColumns[s], only_server) != 0) continue;
        const double rate = MeasureRoundTrips(servers[s]->Port(), cell.connections, cell.size, milliseconds);
        if (rate < 0 || !Settle(*servers[s])) {
          std::fprintf(stderr, "echo_bench: %s failed at %u x %s\n", servers[s]->Name(), cell.connections,
                       SizeText(cell.size));
          ++failures;
        }
        cell.rates[s].push_back(rate);
      }
    }
    std::fprintf(stderr, "echo_bench: turn %d of %d done\n", turn + 1, kTurns);
  }
  for (auto& server : servers) server->Stop();

  std::printf("round trips per second, median of %d x %u ms, %u server threads\n\n", kTurns, milliseconds, threads);
  std::printf("| connections | message |");
  for (const char* column : kColumns) std::printf(" %s |", column);
  for (int w = 0; w < kWirekitServers; ++w) std::printf(" %s/asio |", kColumns[w]);
  // Inline completions against the hand-written server without them, and what skipping the port
  // gives the hand-written server itself.
  std::printf(" inline/raw | raw skip/raw |");
  std::printf("\n|---:|---:|");
  for (int c = 0; c < kServers + kWirekitServers + 2; ++c) std::printf("---:|");
  std::printf("\n");
  double lowest_asio[kWirekitServers], lowest_raw[kWirekitServers];
  std::fill(lowest_asio, lowest_asio + kWirekitServers, 1e9);
  std::fill(lowest_raw, lowest_raw + kWirekitServers, 1e9);
  for (const Cell& cell : cells) {
    double rate[kServers];
    for (int s = 0; s < kServers; ++s) rate[s] = Median(cell.rates[s]);
    std::printf("| %u | %s |", cell.connections, SizeText(cell.size));
    for (int s = 0; s < kServers; ++s) std::printf(" %.0f |", rate[s]);
    for (int w = 0; w < kWirekitServers; ++w) {
      lowest_asio[w] = std::min(lowest_asio[w], rate[w] / rate[kAsio]);
      lowest_raw[w] = std::min(lowest_raw[w], rate[w] / rate[kRaw]);
      std::printf(" %.2f |", rate[w] / rate[kAsio]);
    }
    std::printf(" %.2f | %.2f |", rate[kWirekitInline] / rate[kRaw], rate[kRawSkip] / rate[kRaw]);
    std::printf("\n");
  }
  std::printf("\nlowest ratio:");
  for (int w = 0; w < kWirekitServers; ++w)
    std::printf("%s %s/asio %.2f, %s/raw %.2f", w == 0 ? "" : ";", kColumns[w], lowest_asio[w], kColumns[w],
                lowest_raw[w]);
  std::printf("\n");
  WSACleanup();
  return failures == 0 ? 0 : 2;
}
