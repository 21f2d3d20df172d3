// How the service behaves, misbehaviour for tests included. Set before the service starts;
// afterwards only the service's thread touches it.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "wire_format.h"

namespace score_service {

enum class RouterMode {
  kAnswer,  // send the list, then close
  kSilent,  // accept and never answer
};

enum class FrontEndMode {
  kAnswer,          // answer every request
  kSilent,          // read requests, never answer
  kWrongType,       // answer with the type byte of another exchange
  kCloseMidPacket,  // send the first bytes of the reply, then close
};

struct ServiceScript {
  RouterMode routerMode = RouterMode::kAnswer;
  // The router's list in order; port 0 stands for the service's own front-end. Empty, the
  // router lists the live front-ends of the store, least loaded first (this process's own among
  // them while it serves one), unless listLive is false: then N = 0.
  std::vector<FrontEndAddress> frontEnds;
  bool listLive = true;
  uint32_t routerValue = 0x5C0E1D01;
  FrontEndMode frontEndMode = FrontEndMode::kAnswer;
  // Acknowledgement codes to give, in order, per request type, before the account table decides
  // again. A given 1 has the effect of a success (logged in, registered, stored).
  std::map<uint8_t, std::deque<uint8_t>> givenAcks;
  // Per-game configuration files of the web server.
  std::map<int32_t, std::string> pages;
};

// Where the service reports what it receives and stores, one line at a time.
using Journal = std::function<void(const std::string& line)>;

}  // namespace score_service
