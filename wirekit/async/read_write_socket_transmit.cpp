// File transmissions of the read/write socket: head, file part and tail in one request, and
// picking up after a cut-short one.
#include "async/async_log.h"
#include "async/inline_delivery.h"
#include "async/read_write_steps.h"
#include "async/winsock_steps.h"
#include "wirekit/read_write_socket.h"

using wirekit::detail::BytesOf;
using wirekit::detail::LessOrZero;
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

int KAsyncReadWriteSocketBase::Transmit(void* file, KTransmitBuffers* buffers, DWORD length, DWORD offset) {
  if (transmit_ == nullptr) return Refuse(WSAEOPNOTSUPP);
  return TransmitWith(file, buffers, length, offset, transmit_->Result());
}

int KAsyncReadWriteSocketBase::TransmitWith(void* file, KTransmitBuffers* buffers, DWORD length, DWORD offset,
                                            KAsyncTransmitFileResultImpl* result) {
  if (buffers == nullptr || result == nullptr || result->buffers == nullptr) return Refuse();
  wirekit::detail::ClearRequest(*result);
  result->Offset = offset;
  buffers->LengthToSend(length);
  result->file = static_cast<HANDLE>(file);
  const DWORD file_part = FilePartLength(result->file, length, offset);
  result->total_length = buffers->GetHeadLength() + buffers->GetTailLength() + file_part;
  *result->buffers = *buffers;
  result->buffers->LengthToSend(file_part);
  return TransmitImpl(file, result->buffers, result);
}

int KAsyncReadWriteSocketBase::TransmitImpl(void* file, KTransmitBuffers* buffers, OVERLAPPED* request) {
  if (socket_ == INVALID_SOCKET) return 0;
  if (transmit_file_ == nullptr || buffers == nullptr) return Refuse(WSAEOPNOTSUPP);
  const bool marked = inline_marked_;
  if (transmit_file_(socket_, static_cast<HANDLE>(file), buffers->LengthToSend(), 0, request, buffers->Record(), 0))
    return marked ? CompleteAtOnce(request, BytesOf(*request), false) : 1;
  const int error = WSAGetLastError();
  if (error == WSA_IO_PENDING) return 1;
  // No completion follows a refused request, whatever the sink does with its line.
  LogTransmitFailure(error);
  WSASetLastError(error);
  return 0;
}

void KAsyncReadWriteSocketBase::LogTransmitFailure(int error) {
  wirekit::detail::ErrorLine(session_, "TransmitFile [%s : %d] failed for error: %d!",
                             wirekit::detail::AddressText(address_), wirekit::detail::PortNumber(address_), error);
}

int KAsyncReadWriteSocketBase::ContinueToTransmit(KAsyncTransmitFileResultImpl& result) {
  KTransmitBuffers* rest = result.buffers;
  if (rest == nullptr) return Refuse(WSAEINVAL);
  const DWORD sent = result.bytes;
  if (sent == bytes_to_send_) {
    OnTransmitting(sent);
    return 1;
  }
  DWORD file_sent = 0;
  const bool in_tail = rest->Consume(sent, &file_sent) == KTransmitBuffers::kCutInTail;
  bytes_to_send_ = LessOrZero(bytes_to_send_, sent);
  // Once the cut falls inside the tail, the result carries no file part any more: its offset
  // and total go to 0, and the socket's bytes to send alone say what is left. Before that,
  // both move on by what went out.
  if (in_tail) {
    result.Offset = 0;
    result.total_length = 0;
  } else {
    result.Offset += file_sent;
    result.total_length = LessOrZero(result.total_length, sent);
  }
  // A length of 0 tells TransmitFile to send the whole file: once the file part is through,
  // only the buffers may go.
  void* file = rest->LengthToSend() != 0 ? result.file : nullptr;
  return TransmitImpl(file, rest, &result);
}

DWORD KAsyncReadWriteSocketBase::OnTransmitting(DWORD dwBytesTransferred) {
  if (!wirekit::detail::TraceLine(session_, 1, "%s, BytesTransmited : %d, BytesToSend: %d",
                                  "KAsyncReadWriteSocketBase::OnTransmitting(DWORD dwBytesTransferred)",
                                  dwBytesTransferred, bytes_to_send_))
    return 0;
  bytes_to_send_ = LessOrZero(bytes_to_send_, dwBytesTransferred);
  time_last_transmitting_ = wirekit::detail::Now();
  return 0;
}
