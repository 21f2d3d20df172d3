// Connection to a router or front-end server: one per session, used first for the router and,
// after a close, for a front-end server.
#pragma once

#include "protocol/packet_channel.h"

namespace scorelink {

class ServiceConnection : public PacketChannel {
 public:
  ServiceConnection() = default;
  ~ServiceConnection() override;

  // Opens a non-blocking socket without send coalescing and connects it to a dotted address or
  // a host name, waiting up to ProcessWaitBounds().connectWaitMs. Clears the error code on
  // success; on failure the socket is closed and its last error tells why.
  virtual bool Connect(const char* host, unsigned short port);
};

}  // namespace scorelink
