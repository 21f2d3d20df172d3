// Reads and writes: the one request step under every Read, Send and AutoPush.
#include "wirekit/read_write_socket.h"

#include "async/async_log.h"
#include "async/socket_text.h"

namespace {

// Works only because a KBufferImpl begins with a length and a pointer laid out as in WSABUF; other
// first members would break the requests that pass a buffer this way.
WSABUF* AsDescriptor(KBufferImpl& buffer) { return reinterpret_cast<WSABUF*>(&buffer); }

// Refusals look like any other failed Winsock call to the caller.
int Refuse() {
  WSASetLastError(WSAEINVAL);
  return 0;
}

// Must run straight after the Winsock call, before anything else changes the last error.
// WSA_IO_PENDING counts as success: the request was accepted and completes later.
bool Issued(int result) { return result != SOCKET_ERROR || WSAGetLastError() == WSA_IO_PENDING; }

// Interlocked, so that requests issued from several threads at once lose no count. Callers count
// before the Winsock call, so a request that then fails is included.
void CountRequest(DWORD& counter) { InterlockedIncrement(reinterpret_cast<volatile LONG*>(&counter)); }

}  // namespace

int KAsyncReadWriteSocketBase::ReadImpl(WSABUF* buffers, OVERLAPPED* request) { return ReadImpl(buffers, 1, request); }

int KAsyncReadWriteSocketBase::ReadImpl(WSABUF* buffers, DWORD count, OVERLAPPED* request) {
  if (socket_ == INVALID_SOCKET) return 0;
  CountRequest(read_operations_);
  DWORD flags = 0;
  DWORD received = 0;
  return Issued(WSARecv(socket_, buffers, count, &received, &flags, request, nullptr)) ? 1 : 0;
}

int KAsyncReadWriteSocketBase::WriteImpl(WSABUF* buffers, DWORD count, OVERLAPPED* request) {
  if (socket_ == INVALID_SOCKET) return 0;
  CountRequest(write_operations_);
  DWORD sent = 0;
  if (Issued(WSASend(socket_, buffers, count, &sent, 0, request, nullptr))) return 1;
  const int error = WSAGetLastError();
  // A sink that throws must not turn a failed write into one the caller waits on.
  try {
    LogWriteFailure(count, error);
  } catch (...) {
  }
  // Logging may have changed the thread's last error, so the value saved right after WSASend is
  // put back for the caller.
  WSASetLastError(error);
  return 0;
}

int KAsyncReadWriteSocketBase::WriteImpl(OVERLAPPED*) { return 0; }

void KAsyncReadWriteSocketBase::LogWriteFailure(DWORD count, int error) {
  wirekit_async::ErrorLine(session_, "%s [%16s : %5d] [BufferCount: %4d, BytesToSend: %4d] failed for error: %d!",
                           "KAsyncReadWriteSocketBase::WriteImpl(WSABUF *pBuffers, DWORD dwBufferCount, "
                           "OVERLAPPED *pResult)",
                           wirekit_async::AddressText(address_), wirekit_async::PortNumber(address_), count,
                           bytes_to_send_, error);
}

int KAsyncReadWriteSocketBase::Read() {
  try {
    wirekit_async::TraceLine(session_, 1, "%s [%16s : %5d]...", "KAsyncReadWriteSocketBase::Read",
                             wirekit_async::AddressText(address_), wirekit_async::PortNumber(address_));
    if (read_ == nullptr) return Refuse();
    // With no bytes expected, the buffer is offered from its start, whatever bytes_read_ says.
    if (bytes_to_read_ == 0) return read_->ReadImpl(AsDescriptor(read_buffer_), 1, this);
    // Offer the rest of the buffer behind the bytes already held, never a span beyond it.
    const DWORD length = static_cast<unsigned int>(read_buffer_);
    if (read_list_ == nullptr || bytes_read_ > length) return Refuse();
    // With a 4096-byte buffer and 1000 bytes held, the read gets 3096 bytes starting at offset
    // 1000.
    read_list_[0].len = length - bytes_read_;
    read_list_[0].buf = static_cast<char*>(read_buffer_) + bytes_read_;
    return read_->ReadImpl(read_list_, 1, this);
  } catch (...) {
    return 0;
  }
}

int KAsyncReadWriteSocketBase::Send() {
  // Nothing to send counts as success, but no request is issued, so no completion follows this 1.
  if (bytes_to_send_ == 0) return 1;
  if (write_ == nullptr) return Refuse();
  return write_->WriteImpl(AsDescriptor(send_buffer_), 1, this);
}

int KAsyncReadWriteSocketBase::SendEx() {
  if (bytes_to_send_ == 0) return 1;
  // The constructor allocates send_list_ with kDescriptorCount entries; a larger count would run
  // past its end.
  if (write_ == nullptr || send_list_ == nullptr || buffers_count_ > kDescriptorCount) return Refuse();
  return write_->WriteImpl(send_list_, buffers_count_, this);
}

int KAsyncReadWriteSocketBase::Send(WSABUF* buffers, DWORD count) {
  if (write_ == nullptr) return Refuse();
  return write_->WriteImpl(buffers, count, this);
}

int KAsyncReadWriteSocketBase::Send(WSABUF* buffers, DWORD count, KAsyncWriteResultImplEx* result) {
  if (write_ == nullptr || result == nullptr) return Refuse();
  return write_->WriteImpl(buffers, count, this, result);
}

// Goes straight to the socket's own WriteImpl, so it needs no write_. A given result ends in
// HandleAutoPush; with null, WSASend runs as a non-overlapped send and no completion comes.
int KAsyncReadWriteSocketBase::AutoPush(WSABUF* buffers, DWORD count, KAutoPushResultImpl* result) {
  try {
    return WriteImpl(buffers, count, result != nullptr ? static_cast<OVERLAPPED*>(result) : nullptr);
  } catch (...) {
    return 0;
  }
}
