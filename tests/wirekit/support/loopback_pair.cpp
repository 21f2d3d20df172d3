/*
 * Builds the two ends of a TCP connection on the loopback address and reports failures through
 * return values. ListenOnLoopback supplies the port that ConnectToLoopback takes, and AcceptWithin
 * then picks the connection from the listener's queue. Winsock must already be started, as by a
 * live WinsockScope, and the caller has to close the sockets it is given.
 */
#include "loopback_pair.h"

#include <ws2tcpip.h>

#include <cstring>

namespace wirekit_test {

namespace {

sockaddr_in Loopback(unsigned short port) {
  sockaddr_in address;
  std::memset(&address, 0, sizeof(address));
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  return address;
}

unsigned short BoundPort(SOCKET socket) {
  sockaddr_in address;
  int length = sizeof(address);
  if (getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
  return ntohs(address.sin_port);
}

}  // namespace

WinsockScope::WinsockScope() {
  WSADATA data;
  started_ = WSAStartup(MAKEWORD(2, 2), &data) == 0;
}

WinsockScope::~WinsockScope() {
  // WSACleanup must balance a successful WSAStartup, so a failed start is not undone.
  if (started_) WSACleanup();
}

SOCKET ListenOnLoopback(unsigned short& port) {
  SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (listener == INVALID_SOCKET) return listener;
  // Port 0 asks the system for a free port, which BoundPort reads back after the bind.
  sockaddr_in address = Loopback(0);
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || listen(listener, 4) != 0) {
    closesocket(listener);
    return INVALID_SOCKET;
  }
  port = BoundPort(listener);
  return listener;
}

SOCKET AcceptWithin(SOCKET listener, int milliseconds) {
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(listener, &readable);
  // Split into whole seconds and microseconds: 2500 ms gives 2 and 500000.
  timeval timeout = {milliseconds / 1000, (milliseconds % 1000) * 1000};
  // Winsock ignores the first argument. A time-out gives 0 and an error -1, so accept is reached
  // only when a connection is waiting.
  if (select(0, &readable, nullptr, nullptr, &timeout) != 1) return INVALID_SOCKET;
  return accept(listener, nullptr, nullptr);
}

SOCKET ConnectToLoopback(unsigned short port) {
  SOCKET client = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (client == INVALID_SOCKET) return client;
  sockaddr_in address = Loopback(port);
  if (connect(client, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
    closesocket(client);
    return INVALID_SOCKET;
  }
  return client;
}

unsigned short ClosedLoopbackPort() {
  SOCKET probe = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address = Loopback(0);
  bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof(address));
  // Read before the close, because getsockname needs the open socket.
  const unsigned short port = BoundPort(probe);
  closesocket(probe);
  return port;
}

std::string ReceiveExactly(SOCKET peer, size_t count) {
  std::string bytes(count, '\0');
  size_t got = 0;
  while (got < count) {
    // TCP may deliver fewer bytes than asked for, so the next pass continues at offset got: with 5
    // wanted and 2 received, it asks for 3.
    const int n = recv(peer, &bytes[got], static_cast<int>(count - got), 0);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  bytes.resize(got);
  return bytes;
}

bool IsOpenSocket(SOCKET socket) {
  int type = 0;
  int length = sizeof(type);
  return getsockopt(socket, SOL_SOCKET, SO_TYPE, reinterpret_cast<char*>(&type), &length) == 0;
}

}  // namespace wirekit_test
