// The 0-byte wait of a lean idle read (option 0x10 of the read/write socket).
#pragma once

#include "wirekit/read_write_socket.h"

// The wait's result. Its completion is the socket's own business: it goes on to the read, whose
// completion is the one the session sees.
class KAsyncReadWriteSocketBase::IdleRead : public KAsyncResultImpl {
 public:
  explicit IdleRead(KAsyncReadWriteSocketBase* socket) : socket_(socket) {}
  void Complete(DWORD bytes, const void* key, int ok, DWORD error) override;

  WSABUF target = {0, nullptr};  // where the read that follows the wait goes

 private:
  KAsyncReadWriteSocketBase* socket_;
};
