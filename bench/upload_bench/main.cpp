// upload_bench [rounds] [--no-log]
// Measures, in one run on loopback, an UploadGameScore exchange against a raw Winsock
// send/recv round trip of the same sizes (a 19-byte request, a 6-byte reply) with the same
// server, and prints the median and p99 of both and their ratio. The rounds of the two kinds
// alternate in blocks so that a change in machine load hits both alike.
// With the log on (the default) the exchange pays for its log lines as it does in a game.
#include <winsock2.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "config/paths_log.h"
#include "protocol/byte_codec.h"
#include "protocol/service_connection.h"
#include "protocol/exchanges.h"
#include "protocol/service_requests.h"

using namespace scorelink;

namespace {

// Rounds run in whole blocks, so a count is rounded up: 120 gives three blocks, 150 rounds of each
// kind. It is also the least that main accepts.
constexpr int kBlock = 50;
// Sent in both kinds of round, so its length sets the request size for both.
const char kAccount[] = "bobby";

bool ReceiveAll(SOCKET s, unsigned char* to, int n) {
  for (int got = 0; got < n;) {
    // TCP may hand over a message in pieces, so this reads on until n bytes are in; 0 means the
    // peer closed and a negative value an error.
    int k = recv(s, reinterpret_cast<char*>(to) + got, n - got, 0);
    if (k <= 0) return false;
    got += k;
  }
  return true;
}

// Answers every framed request with a 6-byte acknowledgement 1 of the request's type.
void Serve(SOCKET s) {
  int on = 1;
  setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
  unsigned char request[512];
  for (;;) {
    if (!ReceiveAll(s, request, 4)) break;
    uint32_t length = GetU32LE(request);
    // At least 5 guarantees that the type byte at request[4] has been read, and the upper bound
    // keeps the rest inside the buffer.
    if (length < 5 || length > sizeof request || !ReceiveAll(s, request + 4, length - 4)) break;
    unsigned char reply[6];
    PutU32LE(reply, 6);
    reply[4] = request[4];
    reply[5] = 1;
    if (send(s, reinterpret_cast<const char*>(reply), 6, 0) != 6) break;
  }
  closesocket(s);
}

// Start opens a port and accepts the given number of connections on one thread, with a Serve
// thread for each. Those end when their client closes, so close the clients before Stop, or its
// joins keep waiting.
struct Server {
  SOCKET listener = socket(AF_INET, SOCK_STREAM, 0);
  unsigned short port = 0;
  std::vector<std::thread> threads;

  bool Start(int connections) {
    // The port stays 0, so the system picks a free one, which getsockname then reports.
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener, 4) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      return false;
    port = ntohs(address.sin_port);
    threads.emplace_back([this, connections] {
      for (int i = 0; i < connections; ++i) {
        SOCKET s = accept(listener, nullptr, nullptr);
        if (s == INVALID_SOCKET) return;
        threads.emplace_back(Serve, s);
      }
    });
    return true;
  }
  void Stop() {
    // Closing the listener releases an accept still waiting. The accepting thread is joined first,
    // so that threads no longer grows while the loop walks it.
    closesocket(listener);
    threads.front().join();
    for (size_t i = 1; i < threads.size(); ++i) threads[i].join();
  }
};

double NowMicros() {
  static LARGE_INTEGER frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f;
  }();
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  // The 1e6 makes the division floating-point: 25 ticks at 10,000,000 per second give 2.5
  // microseconds.
  return now.QuadPart * 1e6 / frequency.QuadPart;
}

struct RawClient {
  SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
  // Built once, so that the timed part is only the send and the receive.
  std::string request = UploadRequest(1, 1, kAccount);

  bool Connect(unsigned short port) {
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    int on = 1;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
    return connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  bool RoundTrip() {
    unsigned char reply[6];
    return send(s, request.data(), static_cast<int>(request.size()), 0) == static_cast<int>(request.size()) &&
           ReceiveAll(s, reply, 6) && reply[5] == 1;
  }
};

double Percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  // Rounds to the nearest rank: of 2000 values the median is index 1000 and the p99 index 1979. An
  // empty list would make size() - 1 wrap around; main passes at least 50 values.
  size_t index = static_cast<size_t>(p * (values.size() - 1) + 0.5);
  return values[index];
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 2000;
  bool log = true;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--no-log") == 0)
      log = false;
    else
      rounds = std::max(kBlock, std::atoi(argv[i]));
  }
  WSADATA wsa;
  WSAStartup(MAKEWORD(2, 2), &wsa);
  GetModuleFolder();
  if (log) OpenLogFile("upload_bench.log");

  // Server and RawClient create their sockets in member initializers, so both must come after
  // WSAStartup.
  Server server;
  if (!server.Start(2)) return std::printf("cannot listen on loopback\n"), 2;
  ServiceConnection connection;
  RawClient raw;
  if (!connection.Connect("127.0.0.1", server.port) || !raw.Connect(server.port))
    return std::printf("cannot connect on loopback\n"), 2;

  std::vector<double> exchange, roundTrip;
  for (int i = 0; i < 200; ++i) {  // warm-up, not counted
    UploadGameScore(connection, 1, i, kAccount);
    raw.RoundTrip();
  }
  for (int done = 0; done < rounds; done += kBlock) {
    for (int i = 0; i < kBlock; ++i) {
      double start = NowMicros();
      // A failure ends the program, so the figures cover only rounds that succeeded.
      if (!UploadGameScore(connection, 1, i, kAccount)) return std::printf("upload failed\n"), 1;
      exchange.push_back(NowMicros() - start);
    }
    for (int i = 0; i < kBlock; ++i) {
      double start = NowMicros();
      if (!raw.RoundTrip()) return std::printf("raw round trip failed\n"), 1;
      roundTrip.push_back(NowMicros() - start);
    }
  }
  connection.Close();
  closesocket(raw.s);
  server.Stop();

  double m1 = Percentile(exchange, 0.5), p1 = Percentile(exchange, 0.99);
  double m2 = Percentile(roundTrip, 0.5), p2 = Percentile(roundTrip, 0.99);
  std::printf("rounds %d each, log %s\n", static_cast<int>(exchange.size()), log ? "on" : "off");
  std::printf("UploadGameScore exchange: median %8.1f us  p99 %8.1f us\n", m1, p1);
  std::printf("raw send/recv round trip: median %8.1f us  p99 %8.1f us\n", m2, p2);
  std::printf("ratio (exchange / raw):   median %8.2f     p99 %8.2f\n", m1 / m2, p1 / p2);
  return 0;
}
