/*
 * Wraps epoll and non-blocking TCP sockets for single-threaded clients. A caller starts a connect,
 * watches the descriptor for output, asks for the connect's outcome at the first writable event,
 * and from then on moves bytes with Drain and Flush. Both work until the socket would block and
 * keep partial data in the caller's strings. Descriptors stay the caller's to close; the loop owns
 * just its epoll handle.
 */
#include "event_loop.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <vector>

namespace load_test {

double NowMs() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  // 2 s and 500000 ns become 2000.5.
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

void RaiseDescriptorLimit() {
  rlimit limit;
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
  limit.rlim_cur = limit.rlim_max;
  setrlimit(RLIMIT_NOFILE, &limit);
}

int StartConnect(uint16_t port) { return StartConnect("127.0.0.1", port); }

int StartConnect(const std::string& host, uint16_t port) {
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  if (inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1) return -1;
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  int on = 1;
  // Small messages leave at once instead of waiting for earlier data to be acknowledged.
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  // EINPROGRESS is the normal answer of a non-blocking connect, not a failure.
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 && errno != EINPROGRESS) {
    close(fd);
    return -1;
  }
  return fd;
}

int ConnectError(int fd) {
  int error = 0;
  socklen_t length = sizeof error;
  if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return errno;
  return error;
}

EventLoop::EventLoop() : epoll_(epoll_create1(EPOLL_CLOEXEC)) {}

EventLoop::~EventLoop() {
  if (epoll_ >= 0) close(epoll_);
}

// A modification replaces the whole registration, tag included, so Change has to be given the tag
// again. Without EPOLLET the events are level-triggered: they repeat while the condition lasts.
static bool Control(int epoll, int op, int fd, uint64_t tag, bool writable) {
  epoll_event e = {};
  e.events = EPOLLIN | EPOLLRDHUP | (writable ? uint32_t(EPOLLOUT) : 0u);
  e.data.u64 = tag;
  return epoll_ctl(epoll, op, fd, &e) == 0;
}

bool EventLoop::Watch(int fd, uint64_t tag, bool writable) { return Control(epoll_, EPOLL_CTL_ADD, fd, tag, writable); }

bool EventLoop::Change(int fd, uint64_t tag, bool writable) {
  return Control(epoll_, EPOLL_CTL_MOD, fd, tag, writable);
}

int EventLoop::Wait(Event* events, int room, int timeoutMs) {
  std::vector<epoll_event> raw(room);
  int n = epoll_wait(epoll_, raw.data(), room, timeoutMs);
  // A failed wait, such as one interrupted by a signal, looks like a timeout with no events.
  if (n < 0) return 0;
  for (int i = 0; i < n; ++i) {
    events[i].tag = raw[i].data.u64;
    // A peer's half-close counts as readable, so that the next Drain meets the end of the stream.
    events[i].readable = (raw[i].events & (EPOLLIN | EPOLLRDHUP)) != 0;
    events[i].writable = (raw[i].events & EPOLLOUT) != 0;
    events[i].broken = (raw[i].events & (EPOLLERR | EPOLLHUP)) != 0;
  }
  return n;
}

// Bytes that arrived before a close are already in the inbox when this returns false.
bool Drain(int fd, std::string& inbox) {
  char buffer[4096];
  for (;;) {
    ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n > 0) {
      inbox.append(buffer, n);
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    if (n < 0 && errno == EINTR) continue;
    return false;
  }
}

// True does not mean all was sent: if the outbox still holds bytes, the caller waits for output
// readiness and calls again. MSG_NOSIGNAL turns a closed peer into an error return instead of a
// SIGPIPE.
bool Flush(int fd, std::string& outbox) {
  while (!outbox.empty()) {
    ssize_t n = send(fd, outbox.data(), outbox.size(), MSG_NOSIGNAL);
    if (n > 0) {
      outbox.erase(0, n);
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    if (n < 0 && errno == EINTR) continue;
    return false;
  }
  return true;
}

}  // namespace load_test
