#include "protocol/service_connection.h"

#include "api/settings.h"

namespace scorelink {

ServiceConnection::ServiceConnection() : turn_(CreateMutexA(nullptr, FALSE, nullptr)) {}

ServiceConnection::~ServiceConnection() {
  if (turn_) CloseHandle(turn_);
}

bool ServiceConnection::TakeTurn(DWORD ms) {
  if (!turn_) return false;
  // An abandoned mutex (its holder's thread ended) is held by this thread all the same.
  DWORD wait = WaitForSingleObject(turn_, ms);
  return wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED;
}

void ServiceConnection::GiveBackTurn() { ReleaseMutex(turn_); }

bool ServiceConnection::Connect(const char* host, unsigned short port) {
  ready_.store(false);
  targetHost_ = host ? host : "";
  targetPort_ = port;
  u_long nonBlocking = 1;
  const int noDelay = 1;
  socket_.Close();  // a connection still open would otherwise leak its handle
  socket_.SetConnectWaitMs(CurrentSettings().connectWaitMs);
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
