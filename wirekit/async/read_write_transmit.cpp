// Sending a file with a head and a tail in one TransmitFile request, and picking up where a
// cut-short request stopped.
#include <cstring>
#include <ctime>

#include "async/async_log.h"
#include "async/socket_text.h"
#include "wirekit/read_write_socket.h"

namespace {

DWORD LessOrZero(DWORD value, DWORD minus) { return minus > value ? 0 : value - minus; }

// Moves the unsent rest of a block to its start; returns the rest's length.
DWORD KeepRest(char* block, DWORD length, DWORD sent) {
  if (sent >= length) return 0;
  std::memmove(block, block + sent, length - sent);
  return length - sent;
}

}  // namespace

int KAsyncReadWriteSocketBase::Transmit(void* file, KTransmitBuffers* buffers, DWORD length, DWORD offset) {
  if (transmit_ == nullptr) {
    WSASetLastError(WSAEOPNOTSUPP);
    return 0;
  }
  return transmit_->TransmitFileImpl(file, buffers, length, offset, this);
}

int KAsyncReadWriteSocketBase::TransmitImpl(void* file, KTransmitBuffers* buffers, OVERLAPPED* request) {
  if (socket_ == INVALID_SOCKET) return 0;
  if (transmit_file_ == nullptr || buffers == nullptr) {
    WSASetLastError(WSAEOPNOTSUPP);
    return 0;
  }
  if (transmit_file_(socket_, static_cast<HANDLE>(file), buffers->LengthToSend(), 0, request, buffers->Record(), 0))
    return 1;
  const int error = WSAGetLastError();
  if (error == WSA_IO_PENDING) return 1;
  // No completion follows a refused request, so a failing sink must not turn it into a success.
  try {
    LogTransmitFailure(error);
  } catch (...) {
  }
  WSASetLastError(error);
  return 0;
}

void KAsyncReadWriteSocketBase::LogTransmitFailure(int error) {
  wirekit_async::ErrorLine(session_, "TransmitFile [%s : %d] failed for error: %d!",
                           wirekit_async::AddressText(address_), wirekit_async::PortNumber(address_), error);
}

int KAsyncReadWriteSocketBase::ContinueToTransmit(KAsyncTransmitFileResultImpl& result) {
  try {
    KTransmitBuffers* rest = result.buffers;
    if (rest == nullptr) {
      WSASetLastError(WSAEINVAL);
      return 0;
    }
    const DWORD sent = result.bytes;
    if (sent == bytes_to_send_) {
      OnTransmitting(sent);
      return 1;
    }
    if (sent < rest->head_length_) {
      rest->head_length_ = KeepRest(rest->head_storage_, rest->head_length_, sent);
    } else if (sent - rest->head_length_ <= rest->length_to_send_) {
      const DWORD file_sent = sent - rest->head_length_;
      result.Offset += file_sent;
      rest->length_to_send_ -= file_sent;
      rest->head_length_ = 0;
    } else {
      const DWORD tail_sent = sent - rest->head_length_ - rest->length_to_send_;
      rest->tail_length_ = KeepRest(static_cast<char*>(rest->tail_), rest->tail_length_, tail_sent);
      rest->head_length_ = 0;
      rest->length_to_send_ = 0;
      result.Offset = 0;
    }
    bytes_to_send_ = LessOrZero(bytes_to_send_, sent);
    result.total_length = LessOrZero(result.total_length, sent);
    // A length of 0 tells TransmitFile to send the whole file: once the file part is through,
    // only the buffers may go.
    void* file = rest->length_to_send_ != 0 ? result.file : nullptr;
    return TransmitImpl(file, rest, &result);
  } catch (...) {
    return 0;
  }
}

DWORD KAsyncReadWriteSocketBase::OnTransmitting(DWORD dwBytesTransferred) {
  try {
    wirekit_async::TraceLine(session_, 1, "%s, BytesTransmited : %d, BytesToSend: %d",
                             "KAsyncReadWriteSocketBase::OnTransmitting(DWORD dwBytesTransferred)", dwBytesTransferred,
                             bytes_to_send_);
    bytes_to_send_ = LessOrZero(bytes_to_send_, dwBytesTransferred);
    time_last_transmitting_ = static_cast<long>(std::time(nullptr));
    return 0;
  } catch (...) {
    return 0;
  }
}
