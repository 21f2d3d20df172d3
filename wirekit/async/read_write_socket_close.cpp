// Ending a connection of the read/write socket: the abortive close, the artificial close
// completion, and the disconnect that keeps the handle reusable.
#include "async/async_log.h"
#include "async/winsock_steps.h"
#include "wirekit/read_write_socket.h"

using wirekit::detail::Refuse;

int KAsyncReadWriteSocketBase::Close() {
  // The handle is closed whatever the sink does: a Close that reports 1 leaves nothing open.
  wirekit::detail::TraceLine(session_, 1, "%s ...%s:%d", "KAsyncReadWriteSocketBase::Close",
                             wirekit::detail::AddressText(address_), wirekit::detail::PortNumber(address_));
  // A repeated Close, such as the destructor's after an explicit one, stops here and leaves the
  // counters alone.
  if (socket_ == INVALID_SOCKET) return 1;
  ResetCounters();
  wirekit::detail::SetAbortiveLinger(socket_);
  shutdown(socket_, SD_BOTH);
  closesocket(socket_);
  socket_ = INVALID_SOCKET;
  // The mark belongs to the handle just closed; a new handle has to earn its own in
  // MarkForInlineCompletions.
  inline_marked_ = false;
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

// Closes nothing itself: it queues a 0-byte packet under the socket's key, carrying the read's
// request, else the write's, else null.
int KAsyncReadWriteSocketBase::ForceToClose(void* port) {
  OVERLAPPED* request = nullptr;
  if (read_ != nullptr) {
    request = read_->Result();
  } else if (write_ != nullptr) {
    request = write_->Result();
  }
  return PostQueuedCompletionStatus(static_cast<HANDLE>(port), 0, reinterpret_cast<ULONG_PTR>(Key()), request) ? 1 : 0;
}

// Borrows the file transmission's result as the request, so it needs a socket built with
// kOptionTransmit.
int KAsyncReadWriteSocketBase::ReuseSocket() {
  if (socket_ == INVALID_SOCKET) return 0;
  if (transmit_ == nullptr) return Refuse(WSAEOPNOTSUPP);
  return DisconnectWith(transmit_->Result());
}

// TransmitFile with no file and these two flags sends no data: it disconnects and leaves the
// handle fit for another connection.
int KAsyncReadWriteSocketBase::DisconnectWith(KAsyncResultImpl* request) {
  if (transmit_file_ == nullptr) return Refuse(WSAEOPNOTSUPP);
  wirekit::detail::ClearRequest(*request);
  // Read before the call, because once the request is issued its completion may run on another
  // thread and close the socket.
  const bool marked = inline_marked_;
  if (transmit_file_(socket_, nullptr, 0, 0, request, nullptr, TF_DISCONNECT | TF_REUSE_SOCKET))
    return marked ? CompleteAtOnce(request, 0, false) : 1;
  return WSAGetLastError() == WSA_IO_PENDING ? 1 : 0;
}
