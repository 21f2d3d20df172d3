// The local score service: router, front-end and web server on 127.0.0.1, served by one thread.
// The protocol lives in wire_format, front_end_session and http_responder; this is only the
// transport under them.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "score_book.h"
#include "service_script.h"

namespace score_service {

// Per listener: -1 leaves it closed, 0 takes any free port.
struct ServicePorts {
  int router = 0;
  int frontEnd = 0;
  int http = 0;
  std::string address = "127.0.0.1";  // a dotted IPv4 address; 0.0.0.0 is every interface
};

class ScoreService {
 public:
  // An empty journal prints each line to standard output.
  // The store opens with the service (see Book().Opened); by default it lives in memory.
  explicit ScoreService(ServiceScript script = ServiceScript(), Journal journal = Journal(),
                        const StoreSettings& store = StoreSettings());
  ~ScoreService();
  ScoreService(const ScoreService&) = delete;
  ScoreService& operator=(const ScoreService&) = delete;

  // Opens the listeners and starts serving; false (nothing left open) when one cannot listen.
  bool Start(const ServicePorts& ports = ServicePorts());
  void Stop();

  // 0 for a listener that is closed.
  uint16_t RouterPort() const { return routerPort_; }
  uint16_t FrontEndPort() const { return frontEndPort_; }
  uint16_t HttpPort() const { return httpPort_; }
  ScoreBook& Book() { return book_; }

 private:
  struct Link;
  struct Listener;
  void Serve();
  void AcceptFrom(Listener& listener);
  void ReadFrom(Link& link);
  void WriteTo(Link& link);
  bool Open(const std::string& address, int wanted, int kind, uint16_t* port);
  void Wake();
  void CloseAll();

  ServiceScript script_;
  Journal journal_;
  ScoreBook book_;
  std::vector<std::unique_ptr<Listener>> listeners_;
  std::vector<std::unique_ptr<Link>> links_;
  uint16_t routerPort_ = 0, frontEndPort_ = 0, httpPort_ = 0;
  int nextSession_ = 1;
  std::atomic<bool> stop_{false};
  // A datagram to itself ends select() when a stored score's acknowledgement is ready.
  uintptr_t wakeSocket_;
  std::vector<FrontEndAddress> frontEnds_;
  std::thread thread_;
  bool winsock_ = false;
};

// A loopback port that refuses connections: bound once, then closed. 0 when none was found.
uint16_t ClosedLoopbackPort();

}  // namespace score_service
