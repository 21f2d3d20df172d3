// The reusable connection that an acceptor accepts into: finishing an accepted connection and
// disconnecting it for the next one.
#include "async/async_log.h"
#include "async/winsock_steps.h"
#include "wirekit/accept_socket.h"
#include "wirekit/read_write_socket.h"

using wirekit::detail::Refuse;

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

KAsyncReadWriteSocketBaseEx::KAsyncReadWriteSocketBaseEx() : KAsyncReadWriteSocketBase() {}

// The accept and disconnect results go with their owners after this body, before the base's
// destructor closes the handle.
KAsyncReadWriteSocketBaseEx::~KAsyncReadWriteSocketBaseEx() {}

int KAsyncReadWriteSocketBaseEx::OnBeforeConnect(KAsyncAcceptSocketBase* acceptor, KAsyncSessionBase* session) {
  // The association is the host's code: whatever it throws ends here as a failed step.
  try {
    if (acceptor == nullptr || !PrepareAcceptedHandle(acceptor->GetSocket())) return 0;
    if (((options_ & kOptionTransmit) || (style_ & kStyleAssociateOnly)) && !LoadTransmitFile()) return 0;
    if (session == nullptr || session->AssociateSocket(socket_, Key()) != 0 || GetLastError() == kAlreadyAssociated) {
      MarkForInlineCompletions();
      return 1;
    }
  } catch (...) {
    return 0;
  }
  const DWORD error = GetLastError();
  wirekit::detail::ErrorLine(session_, "CreateIoCompletionPort failed for error: %d!", error);
  return 0;
}

// The accepted handle takes over the listening socket's properties; the send buffer goes to 0
// so that overlapped sends use the caller's buffers directly. The receive buffer goes to 0 only
// when asked for (the header says why).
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
  if ((options_ & kOptionZeroReceiveBuffer) == 0) return true;
  return setsockopt(socket_, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&zero), sizeof(zero)) != SOCKET_ERROR;
}

int KAsyncReadWriteSocketBaseEx::Disconnect(KAsyncAcceptSocketBase* acceptor) {
  if (disconnect_result_ == nullptr) return Refuse(WSAEOPNOTSUPP);
  disconnect_result_->acceptor = acceptor;
  return DisconnectWith(disconnect_result_.get());
}
