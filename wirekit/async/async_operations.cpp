// The operation objects: each holds one result and hands it, prepared, to the socket call that
// issues the request.
#include "wirekit/async_operations.h"

#include "async/winsock_steps.h"
#include "detail/settings.h"
#include "wirekit/accept_socket.h"
#include "wirekit/read_write_socket.h"

using wirekit::detail::ClearRequest;
using wirekit::detail::Refuse;

namespace {

// TransmitFile reads a length of 0 as "the rest of the file". The request carries that rest as
// a count instead, so that a cut-short completion can tell file bytes from tail bytes and a
// follow-up whose length reached 0 sends no file at all. File positions are 32-bit here.
DWORD FilePartLength(HANDLE file, DWORD length, DWORD offset) {
  if (length != 0 || file == nullptr || file == INVALID_HANDLE_VALUE) return length;
  const DWORD size = GetFileSize(file, nullptr);
  if (size == INVALID_FILE_SIZE || size <= offset) return 0;
  return size - offset;
}

}  // namespace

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
  KAsyncWriteResultImpl* request = result != nullptr ? result : &result_;
  request->poly_packets = count > 1 ? 1 : 0;
  return socket->WriteImpl(buffers, count, request);
}

// ---- File transmissions -----------------------------------------------------------------------

KAsyncTransmitFileImpl::KAsyncTransmitFileImpl(KAsyncSessionBase* session) : result_(session) {}

KAsyncTransmitFileImpl::~KAsyncTransmitFileImpl() {}

int KAsyncTransmitFileImpl::TransmitFileImpl(void* file, KTransmitBuffers* buffers, DWORD length, DWORD offset,
                                             KAsyncReadWriteSocketBase* socket) {
  if (buffers == nullptr || socket == nullptr || result_.buffers == nullptr) return Refuse();
  ClearRequest(result_);
  result_.Offset = offset;
  buffers->LengthToSend(length);
  result_.file = static_cast<HANDLE>(file);
  const DWORD file_part = FilePartLength(result_.file, length, offset);
  result_.total_length = buffers->GetHeadLength() + buffers->GetTailLength() + file_part;
  *result_.buffers = *buffers;
  result_.buffers->LengthToSend(file_part);
  return socket->TransmitImpl(file, result_.buffers, &result_);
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

// A closed acceptor refuses before the result is touched: the completion of the accept that
// Close ended may still be on its way to the handler with that result.
int KAsyncAcceptImpl::AcceptImpl(SOCKET client, KAsyncAcceptSocketBase* acceptor, KAsyncAcceptResultImpl* result) {
  if (acceptor == nullptr || result == nullptr) return Refuse();
  if (acceptor->GetSocket() == INVALID_SOCKET) return Refuse(WSAENOTSOCK);
  ClearRequest(*result);
  result->client_socket = client;
  result->listen_socket = acceptor->GetSocket();
  return acceptor->Accept(client, static_cast<OVERLAPPED*>(result));
}

int KAsyncAcceptImpl::AcceptImpl(KAsyncAcceptSocketBase* acceptor, KAsyncAcceptResultImplEx* result) {
  if (acceptor == nullptr || result == nullptr || result->client == nullptr) return Refuse();
  if (acceptor->GetSocket() == INVALID_SOCKET) return Refuse(WSAENOTSOCK);
  ClearRequest(*result);
  return acceptor->Accept(result->client->GetSocket(), static_cast<OVERLAPPED*>(result));
}
