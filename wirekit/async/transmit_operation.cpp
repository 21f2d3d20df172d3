#include "wirekit/async_operations.h"
#include "wirekit/read_write_socket.h"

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

int KAsyncTransmitFileImpl::TransmitFileImpl(void* file, KTransmitBuffers* buffers, DWORD length, DWORD offset,
                                             KAsyncReadWriteSocketBase* socket) {
  if (buffers == nullptr || socket == nullptr || result_.buffers == nullptr) {
    WSASetLastError(WSAEINVAL);
    return 0;
  }
  result_.Offset = offset;
  result_.OffsetHigh = 0;
  result_.Internal = 0;
  result_.InternalHigh = 0;
  buffers->LengthToSend(length);
  result_.file = static_cast<HANDLE>(file);
  const DWORD file_part = FilePartLength(result_.file, length, offset);
  result_.total_length = buffers->GetHeadLength() + buffers->GetTailLength() + file_part;
  *result_.buffers = *buffers;
  result_.buffers->LengthToSend(file_part);
  return socket->TransmitImpl(file, result_.buffers, &result_);
}
