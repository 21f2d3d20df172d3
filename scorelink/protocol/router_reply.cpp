/*
 * Turns a router reply into a list of hosts and ports, keeping the announced entries that arrived
 * whole.
 */
#include "protocol/router_reply.h"

#include "protocol/byte_codec.h"

namespace scorelink {
namespace {

// Host text up to its NUL, or all 16 bytes when the field holds none.
std::string HostText(const unsigned char* field) {
  int n = 0;
  while (n < kRouterHostSize && field[n] != 0) ++n;
  return std::string(reinterpret_cast<const char*>(field), n);
}

}  // namespace

bool ParseRouterReply(const unsigned char* packet, int length, RouterList* list) {
  list->entries.clear();
  list->routerValue = 0;
  // The value ends at 23 + 4, so 27 bytes are needed even with no entries.
  if (!packet || length < kRouterValueOffset + 4) return false;
  list->routerValue = GetU32LE(packet + kRouterValueOffset);
  int announced = packet[4];
  for (int i = 0; i < announced; ++i) {
    int offset = kRouterEntryOffset + kRouterEntrySize * i;
    // With N = 2 and 27 bytes, entry 0 ends at 23 and is kept; entry 1 would end at 41, so the
    // loop stops.
    if (offset + kRouterEntrySize > length) break;
    FrontEndEntry entry;
    entry.host = HostText(packet + offset);
    entry.port = GetU16LE(packet + offset + kRouterHostSize);
    list->entries.push_back(entry);
  }
  return true;
}

}  // namespace scorelink
