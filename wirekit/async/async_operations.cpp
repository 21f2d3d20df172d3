#include "wirekit/async_operations.h"

#include "wirekit/read_write_socket.h"

KAsyncImplBase::KAsyncImplBase() {}

KAsyncImplBase::~KAsyncImplBase() {}

KAsyncReadImpl::KAsyncReadImpl(KAsyncSessionBase* session) : result_(session) {}

KAsyncReadImpl::~KAsyncReadImpl() {}

int KAsyncReadImpl::ReadImpl(WSABUF* buffers, DWORD count, KAsyncReadWriteSocketBase* socket) {
  if (socket == nullptr) return 0;
  return socket->ReadImpl(buffers, count, &result_);
}

KAsyncWriteImpl::KAsyncWriteImpl(KAsyncSessionBase* session) : result_(session) {}

KAsyncWriteImpl::~KAsyncWriteImpl() {}

int KAsyncWriteImpl::WriteImpl(WSABUF* buffers, DWORD count, KAsyncReadWriteSocketBase* socket) {
  return WriteImpl(buffers, count, socket, nullptr);
}

int KAsyncWriteImpl::WriteImpl(WSABUF* buffers, DWORD count, KAsyncReadWriteSocketBase* socket,
                               KAsyncWriteResultImplEx* result) {
  if (socket == nullptr) return 0;
  KAsyncWriteResultImpl* request = result != nullptr ? result : &result_;
  request->poly_packets = count > 1 ? 1 : 0;
  return socket->WriteImpl(buffers, count, request);
}

KAsyncTransmitFileImpl::KAsyncTransmitFileImpl(KAsyncSessionBase* session) : result_(session) {}

KAsyncTransmitFileImpl::~KAsyncTransmitFileImpl() {}
