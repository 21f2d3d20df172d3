// The read/write socket's reads and writes: Read, the sends, AutoPush, and the one request step
// under each. The socket issues every request itself, carried by its operation's result or by
// the caller's.
#include "async/async_log.h"
#include "async/idle_read.h"
#include "async/inline_delivery.h"
#include "async/read_write_steps.h"
#include "async/winsock_steps.h"
#include "wirekit/read_write_socket.h"

using wirekit::detail::AddressText;
using wirekit::detail::AsDescriptor;
using wirekit::detail::BytesOf;
using wirekit::detail::CountRequest;
using wirekit::detail::Issued;
using wirekit::detail::PortNumber;
using wirekit::detail::Refuse;

int KAsyncReadWriteSocketBase::ReadImpl(WSABUF* buffers, OVERLAPPED* request) { return ReadImpl(buffers, 1, request); }

int KAsyncReadWriteSocketBase::ReadImpl(WSABUF* buffers, DWORD count, OVERLAPPED* request) {
  if (socket_ == INVALID_SOCKET) return 0;
  CountRequest(read_operations_);
  DWORD flags = 0;
  DWORD received = 0;
  // Read before the call: once a packet is queued for the request, the socket may be gone.
  const bool marked = inline_marked_ && request != nullptr;
  const int result = WSARecv(socket_, buffers, count, &received, &flags, request, nullptr);
  if (marked && result == 0) return CompleteAtOnce(request, BytesOf(*request), true);
  return Issued(result) ? 1 : 0;
}

int KAsyncReadWriteSocketBase::WriteImpl(WSABUF* buffers, DWORD count, OVERLAPPED* request) {
  if (socket_ == INVALID_SOCKET) return 0;
  CountRequest(write_operations_);
  DWORD sent = 0;
  const bool marked = inline_marked_ && request != nullptr;
  const int result = WSASend(socket_, buffers, count, &sent, 0, request, nullptr);
  if (marked && result == 0) return CompleteAtOnce(request, BytesOf(*request), true);
  if (Issued(result)) return 1;
  // No completion follows a refused write, whatever the sink does with its line.
  const int error = WSAGetLastError();
  LogWriteFailure(count, error);
  WSASetLastError(error);
  return 0;
}

int KAsyncReadWriteSocketBase::WriteImpl(OVERLAPPED*) { return 0; }

int KAsyncReadWriteSocketBase::WriteWith(WSABUF* buffers, DWORD count, KAsyncWriteResultImpl* result) {
  result->poly_packets = count > 1 ? 1 : 0;
  return WriteImpl(buffers, count, result);
}

void KAsyncReadWriteSocketBase::LogWriteFailure(DWORD count, int error) {
  wirekit::detail::ErrorLine(session_, "%s [%16s : %5d] [BufferCount: %4d, BytesToSend: %4d] failed for error: %d!",
                             "KAsyncReadWriteSocketBase::WriteImpl(WSABUF *pBuffers, DWORD dwBufferCount, "
                             "OVERLAPPED *pResult)",
                             AddressText(address_), PortNumber(address_), count, bytes_to_send_, error);
}

int KAsyncReadWriteSocketBase::Read() {
  // A sink that throws ends the call before anything is issued.
  if (!wirekit::detail::TraceLine(session_, 1, "%s [%16s : %5d]...", "KAsyncReadWriteSocketBase::Read",
                                  AddressText(address_), PortNumber(address_)))
    return 0;
  if (read_ == nullptr) return Refuse();
  IdleRead* shape = static_cast<IdleRead*>(idle_read_.get());
  if (bytes_to_read_ == 0 && shape == nullptr) return ReadImpl(AsDescriptor(read_buffer_), 1, read_->Result());
  // The whole buffer when no byte count is expected, else the rest behind the bytes already
  // held, never a span beyond it; the shape of the read may cut it.
  const DWORD length = static_cast<unsigned int>(read_buffer_);
  const DWORD start = bytes_to_read_ == 0 ? 0 : bytes_read_;
  if (read_list_ == nullptr || start > length) return Refuse();
  WSABUF span = {length - start, static_cast<char*>(read_buffer_) + start};
  if (shape != nullptr) span = shape->Shape(span, read_->Result()->bytes);
  read_list_[0] = span;
  if (shape != nullptr && shape->IdleLongEnough()) return ReadWhenReadable(read_list_[0]);
  return ReadImpl(read_list_.get(), 1, read_->Result());
}

int KAsyncReadWriteSocketBase::Send() {
  if (bytes_to_send_ == 0) return 1;
  if (write_ == nullptr) return Refuse();
  return WriteWith(AsDescriptor(send_buffer_), 1, write_->Result());
}

int KAsyncReadWriteSocketBase::SendEx() {
  if (bytes_to_send_ == 0) return 1;
  if (write_ == nullptr || send_list_ == nullptr || buffers_count_ > kDescriptorCount) return Refuse();
  return WriteWith(send_list_.get(), buffers_count_, write_->Result());
}

int KAsyncReadWriteSocketBase::Send(WSABUF* buffers, DWORD count) {
  if (write_ == nullptr) return Refuse();
  return WriteWith(buffers, count, write_->Result());
}

int KAsyncReadWriteSocketBase::Send(WSABUF* buffers, DWORD count, KAsyncWriteResultImplEx* result) {
  if (write_ == nullptr || result == nullptr) return Refuse();
  return WriteWith(buffers, count, result);
}

int KAsyncReadWriteSocketBase::AutoPush(WSABUF* buffers, DWORD count, KAutoPushResultImpl* result) {
  return WriteImpl(buffers, count, result != nullptr ? static_cast<OVERLAPPED*>(result) : nullptr);
}
