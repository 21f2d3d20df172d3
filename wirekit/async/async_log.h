// The layer's trace and error lines go to the sinks of the application that the session returns,
// asked anew for every line. A socket without a session, an application or a sink logs nothing.
// The lines go through the sinks' variadic Trace and Error, the operations a sink may override.
#pragma once

#include "wirekit/address_info.h"
#include "wirekit/log.h"

class KAsyncSessionBase;

namespace wirekit {
namespace detail {

KLogBase* TraceSinkOf(KAsyncSessionBase* session);
KLogBase* ErrorSinkOf(KAsyncSessionBase* session);

template <typename... Values>
void TraceLine(KAsyncSessionBase* session, int level, const char* format, Values... values) {
  if (KLogBase* sink = TraceSinkOf(session)) sink->Trace(level, format, values...);
}

template <typename... Values>
void ErrorLine(KAsyncSessionBase* session, const char* format, Values... values) {
  if (KLogBase* sink = ErrorSinkOf(session)) sink->Error(format, values...);
}

// The peer address as the layer's lines print it: inet_ntoa text and host-order port.
inline const char* AddressText(const KAddressInfo& address) { return inet_ntoa(address.Record().sin_addr); }

inline int PortNumber(const KAddressInfo& address) { return static_cast<int>(address.Port()); }

}  // namespace detail
}  // namespace wirekit
