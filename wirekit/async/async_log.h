// The layer's trace and error lines go to the sinks of the application that the session returns,
// asked anew for every line. A socket without a session, an application or a sink logs nothing.
// The lines go through the sinks' variadic Trace and Error, the operations a sink may override.
//
// A sink (and the session's GetApplication) is the host's code and may throw. This is the one
// place that stops it: a line whose sink threw reports false, and the request step that wrote it
// decides what that means for its own result (most give up before they touch anything; a close
// goes on).
#pragma once

#include "wirekit/address_info.h"
#include "wirekit/log.h"

class KAsyncSessionBase;

namespace wirekit {
namespace detail {

KLogBase* TraceSinkOf(KAsyncSessionBase* session);
KLogBase* ErrorSinkOf(KAsyncSessionBase* session);

template <typename Write>
bool Guarded(Write write) {
  try {
    write();
    return true;
  } catch (...) {
    return false;
  }
}

// True when the line was written or there is no sink to write it to.
template <typename... Values>
bool TraceLine(KAsyncSessionBase* session, int level, const char* format, Values... values) {
  return Guarded([&] {
    if (KLogBase* sink = TraceSinkOf(session)) sink->Trace(level, format, values...);
  });
}

template <typename... Values>
bool ErrorLine(KAsyncSessionBase* session, const char* format, Values... values) {
  return Guarded([&] {
    if (KLogBase* sink = ErrorSinkOf(session)) sink->Error(format, values...);
  });
}

// The peer address as the layer's lines print it: inet_ntoa text and host-order port.
inline const char* AddressText(const KAddressInfo& address) { return inet_ntoa(address.Record().sin_addr); }

inline int PortNumber(const KAddressInfo& address) { return static_cast<int>(address.Port()); }

}  // namespace detail
}  // namespace wirekit
