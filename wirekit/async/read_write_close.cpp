// Ending a connection: the abortive close, the artificial close completion and the disconnect
// that keeps the handle for the next connection.
#include "async/async_log.h"
#include "async/socket_text.h"
#include "wirekit/read_write_socket.h"

int KAsyncReadWriteSocketBase::Close() {
  // The handle is closed even when the sink throws: a Close that reports 1 leaves nothing open.
  try {
    wirekit_async::TraceLine(session_, 1, "%s ...%s:%d", "KAsyncReadWriteSocketBase::Close",
                             wirekit_async::AddressText(address_), wirekit_async::PortNumber(address_));
  } catch (...) {
  }
  if (socket_ == INVALID_SOCKET) return 1;
  ResetCounters();
  // Zero linger makes closesocket reset the connection instead of lingering over unsent data.
  linger reset = {1, 0};
  setsockopt(socket_, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&reset), sizeof(reset));
  shutdown(socket_, SD_BOTH);
  closesocket(socket_);
  socket_ = INVALID_SOCKET;
  return 1;
}

void KAsyncReadWriteSocketBase::ResetCounters() {
  send_buffer_.Resize(0);
  bytes_to_read_ = 0;
  bytes_to_send_ = 0;
  bytes_read_ = 0;
  time_last_reading_ = 0;
  time_last_writing_ = 0;
  time_last_transmitting_ = 0;
  connect_time_ = 0;
  read_operations_ = 0;
  write_operations_ = 0;
  need_to_write_operations_ = 0;
}

int KAsyncReadWriteSocketBase::ForceToClose(void* port) {
  OVERLAPPED* request = nullptr;
  if (read_ != nullptr) {
    request = read_->Result();
  } else if (write_ != nullptr) {
    request = write_->Result();
  }
  return PostQueuedCompletionStatus(static_cast<HANDLE>(port), 0, reinterpret_cast<ULONG_PTR>(Key()), request) ? 1 : 0;
}

int KAsyncReadWriteSocketBase::ReuseSocket() {
  try {
    if (socket_ == INVALID_SOCKET) return 0;
    if (transmit_ == nullptr) {
      WSASetLastError(WSAEOPNOTSUPP);
      return 0;
    }
    return DisconnectWith(transmit_->Result());
  } catch (...) {
    return 1;
  }
}

int KAsyncReadWriteSocketBase::DisconnectWith(KAsyncResultImpl* request) {
  if (transmit_file_ == nullptr) {
    WSASetLastError(WSAEOPNOTSUPP);
    return 0;
  }
  request->Internal = 0;
  request->InternalHigh = 0;
  request->Offset = 0;
  request->OffsetHigh = 0;
  if (transmit_file_(socket_, nullptr, 0, 0, request, nullptr, TF_DISCONNECT | TF_REUSE_SOCKET)) return 1;
  return WSAGetLastError() == WSA_IO_PENDING ? 1 : 0;
}
