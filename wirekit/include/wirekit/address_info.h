// wirekit/address_info.h - an IPv4 endpoint that is, byte for byte, a sockaddr_in.
//
// Because the object's memory is the platform's address record, a KAddressInfo goes unchanged
// to bind, connect and the name queries (SockAddr(), record length KAddressInfo::kLength).
// A value type: copying copies the sixteen bytes. Not thread-aware.
#pragma once

#include <string>

#include "wirekit/config.h"

class WIREKIT_API KAddressInfo {
 public:
  enum { kLength = sizeof(sockaddr_in) };

  // Family AF_INET, port and address 0.
  KAddressInfo();
  // Address and port in host byte order.
  KAddressInfo(long address, unsigned int port);
  // As the default constructor followed by Set(host, port).
  KAddressInfo(const char* host, unsigned int port);
  KAddressInfo(const KAddressInfo& other) = default;

  // Host text is dotted-decimal or a host name; null means any address. When the text does not
  // resolve, the last Winsock error becomes WSAEINVAL and the object keeps its old value.
  void Set(const char* host, unsigned int port);
  // Set, telling whether the host text resolved (false: nothing changed, error WSAEINVAL).
  bool TrySet(const char* host, unsigned int port);

  unsigned int Port() const;
  // The port (not the address), as Port().
  operator unsigned int() const;
  // Dotted-decimal text in the socket library's per-thread storage: valid until the next such
  // conversion on the same thread.
  operator const char*() const;
  operator std::string() const;

  KAddressInfo& operator=(const sockaddr_in& address);
  KAddressInfo& operator=(const KAddressInfo& other);
  // Text never converts implicitly (Set does, and reports a lookup failure): these change nothing.
  KAddressInfo& operator=(const char* text);
  KAddressInfo& operator=(const std::string& text);

  bool operator==(unsigned int port) const;
  // True when the dotted text begins with the given text, ignoring case: "10.0.0.1" matches
  // 10.0.0.12 too, and "" matches every address. A null text matches nothing.
  bool operator==(const char* prefix) const;

  sockaddr* SockAddr() { return reinterpret_cast<sockaddr*>(&address_); }
  const sockaddr* SockAddr() const { return reinterpret_cast<const sockaddr*>(&address_); }
  const sockaddr_in& Record() const { return address_; }

 private:
  sockaddr_in address_;
};

static_assert(sizeof(KAddressInfo) == 16, "KAddressInfo must be exactly a sockaddr_in");
