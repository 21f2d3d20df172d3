/*
 * Turns a host and port into the IPv4 socket address that Winsock calls take, and turns it back
 * into text or a port number. Text passes through ResolveHost, which tries dotted-decimal before a
 * name lookup. The fields are held in network byte order, so conversion happens on the way in and
 * in Port() on the way out.
 */
#include "wirekit/address_info.h"

#include <cstring>

namespace {

// A text that is not dotted-decimal is looked up as a name. 255.255.255.255 parses to
// INADDR_NONE as well and therefore also goes to the lookup, as the platform's parser dictates.
bool ResolveHost(const char* host, unsigned long& address) {
  if (!host) {
    address = htonl(INADDR_ANY);
    return true;
  }
  address = inet_addr(host);
  if (address != INADDR_NONE) return true;
  const hostent* entry = gethostbyname(host);
  if (!entry || entry->h_addrtype != AF_INET || !entry->h_addr_list || !entry->h_addr_list[0]) {
    return false;
  }
  // Only the first address of the entry is used; it is already in network byte order, as
  // inet_addr's result is.
  std::memcpy(&address, entry->h_addr_list[0], sizeof(address));
  return true;
}

}  // namespace

KAddressInfo::KAddressInfo() {
  std::memset(&address_, 0, sizeof(address_));
  address_.sin_family = AF_INET;
}

// Takes the address in host byte order: 0x7F000001 with port 80 is stored as bytes 7F 00 00 01 and
// 00 50.
KAddressInfo::KAddressInfo(long address, unsigned int port) : KAddressInfo() {
  address_.sin_addr.s_addr = htonl(static_cast<u_long>(address));
  address_.sin_port = htons(static_cast<u_short>(port));
}

KAddressInfo::KAddressInfo(const char* host, unsigned int port) : KAddressInfo() { Set(host, port); }

void KAddressInfo::Set(const char* host, unsigned int port) { TrySet(host, port); }

bool KAddressInfo::TrySet(const char* host, unsigned int port) {
  unsigned long address = 0;
  if (!ResolveHost(host, address)) {
    // Replaces the lookup's own error code. The object still holds its former address and port
    // here, because the fields are written only after the host has resolved.
    WSASetLastError(WSAEINVAL);
    return false;
  }
  address_.sin_addr.s_addr = address;
  address_.sin_port = htons(static_cast<u_short>(port));
  address_.sin_family = AF_INET;
  return true;
}

unsigned int KAddressInfo::Port() const { return ntohs(address_.sin_port); }

KAddressInfo::operator unsigned int() const { return Port(); }

// The text lies in storage that Winsock reuses on this thread, so copy it before the next Winsock
// call; the std::string conversion does so.
KAddressInfo::operator const char*() const { return inet_ntoa(address_.sin_addr); }

KAddressInfo::operator std::string() const {
  const char* text = inet_ntoa(address_.sin_addr);
  return text ? std::string(text) : std::string();
}

KAddressInfo& KAddressInfo::operator=(const sockaddr_in& address) {
  std::memcpy(&address_, &address, sizeof(address_));
  return *this;
}

KAddressInfo& KAddressInfo::operator=(const KAddressInfo& other) {
  std::memcpy(&address_, &other.address_, sizeof(address_));
  return *this;
}

KAddressInfo& KAddressInfo::operator=(const char*) { return *this; }

KAddressInfo& KAddressInfo::operator=(const std::string&) { return *this; }

bool KAddressInfo::operator==(unsigned int port) const { return port == Port(); }

bool KAddressInfo::operator==(const char* prefix) const {
  if (!prefix) return false;
  const char* text = inet_ntoa(address_.sin_addr);
  if (!text) return false;
  return _strnicmp(text, prefix, std::strlen(prefix)) == 0;
}
