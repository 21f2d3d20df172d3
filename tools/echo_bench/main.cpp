// echo_bench [milliseconds per measurement, default 1000] [server threads, default 2]
// Echo round trips per second of three completion-port servers in one process, driven by the
// same load client: wirekit's layer, a hand-written IOCP server and asio. 1, 10 and 100
// connections ping-pong 16 B, 1 KiB and 16 KiB messages; each figure is the median of three
// measurements, taken in turns (the servers' order rotates every turn) so that a change in
// machine load hits all three alike. Run it on loopback only, under the project's Wine session.
#include <winsock2.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "echo_server.h"
#include "load_client.h"

using namespace echo_bench;

namespace {

const unsigned kConnections[] = {1, 10, 100};
const unsigned kSizes[] = {16, 1024, 16384};
const int kTurns = 3;
enum { kWirekit, kAsio, kRaw, kServers };

struct Cell {
  unsigned connections, size;
  std::vector<double> rates[kServers];
};

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

const char* SizeText(unsigned size) { return size == 16 ? "16 B" : size == 1024 ? "1 KiB" : "16 KiB"; }

// Connections of the last measurement must be gone before the next one starts.
bool Settle(const EchoServer& server) {
  for (int i = 0; i < 5000 && server.Open() != 0; ++i) Sleep(1);
  return server.Open() == 0;
}

}  // namespace

int main(int argc, char** argv) {
  const unsigned milliseconds = argc > 1 ? static_cast<unsigned>(std::atoi(argv[1])) : 1000;
  const unsigned threads = argc > 2 ? static_cast<unsigned>(std::atoi(argv[2])) : 2;
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return 1;

  std::unique_ptr<EchoServer> servers[kServers] = {std::unique_ptr<EchoServer>(NewWirekitEcho()),
                                                   std::unique_ptr<EchoServer>(NewAsioEcho()),
                                                   std::unique_ptr<EchoServer>(NewRawEcho())};
  for (auto& server : servers) {
    if (!server->Start(threads)) {
      std::fprintf(stderr, "echo_bench: %s server did not start\n", server->Name());
      return 1;
    }
  }
  std::vector<Cell> cells;
  for (unsigned connections : kConnections)
    for (unsigned size : kSizes) cells.push_back({connections, size, {}});

  int failures = 0;
  for (int turn = 0; turn < kTurns; ++turn) {
    for (Cell& cell : cells) {
      for (int k = 0; k < kServers; ++k) {
        const int s = (k + turn) % kServers;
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
  std::printf("| connections | message | wirekit | asio | raw IOCP | wirekit/asio | wirekit/raw |\n");
  std::printf("|---:|---:|---:|---:|---:|---:|---:|\n");
  double lowest_asio = 1e9, lowest_raw = 1e9;
  for (const Cell& cell : cells) {
    const double w = Median(cell.rates[kWirekit]), a = Median(cell.rates[kAsio]), r = Median(cell.rates[kRaw]);
    lowest_asio = std::min(lowest_asio, w / a);
    lowest_raw = std::min(lowest_raw, w / r);
    std::printf("| %u | %s | %.0f | %.0f | %.0f | %.2f | %.2f |\n", cell.connections, SizeText(cell.size), w, a, r,
                w / a, w / r);
  }
  std::printf("\nlowest ratio: wirekit/asio %.2f, wirekit/raw %.2f\n", lowest_asio, lowest_raw);
  WSACleanup();
  return failures == 0 ? 0 : 2;
}
