// The router's list of front-end servers. Portable: no Windows headers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace scorelink {

struct FrontEndEntry {
  std::string host;  // dotted address or host name
  uint16_t port = 0;
};

struct RouterList {
  std::vector<FrontEndEntry> entries;  // in the router's order
  uint32_t routerValue = 0;            // copied unchanged into every login and registration
};

constexpr int kRouterEntryOffset = 5;
constexpr int kRouterEntrySize = 18;
constexpr int kRouterHostSize = 16;
constexpr int kRouterValueOffset = 23;

// Reads a router reply (length prefix included). Lists only the entries (of the N announced)
// that lie wholly inside the packet; a host field without a NUL counts as 16 bytes of text.
// False, with an empty list, when the packet does not reach the router value at offset 23.
bool ParseRouterReply(const unsigned char* packet, int length, RouterList* list);

}  // namespace scorelink
