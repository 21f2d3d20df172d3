// What the session's handlers book for a completed read or write of the read/write socket:
// counts, clocks and the bytes still to send.
#include <cstring>

#include "async/async_log.h"
#include "async/read_write_steps.h"
#include "async/winsock_steps.h"
#include "wirekit/read_write_socket.h"

using wirekit::detail::AddressText;
using wirekit::detail::LessOrZero;
using wirekit::detail::PortNumber;

DWORD KAsyncReadWriteSocketBase::OnReading(DWORD transferred) {
  // A sink that throws ends the step before anything is booked.
  if (!wirekit::detail::TraceLine(session_, 1, "%s, BytesToRead: %d, BytesRead: %d, Read: %d, AddressInfo: %s:%d",
                                  "KAsyncReadWriteSocketBase::OnReading", bytes_to_read_, bytes_read_, transferred,
                                  AddressText(address_), PortNumber(address_)))
    return 0;
  const DWORD previous = bytes_read_;
  bytes_read_ += transferred;
  // A peer that sends more than was expected leaves no expectation, not a huge one.
  if (bytes_to_read_ != 0) bytes_to_read_ = LessOrZero(bytes_to_read_, transferred);
  time_last_reading_ = wirekit::detail::Now();
  return previous;
}

DWORD KAsyncReadWriteSocketBase::OnWriting(DWORD written) {
  if (!wirekit::detail::TraceLine(session_, 1, "%s, BytesToWrite: %d, BytesWritten: %d, AddressInfo: %s:%d",
                                  "KAsyncReadWriteSocketBase::OnWriting", bytes_to_send_, written,
                                  AddressText(address_), PortNumber(address_)))
    return 0;
  bytes_to_send_ = LessOrZero(bytes_to_send_, written);
  time_last_writing_ = wirekit::detail::Now();
  if (tally_switch_ != 0) written_tally_ += written;
  if (buffers_count_ == 0) {
    KeepUnsentSendBytes(written);
  } else {
    TrimSendList(written);
  }
  return 0;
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
  WSABUF* list = send_list_.get();
  DWORD total = 0;
  DWORD first = 0;
  for (; first < count; ++first) {
    total += list[first].len;
    if (total > written) break;
  }
  if (first == count) {
    buffers_count_ = 0;
    return;
  }
  WSABUF& partial = list[first];
  const DWORD rest = total - written;
  std::memmove(partial.buf, partial.buf + (partial.len - rest), rest);
  partial.len = rest;
  std::memmove(list, list + first, sizeof(WSABUF) * (count - first));
  buffers_count_ = count - first;
}
