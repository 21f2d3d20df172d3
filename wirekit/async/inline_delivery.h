// Completions that the system finished at once on a handle marked to skip the port (inline
// completions of the read/write socket), delivered on the thread that issued the request.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include "wirekit/async_result.h"

namespace wirekit {
namespace detail {

// What a request that finished at once transferred, as its packet would have said: the request's
// own status block. Wine leaves the call's byte count at 0 for a request that went pending and
// finished before the call returned.
inline DWORD BytesOf(const OVERLAPPED& request) { return static_cast<DWORD>(request.InternalHigh); }

// How many completions of the socket whose key is `key` are running inline on this thread now,
// one inside the handler of the other: the length of its current row.
DWORD InlineRow(const void* key);

// Delivers one completion on this thread as a port's worker would (ok 1, error 0), as one more
// completion of key's row. Nothing of the socket is touched once the handler returns: it may
// have freed the socket.
void DeliverInline(KAsyncResultImpl* result, DWORD bytes, const void* key);

}  // namespace detail
}  // namespace wirekit
