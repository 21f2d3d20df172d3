/*
 * Converts between host text with a port and an IPv4 sockaddr_in, swapping the port to and from
 * network byte order.
 */
#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstring>

#include "net/client_socket.h"

namespace scorelink {

bool MakeAddress(const char* host, unsigned short port, sockaddr_in* address) {
  std::memset(address, 0, sizeof *address);
  address->sin_family = AF_INET;
  address->sin_port = htons(port);
  if (!host) return true;
  unsigned long dotted = inet_addr(host);
  if (dotted != INADDR_NONE || std::strcmp(host, "255.255.255.255") == 0) {
    address->sin_addr.s_addr = dotted;
    return true;
  }
  hostent* entry = gethostbyname(host);
  if (!entry || entry->h_addrtype != AF_INET || !entry->h_addr_list[0]) return false;
  std::memcpy(&address->sin_addr, entry->h_addr_list[0], sizeof address->sin_addr);
  return true;
}

bool FormatAddress(const sockaddr_in& address, char* text, size_t size, unsigned short* port) {
  const char* dotted = inet_ntoa(address.sin_addr);
  if (!dotted) return false;
  size_t length = std::strlen(dotted);
  if (length >= size) return false;
  std::memcpy(text, dotted, length + 1);
  *port = ntohs(address.sin_port);
  return true;
}

}  // namespace scorelink
