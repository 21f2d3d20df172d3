/*
 * Turns the bits of one enumeration into handler calls on the thread object. GetSocket is asked
 * anew for each event, so a socket changed by one handler is what the next receives.
 */
#include "sync/network_events.h"

namespace wirekit {
namespace detail {

void DispatchNetworkEvents(KThreadImpl& thread, const WSANETWORKEVENTS& events) {
  const long set = events.lNetworkEvents;
  if (set & FD_READ) thread.OnRead(thread.GetSocket(), events.iErrorCode[FD_READ_BIT]);
  if (set & FD_WRITE) thread.OnWrite(thread.GetSocket(), events.iErrorCode[FD_WRITE_BIT]);
  if (set & FD_CONNECT) thread.OnConnect(thread.GetSocket(), events.iErrorCode[FD_CONNECT_BIT]);
  if (set & FD_CLOSE) thread.OnClose(thread.GetSocket(), events.iErrorCode[FD_CLOSE_BIT]);
}

}  // namespace detail
}  // namespace wirekit
