/*
 * Drives an echo server from the same process with blocking Winsock sockets and measures either
 * its speed or its memory. For speed, each connection has a thread that warms up with one round
 * trip, waits for a common start flag and then ping-pongs until told to stop; the threads share
 * one Run and add their counts to it at the end. For memory, a single thread opens the
 * connections, reads the process counters idle and after one round trip, and compares both with a
 * baseline. The knock functions let a server end its outstanding accept. Winsock must have been
 * started by the caller.
 */
#include "load_client.h"

#include <psapi.h>
#include <ws2tcpip.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "echo_server.h"

namespace echo_bench {

namespace {

sockaddr_in Loopback(unsigned short port) {
  sockaddr_in address;
  std::memset(&address, 0, sizeof(address));
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  return address;
}

// Gives a connected socket that the caller must close, or INVALID_SOCKET with nothing left open.
SOCKET Connect(unsigned short port) {
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) return s;
  sockaddr_in address = Loopback(port);
  if (connect(s, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
    closesocket(s);
    return INVALID_SOCKET;
  }
  // Without this, Nagle's algorithm could hold back the tail of a message until an
  // acknowledgement, and the rate would show that delay.
  int on = 1;
  setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof(on));
  DWORD timeout = 5000;  // a server that stops answering fails the measurement, never hangs it
  setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof(timeout));
  return s;
}

bool SendAll(SOCKET s, const char* data, int size) {
  for (int sent = 0; sent < size;) {
    const int n = send(s, data + sent, size - sent, 0);
    if (n <= 0) return false;
    sent += n;
  }
  return true;
}

bool ReceiveAll(SOCKET s, char* data, int size) {
  for (int got = 0; got < size;) {
    const int n = recv(s, data + got, size - got, 0);
    // 0 means the server closed the connection, a negative value an error or the receive timeout;
    // a partial echo counts as a failure in each case.
    if (n <= 0) return false;
    got += n;
  }
  return true;
}

// Shared by reference with the connection threads, so it must outlive them: MeasureRoundTrips
// joins them before it returns.
struct Run {
  unsigned short port;
  unsigned size;
  std::atomic<unsigned> ready{0};
  std::atomic<bool> go{false};
  std::atomic<bool> stop{false};
  std::atomic<bool> failed{false};
  std::atomic<unsigned long long> round_trips{0};
};

bool RoundTrip(SOCKET s, const std::vector<char>& message, std::vector<char>& echo) {
  const int size = static_cast<int>(message.size());
  return SendAll(s, message.data(), size) && ReceiveAll(s, echo.data(), size) &&
         std::memcmp(message.data(), echo.data(), message.size()) == 0;
}

void Connection(Run& run, unsigned index) {
  std::vector<char> message(run.size), echo(run.size);
  // The pattern is shifted by the connection's index, so an echo sent to the wrong neighbour fails
  // the comparison: index 0 starts with 'A', index 1 with 'B'. It repeats after 53 connections.
  for (unsigned i = 0; i < run.size; ++i) message[i] = static_cast<char>('A' + (i + index) % 53);
  SOCKET s = Connect(run.port);
  const bool warmed = s != INVALID_SOCKET && RoundTrip(s, message, echo);
  if (!warmed) run.failed = true;
  // Counted after a failed warm-up too, or MeasureRoundTrips would wait forever for this thread.
  ++run.ready;
  while (!run.go) std::this_thread::yield();
  // Counted locally and added once at the end, so the threads do not contend for the shared
  // counter while measured.
  unsigned long long done = 0;
  while (warmed && !run.stop) {
    if (!RoundTrip(s, message, echo)) {
      run.failed = true;
      break;
    }
    ++done;
  }
  run.round_trips += done;
  if (s != INVALID_SOCKET) closesocket(s);
}

}  // namespace

double MeasureRoundTrips(unsigned short port, unsigned connections, unsigned size, unsigned milliseconds) {
  Run run;
  run.port = port;
  run.size = size;
  std::vector<std::thread> threads;
  for (unsigned i = 0; i < connections; ++i) threads.emplace_back(Connection, std::ref(run), i);
  while (run.ready < connections) Sleep(1);
  LARGE_INTEGER frequency, started, ended;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&started);
  run.go = true;
  Sleep(milliseconds);
  run.stop = true;
  QueryPerformanceCounter(&ended);
  for (std::thread& t : threads) t.join();
  if (run.failed) return -1;
  // Ticks over ticks per second: 5,000,000 ticks at 10,000,000 per second are 0.5 s, and 20,000
  // round trips in that time give 40,000 per second.
  const double seconds = static_cast<double>(ended.QuadPart - started.QuadPart) / frequency.QuadPart;
  return static_cast<double>(run.round_trips) / seconds;
}

namespace {

// Under Wine the working set is the process's resident set and the page-file usage its
// anonymous resident pages (private bytes stay 0): what the pages in use hold, not what was
// reserved or committed.
void Usage(double& anonymous, double& resident) {
  PROCESS_MEMORY_COUNTERS_EX counters = {};
  counters.cb = sizeof(counters);
  K32GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters), sizeof(counters));
  anonymous = static_cast<double>(counters.PagefileUsage);
  resident = static_cast<double>(counters.WorkingSetSize);
}

// Polls because connect can return before the server has handled the accept, and the server
// notices a close some time after it. Gives up after 5000 sleeps.
bool OpenReaches(const EchoServer& server, long count) {
  for (int i = 0; i < 5000 && server.Open() != count; ++i) Sleep(1);
  return server.Open() == count;
}

}  // namespace

bool MeasureMemory(const EchoServer& server, unsigned connections, unsigned size, MemoryFigures& figures) {
  double base_private, base_working, now_private, now_working;
  // The baseline comes before the first connect, so that the later differences hold what the
  // connections added.
  Usage(base_private, base_working);
  std::vector<SOCKET> sockets;
  bool ok = true;
  for (unsigned i = 0; i < connections && ok; ++i) {
    sockets.push_back(Connect(server.Port()));
    ok = sockets.back() != INVALID_SOCKET;
  }
  ok = ok && OpenReaches(server, static_cast<long>(connections));
  Usage(now_private, now_working);
  figures.idle_private = now_private - base_private;
  figures.idle_working = now_working - base_working;
  std::vector<char> message(size, 'm'), echo(size);
  // Every message is sent before the first echo is read, so the connections are active together.
  // After a failure the remaining transfers are skipped, but the sockets are still closed below.
  for (SOCKET s : sockets) ok = ok && SendAll(s, message.data(), static_cast<int>(size));
  for (SOCKET s : sockets) ok = ok && ReceiveAll(s, echo.data(), static_cast<int>(size));
  Usage(now_private, now_working);
  figures.active_private = now_private - base_private;
  figures.active_working = now_working - base_working;
  for (SOCKET s : sockets)
    if (s != INVALID_SOCKET) closesocket(s);
  // Also waits for the server to let go of its connections; one that keeps any fails the run.
  return ok && OpenReaches(server, 0);
}

void Knock(unsigned short port) {
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address = Loopback(port);
  // The result is ignored: a refused knock is simply followed by another in KnockUntilAcceptEnded.
  connect(s, reinterpret_cast<sockaddr*>(&address), sizeof(address));
  closesocket(s);
}

bool KnockUntilAcceptEnded(unsigned short port, const std::atomic<bool>& ended) {
  for (int i = 0; i < 5000 && !ended; ++i) {
    Knock(port);
    Sleep(1);
  }
  return ended;
}

}  // namespace echo_bench
