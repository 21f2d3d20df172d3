#include "protocol/service_connection.h"

#include "protocol/wait_bounds.h"

namespace scorelink {

WaitBounds& ProcessWaitBounds() {
  static WaitBounds bounds;
  return bounds;
}

ServiceConnection::~ServiceConnection() = default;

bool ServiceConnection::Connect(const char* host, unsigned short port) {
  u_long nonBlocking = 1;
  const int noDelay = 1;
  socket_.Close();  // a connection still open would otherwise leak its handle
  socket_.SetConnectWaitMs(ProcessWaitBounds().connectWaitMs);
  bool connected =
      socket_.Create(SOCK_STREAM, 0, AF_INET) && socket_.IOCtl(FIONBIO, &nonBlocking) &&
      socket_.ConnectWait(host ? host : "", port) &&
      socket_.SetSockOpt(IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&noDelay), sizeof noDelay);
  if (!connected) {
    socket_.Close();
    return false;
  }
  errorCode_ = 0;
  return true;
}

}  // namespace scorelink
