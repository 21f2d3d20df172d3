// What the service serves besides its store: the router's list and value, and the web server's
// per-game configuration files. Set before the service starts; afterwards only read.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "protocol/router_reply.h"

namespace score_service {

struct ServiceConfig {
  // The router's list in order; port 0 stands for the service's own front-end. Empty, the
  // router lists the live front-ends of the store, least loaded first (this process's own among
  // them while it serves one), unless listLive is false: then N = 0.
  std::vector<scorelink::FrontEndEntry> frontEnds;
  bool listLive = true;
  uint32_t routerValue = 0x5C0E1D01;
  // Per-game configuration files of the web server.
  std::map<int32_t, std::string> pages;
};

// Where the service reports what it receives and stores, one line at a time.
using Journal = std::function<void(const std::string& line)>;

}  // namespace score_service
