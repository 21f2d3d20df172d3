/*
 * Drives many non-blocking connections from one thread through epoll and times how fast an echo
 * server returns a fixed message. A link's index in the vector is its epoll tag, so an event leads
 * straight back to its state. Each link connects, sends once, collects the whole echo and then
 * idles; the last one to get there opens the timed window and sends on all of them. From then on
 * each whole echo sets off the next send, until the window or the deadline ends the loop.
 */
#include "echo.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "event_loop.h"

namespace load_test {
namespace {

struct Link {
  int fd = -1;
  bool connecting = true, warm = false;
  std::string outbox, inbox;
  double sentMs = 0;
  long roundTrips = 0;  // in the window
};

// What a process has used so far: its read calls (from /proc/PID/io) and its CPU seconds.
struct Usage {
  // Stays -1 when the count cannot be read; a difference is reported only if both snapshots have
  // one.
  long reads = -1;
  double cpuSeconds = 0;
};

Usage UsageOf(int pid) {
  Usage usage;
  if (pid <= 0) return usage;
  std::ifstream io("/proc/" + std::to_string(pid) + "/io");
  std::string key;
  long value = 0;
  while (io >> key >> value)
    if (key == "syscr:") usage.reads = value;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  // The fields after the command's closing parenthesis; utime and stime are the 12th and 13th.
  const size_t close = line.rfind(')');
  if (close != std::string::npos) {
    // Skips the parenthesis and the space, so field 1 is the process state.
    std::istringstream rest(line.substr(close + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 1; i <= 13 && rest >> field; ++i) {
      if (i == 12) utime = std::atol(field.c_str());
      if (i == 13) stime = std::atol(field.c_str());
    }
    // Clock ticks to seconds: 150 + 50 ticks at 100 a second give 2.0.
    usage.cpuSeconds = static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
  }
  return usage;
}

// Asks for output readiness only while bytes are left over: an idle socket is nearly always
// writable, and the level-triggered loop would keep waking for it.
bool SendNow(EventLoop& loop, Link& link, uint64_t tag) {
  link.sentMs = NowMs();
  return Flush(link.fd, link.outbox) && loop.Change(link.fd, tag, !link.outbox.empty());
}

}  // namespace

EchoResult MeasureEcho(uint16_t port, int connections, int size, int milliseconds, int deadlineMs, int watchPid) {
  RaiseDescriptorLimit();
  EchoResult result;
  EventLoop loop;
  std::vector<Link> links(connections);
  std::string message(size, 'e');
  // The alphabet repeats every 26 bytes, so an echo with shifted or mixed-up bytes fails the
  // comparison.
  for (int i = 0; i < size; ++i) message[i] = static_cast<char>('a' + i % 26);
  bool ok = true;
  for (int i = 0; i < connections && ok; ++i) {
    links[i].fd = StartConnect(port);
    ok = links[i].fd >= 0 && loop.Watch(links[i].fd, i, true);
  }
  const double started = NowMs(), deadline = started + deadlineMs;
  double measureFrom = 0, measureTo = 0;
  Usage usageFrom;
  bool usageTaken = false;
  int warm = 0;
  std::vector<EventLoop::Event> events(512);
  while (ok) {
    const double now = NowMs();
    // Must come before the break below, which leaves the loop in this same pass once the window is
    // over.
    if (measureTo > 0 && now >= measureTo && !usageTaken) {
      const Usage usageTo = UsageOf(watchPid);
      usageTaken = true;
      if (usageTo.reads >= 0 && usageFrom.reads >= 0) result.serverReads = usageTo.reads - usageFrom.reads;
      // CPU seconds over wall time: 1.5 s used in a 3000 ms window is 0.5 cores.
      if (watchPid > 0) result.serverCpu = (usageTo.cpuSeconds - usageFrom.cpuSeconds) * 1e3 / (now - measureFrom);
    }
    if (now >= deadline || (measureTo > 0 && now >= measureTo)) break;
    // The 100 ms cap lets the window's end and the deadline be noticed even when no socket stirs.
    const int n = loop.Wait(events.data(), static_cast<int>(events.size()), 100);
    for (int k = 0; k < n && ok; ++k) {
      Link& link = links[events[k].tag];
      if (link.connecting) {
        if (!events[k].writable && !events[k].broken) continue;
        if (ConnectError(link.fd) != 0) {
          ok = false;
          result.fault = std::string("connect: ") + strerror(ConnectError(link.fd));
        }
        link.connecting = false;
        link.outbox = message;
      } else if (!Drain(link.fd, link.inbox)) {
        ok = false;
        result.fault = "connection closed";
      }
      if (ok && link.inbox.size() >= message.size()) {
        if (link.inbox.compare(0, message.size(), message) != 0) {
          ok = false;
          result.fault = "the echo came back changed";
        }
        link.inbox.erase(0, message.size());
        const double at = NowMs();
        if (measureFrom > 0 && at < measureTo) {
          ++result.roundTrips;
          ++link.roundTrips;
          result.roundTripMs.push_back(at - link.sentMs);
        }
        // A connection that made its first round trip waits for the others: while the rest
        // still connect, the server's accepts would compete with its echoes.
        if (!link.warm) {
          link.warm = true;
          if (++warm == connections) {
            // The snapshot is taken before the clock starts, and the warm-up echoes are not
            // counted because measureFrom was still 0 when they arrived.
            usageFrom = UsageOf(watchPid);
            measureFrom = NowMs();
            measureTo = measureFrom + milliseconds;
            for (Link& l : links) l.outbox = message;
            for (int j = 0; j < connections && ok; ++j) ok = SendNow(loop, links[j], j);
          }
        } else {
          link.outbox = message;
        }
      }
      // Sends a link's first message, its next one, or the rest of one the socket took only in
      // part.
      if (ok && !link.outbox.empty() && (measureFrom > 0 || !link.warm)) ok = SendNow(loop, link, events[k].tag);
    }
  }
  result.fewest = links.empty() ? 0 : links[0].roundTrips;
  for (Link& link : links) {
    result.fewest = std::min(result.fewest, link.roundTrips);
    if (link.roundTrips == 0) ++result.starved;
    if (link.fd >= 0) close(link.fd);
  }
  result.warmMs = measureFrom > 0 ? measureFrom - started : 0;
  result.seconds = measureFrom > 0 ? (std::min(NowMs(), measureTo) - measureFrom) / 1e3 : 0;
  // A run cut off by the deadline is not ok but leaves the fault text empty.
  result.ok = ok && measureTo > 0 && NowMs() >= measureTo;
  return result;
}

}  // namespace load_test
