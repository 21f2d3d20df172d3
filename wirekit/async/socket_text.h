// The peer address as the layer's log lines print it: inet_ntoa text and host-order port.
#pragma once

#include "wirekit/address_info.h"

namespace wirekit_async {

inline const char* AddressText(const KAddressInfo& address) { return inet_ntoa(address.Record().sin_addr); }

inline int PortNumber(const KAddressInfo& address) { return static_cast<int>(address.Port()); }

}  // namespace wirekit_async
