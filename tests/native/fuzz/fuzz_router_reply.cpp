// The router-reply parser on any bytes: it reads nothing outside the packet (an exactly sized
// copy), lists only whole entries and no more than announced, and each listed entry, and the
// router value, is what the bytes at its offset say.
#include <cstring>
#include <memory>

#include "fuzz_check.h"
#include "protocol/router_reply.h"

using namespace scorelink;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  const int length = static_cast<int>(size);
  std::unique_ptr<unsigned char[]> packet(new unsigned char[size ? size : 1]);
  if (size) std::memcpy(packet.get(), data, size);

  RouterList list;
  list.entries.push_back({"stale", 1});
  list.routerValue = 99;
  const bool ok = ParseRouterReply(size ? packet.get() : nullptr, length, &list);
  FUZZ_CHECK(ok == (length >= kRouterValueOffset + 4));
  if (!ok) {
    FUZZ_CHECK(list.entries.empty() && list.routerValue == 0);
    return 0;
  }
  const unsigned char* p = packet.get();
  FUZZ_CHECK(list.routerValue ==
             (uint32_t(p[23]) | uint32_t(p[24]) << 8 | uint32_t(p[25]) << 16 | uint32_t(p[26]) << 24));
  const size_t whole = static_cast<size_t>(length - kRouterEntryOffset) / kRouterEntrySize;
  const size_t announced = p[4];
  FUZZ_CHECK(list.entries.size() == (announced < whole ? announced : whole));
  for (size_t i = 0; i < list.entries.size(); ++i) {
    const unsigned char* field = p + kRouterEntryOffset + kRouterEntrySize * i;
    const FrontEndEntry& entry = list.entries[i];
    FUZZ_CHECK(entry.host.size() <= static_cast<size_t>(kRouterHostSize));
    FUZZ_CHECK(entry.host.find('\0') == std::string::npos);
    FUZZ_CHECK(std::memcmp(entry.host.data(), field, entry.host.size()) == 0);
    // The text ends at the field's first NUL, or with the field.
    FUZZ_CHECK(entry.host.size() == kRouterHostSize || field[entry.host.size()] == 0);
    FUZZ_CHECK(entry.port == (field[16] | field[17] << 8));
  }
  return 0;
}
