// What the files of the read/write socket share: its clock, a buffer seen as the one-entry
// descriptor it is laid out as, and the interlocked request counters.
#pragma once

#include <ctime>

#include "wirekit/read_write_socket.h"

namespace wirekit {
namespace detail {

// Time stamps are seconds since 1970, as time() gives them.
inline long Now() { return static_cast<long>(std::time(nullptr)); }

inline WSABUF* AsDescriptor(KBufferImpl& buffer) { return reinterpret_cast<WSABUF*>(&buffer); }

// A request counter goes up before the call, also when the request then fails.
inline void CountRequest(DWORD& counter) { InterlockedIncrement(reinterpret_cast<volatile LONG*>(&counter)); }

}  // namespace detail
}  // namespace wirekit
