#include "echo.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "event_loop.h"

namespace load_test {
namespace {

struct Link {
  int fd = -1;
  bool connecting = true, warm = false;
  std::string outbox, inbox;
  double sentMs = 0;
};

bool SendNow(EventLoop& loop, Link& link, uint64_t tag) {
  link.sentMs = NowMs();
  return Flush(link.fd, link.outbox) && loop.Change(link.fd, tag, !link.outbox.empty());
}

}  // namespace

EchoResult MeasureEcho(uint16_t port, int connections, int size, int milliseconds, int deadlineMs) {
  RaiseDescriptorLimit();
  EchoResult result;
  EventLoop loop;
  std::vector<Link> links(connections);
  std::string message(size, 'e');
  for (int i = 0; i < size; ++i) message[i] = static_cast<char>('a' + i % 26);
  bool ok = true;
  for (int i = 0; i < connections && ok; ++i) {
    links[i].fd = StartConnect(port);
    ok = links[i].fd >= 0 && loop.Watch(links[i].fd, i, true);
  }
  const double started = NowMs(), deadline = started + deadlineMs;
  double measureFrom = 0, measureTo = 0;
  int warm = 0;
  std::vector<EventLoop::Event> events(512);
  while (ok) {
    const double now = NowMs();
    if (now >= deadline || (measureTo > 0 && now >= measureTo)) break;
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
          result.roundTripMs.push_back(at - link.sentMs);
        }
        // A connection that made its first round trip waits for the others: while the rest
        // still connect, the server's accepts would compete with its echoes.
        if (!link.warm) {
          link.warm = true;
          if (++warm == connections) {
            measureFrom = at;
            measureTo = at + milliseconds;
            for (Link& l : links) l.outbox = message;
            for (int j = 0; j < connections && ok; ++j) ok = SendNow(loop, links[j], j);
          }
        } else {
          link.outbox = message;
        }
      }
      if (ok && !link.outbox.empty() && (measureFrom > 0 || !link.warm)) ok = SendNow(loop, link, events[k].tag);
    }
  }
  for (Link& link : links)
    if (link.fd >= 0) close(link.fd);
  result.warmMs = measureFrom > 0 ? measureFrom - started : 0;
  result.seconds = measureFrom > 0 ? (std::min(NowMs(), measureTo) - measureFrom) / 1e3 : 0;
  result.ok = ok && measureTo > 0 && NowMs() >= measureTo;
  return result;
}

}  // namespace load_test
