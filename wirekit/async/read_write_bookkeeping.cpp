// What the session's handlers run for a completed read or write: counts, clocks and the bytes
// still to send.
#include <cstring>
#include <ctime>

#include "async/async_log.h"
#include "async/socket_text.h"
#include "wirekit/read_write_socket.h"

namespace {

long Now() { return static_cast<long>(std::time(nullptr)); }

DWORD LessOrZero(DWORD value, DWORD minus) { return minus > value ? 0 : value - minus; }

}  // namespace

DWORD KAsyncReadWriteSocketBase::OnReading(DWORD transferred) {
  try {
    wirekit_async::TraceLine(session_, 1, "%s, BytesToRead: %d, BytesRead: %d, Read: %d, AddressInfo: %s:%d",
                             "KAsyncReadWriteSocketBase::OnReading", bytes_to_read_, bytes_read_, transferred,
                             wirekit_async::AddressText(address_), wirekit_async::PortNumber(address_));
    const DWORD previous = bytes_read_;
    bytes_read_ += transferred;
    // A peer that sends more than was expected leaves no expectation, not a huge one.
    if (bytes_to_read_ != 0) bytes_to_read_ = LessOrZero(bytes_to_read_, transferred);
    time_last_reading_ = Now();
    return previous;
  } catch (...) {
    return 0;
  }
}

DWORD KAsyncReadWriteSocketBase::OnWriting(DWORD written) {
  try {
    wirekit_async::TraceLine(session_, 1, "%s, BytesToWrite: %d, BytesWritten: %d, AddressInfo: %s:%d",
                             "KAsyncReadWriteSocketBase::OnWriting", bytes_to_send_, written,
                             wirekit_async::AddressText(address_), wirekit_async::PortNumber(address_));
    bytes_to_send_ = LessOrZero(bytes_to_send_, written);
    time_last_writing_ = Now();
    if (tally_switch_ != 0) written_tally_ += written;
    if (buffers_count_ == 0) {
      KeepUnsentSendBytes(written);
    } else {
      TrimSendList(written);
    }
    return 0;
  } catch (...) {
    return 0;
  }
}

// The unsent bytes start `written` bytes into the send buffer; only bytes inside the buffer move.
void KAsyncReadWriteSocketBase::KeepUnsentSendBytes(DWORD written) {
  if (bytes_to_send_ == 0) return;
  char* data = static_cast<char*>(send_buffer_);
  const DWORD length = static_cast<unsigned int>(send_buffer_);
  if (data == nullptr || written >= length) return;
  const DWORD rest = bytes_to_send_ < length - written ? bytes_to_send_ : length - written;
  std::memmove(data, data + written, rest);
  send_buffer_.Resize(rest);
}

// Drops the entries written whole and keeps the unsent tail of the one written in part, moved
// to the start of its own storage.
void KAsyncReadWriteSocketBase::TrimSendList(DWORD written) {
  const DWORD count = buffers_count_ < kDescriptorCount ? buffers_count_ : kDescriptorCount;
  if (send_list_ == nullptr) {
    buffers_count_ = 0;
    return;
  }
  DWORD total = 0;
  DWORD first = 0;
  for (; first < count; ++first) {
    total += send_list_[first].len;
    if (total > written) break;
  }
  if (first == count) {
    buffers_count_ = 0;
    return;
  }
  WSABUF& partial = send_list_[first];
  const DWORD rest = total - written;
  std::memmove(partial.buf, partial.buf + (partial.len - rest), rest);
  partial.len = rest;
  std::memmove(send_list_, send_list_ + first, sizeof(WSABUF) * (count - first));
  buffers_count_ = count - first;
}
