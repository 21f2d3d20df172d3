// The reusable connection: finishing a connection that AcceptEx placed into the handle, and the
// disconnect after which the same object takes the next one.
#include "async/async_log.h"
#include "wirekit/accept_socket.h"
#include "wirekit/read_write_socket.h"

namespace {

// CreateIoCompletionPort's answer for a handle that the port already knows.
const DWORD kAlreadyAssociated = 1242;

}  // namespace

KAsyncReadWriteSocketBaseEx::KAsyncReadWriteSocketBaseEx(KAsyncSessionBase* session)
    : KAsyncReadWriteSocketBase(session),
      accept_result_(new KAsyncAcceptResultImplEx(session)),
      disconnect_result_(new KAsyncDisconnectResultImpl(session)) {
  accept_result_->client = this;
}

KAsyncReadWriteSocketBaseEx::KAsyncReadWriteSocketBaseEx(KAsyncSessionBase* session, DWORD readSize, DWORD sendSize,
                                                         DWORD options)
    : KAsyncReadWriteSocketBase(session, readSize, sendSize, options),
      accept_result_(new KAsyncAcceptResultImplEx(session)),
      disconnect_result_(new KAsyncDisconnectResultImpl(session)) {
  accept_result_->client = this;
}

KAsyncReadWriteSocketBaseEx::KAsyncReadWriteSocketBaseEx()
    : KAsyncReadWriteSocketBase(), accept_result_(nullptr), disconnect_result_(nullptr) {}

KAsyncReadWriteSocketBaseEx::~KAsyncReadWriteSocketBaseEx() {
  delete accept_result_;
  accept_result_ = nullptr;
  delete disconnect_result_;
  disconnect_result_ = nullptr;
}

int KAsyncReadWriteSocketBaseEx::OnBeforeConnect(KAsyncAcceptSocketBase* acceptor, KAsyncSessionBase* session) {
  try {
    if (acceptor == nullptr || !PrepareAcceptedHandle(acceptor->GetSocket())) return 0;
    if (((options_ & kOptionTransmit) || (style_ & kStyleAssociateOnly)) && !LoadTransmitFile()) return 0;
    if (session == nullptr) return 1;
    if (session->AssociateSocket(socket_, Key()) != 0) return 1;
    const DWORD error = GetLastError();
    if (error == kAlreadyAssociated) return 1;
    wirekit_async::ErrorLine(session_, "CreateIoCompletionPort failed for error: %d!", error);
    return 0;
  } catch (...) {
    return 0;
  }
}

// The accepted handle takes over the listening socket's properties; the send and receive
// buffers go to 0 so that overlapped requests use the caller's buffers directly.
bool KAsyncReadWriteSocketBaseEx::PrepareAcceptedHandle(SOCKET listener) {
  DWORD seconds = 0;
  int length = sizeof(seconds);
  if (getsockopt(socket_, SOL_SOCKET, SO_CONNECT_TIME, reinterpret_cast<char*>(&seconds), &length) == SOCKET_ERROR)
    return false;
  if (setsockopt(socket_, SOL_SOCKET, SO_UPDATE_ACCEPT_CONTEXT, reinterpret_cast<const char*>(&listener),
                 sizeof(listener)) == SOCKET_ERROR)
    return false;
  const int zero = 0;
  if (setsockopt(socket_, SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char*>(&zero), sizeof(zero)) == SOCKET_ERROR)
    return false;
  return setsockopt(socket_, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&zero), sizeof(zero)) != SOCKET_ERROR;
}

int KAsyncReadWriteSocketBaseEx::Disconnect(KAsyncAcceptSocketBase* acceptor) {
  try {
    if (disconnect_result_ == nullptr) {
      WSASetLastError(WSAEOPNOTSUPP);
      return 0;
    }
    disconnect_result_->acceptor = acceptor;
    return DisconnectWith(disconnect_result_);
  } catch (...) {
    return 0;
  }
}
