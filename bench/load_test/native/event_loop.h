// The few epoll and socket steps that the players and the echo share.
#pragma once

#include <cstdint>
#include <string>

namespace load_test {

// Monotonic milliseconds.
double NowMs();

// One descriptor per connection and thousands of connections: lift the soft limit to the hard one.
void RaiseDescriptorLimit();

// A non-blocking TCP connection to 127.0.0.1:port under way (TCP_NODELAY set); -1 on failure.
int StartConnect(uint16_t port);
// The same to a dotted IPv4 address (a test host's, or what its router lists); -1 for anything
// else: nothing is looked up by name.
int StartConnect(const std::string& host, uint16_t port);
// After the first writable event: 0 when connected, the socket error otherwise.
int ConnectError(int fd);

class EventLoop {
 public:
  EventLoop();
  ~EventLoop();
  EventLoop(const EventLoop&) = delete;
  EventLoop& operator=(const EventLoop&) = delete;

  // `tag` comes back with each event; `writable` asks for output readiness too.
  bool Watch(int fd, uint64_t tag, bool writable);
  bool Change(int fd, uint64_t tag, bool writable);

  struct Event {
    uint64_t tag;
    bool readable, writable, broken;
  };
  // Waits at most `timeoutMs` and returns how many events it put into `events` (up to `room`).
  int Wait(Event* events, int room, int timeoutMs);

 private:
  int epoll_;
};

// Everything the socket holds now, appended to `inbox`. False when the peer closed or broke.
bool Drain(int fd, std::string& inbox);
// Sends what it can of `outbox` and removes it. False on a socket error.
bool Flush(int fd, std::string& outbox);

}  // namespace load_test
