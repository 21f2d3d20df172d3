#include "wirekit/async_operations.h"
#include "wirekit/read_write_socket.h"

int KAsyncTransmitFileImpl::TransmitFileImpl(void *file, KTransmitBuffers *buffers, DWORD length, DWORD offset,
                                             KAsyncReadWriteSocketBase *socket) {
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
  result_.total_length = buffers->GetHeadLength() + buffers->GetTailLength() + length;
  *result_.buffers = *buffers;
  return socket->TransmitImpl(file, result_.buffers, &result_);
}
