// Delivery of one network-event enumeration to a network thread's handlers.
#pragma once

#include "wirekit/thread_impl.h"

namespace wirekit {
namespace detail {

// Read, write, connect, close, each when its bit is set, with GetSocket() and the event's own
// error code. Accept and out-of-band bits are not delivered. Read comes first so that data that
// arrived with the close is handled before the session learns of the close.
void DispatchNetworkEvents(KThreadImpl& thread, const WSANETWORKEVENTS& events);

}  // namespace detail
}  // namespace wirekit
