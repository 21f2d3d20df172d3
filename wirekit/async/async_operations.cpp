// The operation objects: each holds one result. Their entry points forward to the socket's own
// request step with that result; the sockets issue their requests without them.
#include "wirekit/async_operations.h"

#include "async/winsock_steps.h"
#include "detail/settings.h"
#include "wirekit/accept_socket.h"
#include "wirekit/read_write_socket.h"

using wirekit::detail::Refuse;

KAsyncImplBase::KAsyncImplBase() {}

KAsyncImplBase::~KAsyncImplBase() {}

// ---- Reads and writes -------------------------------------------------------------------------

KAsyncReadImpl::KAsyncReadImpl(KAsyncSessionBase* session) : result_(session) {}

KAsyncReadImpl::~KAsyncReadImpl() {}

int KAsyncReadImpl::ReadImpl(WSABUF* buffers, DWORD count, KAsyncReadWriteSocketBase* socket) {
  if (socket == nullptr) return 0;
  return socket->ReadImpl(buffers, count, &result_);
}

KAsyncWriteImpl::KAsyncWriteImpl(KAsyncSessionBase* session) : result_(session) {}

KAsyncWriteImpl::~KAsyncWriteImpl() {}

int KAsyncWriteImpl::WriteImpl(WSABUF* buffers, DWORD count, KAsyncReadWriteSocketBase* socket) {
  return WriteImpl(buffers, count, socket, nullptr);
}

int KAsyncWriteImpl::WriteImpl(WSABUF* buffers, DWORD count, KAsyncReadWriteSocketBase* socket,
                               KAsyncWriteResultImplEx* result) {
  if (socket == nullptr) return 0;
  return socket->WriteWith(buffers, count, result != nullptr ? result : &result_);
}

// ---- File transmissions -----------------------------------------------------------------------

KAsyncTransmitFileImpl::KAsyncTransmitFileImpl(KAsyncSessionBase* session) : result_(session) {}

KAsyncTransmitFileImpl::~KAsyncTransmitFileImpl() {}

int KAsyncTransmitFileImpl::TransmitFileImpl(void* file, KTransmitBuffers* buffers, DWORD length, DWORD offset,
                                             KAsyncReadWriteSocketBase* socket) {
  if (socket == nullptr) return Refuse();
  return socket->TransmitWith(file, buffers, length, offset, &result_);
}

// ---- Accepts ----------------------------------------------------------------------------------

KAsyncAcceptImpl::KAsyncAcceptImpl(KAsyncSessionBase* session) : result_(session) {}

// The system writes into the result until it reports the request finished, so the memory must
// not go back while the accept is pending. Closing the client handle alone does not end an
// AcceptEx everywhere; cancelling it on the listening handle does.
KAsyncAcceptImpl::~KAsyncAcceptImpl() {
  if (!IsPending()) return;
  AbortClient();
  if (result_.listen_socket != INVALID_SOCKET) {
    CancelIoEx(reinterpret_cast<HANDLE>(result_.listen_socket), &result_);
  }
  // Long enough for the system to finish a cancelled accept, short enough that an acceptor that
  // is shut down with a request the system never finishes does not hang its owner.
  const DWORD bound = wirekit::detail::CurrentSettings().acceptPendingWaitMs;
  const DWORD started = GetTickCount();
  while (IsPending() && GetTickCount() - started < bound) {
    AbortClient();
    Sleep(1);
  }
}

bool KAsyncAcceptImpl::IsPending() const {
  const volatile ULONG_PTR* status = &result_.Internal;
  return *status == STATUS_PENDING;
}

void KAsyncAcceptImpl::AbortClient() {
  if (result_.client_socket == INVALID_SOCKET) return;
  wirekit::detail::AbortiveClose(result_.client_socket);
  result_.client_socket = INVALID_SOCKET;
}

int KAsyncAcceptImpl::AcceptImpl(SOCKET client, KAsyncAcceptSocketBase* acceptor) {
  result_.error = 0;
  return AcceptImpl(client, acceptor, &result_);
}

int KAsyncAcceptImpl::AcceptImpl(SOCKET client, KAsyncAcceptSocketBase* acceptor, KAsyncAcceptResultImpl* result) {
  if (acceptor == nullptr) return Refuse();
  return acceptor->AcceptWith(client, result);
}

int KAsyncAcceptImpl::AcceptImpl(KAsyncAcceptSocketBase* acceptor, KAsyncAcceptResultImplEx* result) {
  if (acceptor == nullptr) return Refuse();
  return acceptor->AcceptWith(result);
}
