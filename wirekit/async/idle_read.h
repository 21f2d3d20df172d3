// The 0-byte wait of a lean idle read (option 0x10 of the read/write socket).
#pragma once

#include "wirekit/read_write_socket.h"

// The wait's result. Its completion is the socket's own business: it goes on to the read, whose
// completion is the one the session sees.
class KAsyncReadWriteSocketBase::IdleRead : public KAsyncResultImpl {
 public:
  explicit IdleRead(KAsyncReadWriteSocketBase* socket) : socket_(socket) {}
  void Complete(DWORD bytes, const void* key, int ok, DWORD error) override;

  // Called for every Read: true when the connection has been idle long enough for the wait to
  // pay (the socket's first Read, or the previous one at least leanIdleAfterMs ago). A busy
  // connection reads at once: the wait costs it two more requests to the system per read and
  // saves nothing while bytes keep coming.
  bool IdleLongEnough();

  WSABUF target = {0, nullptr};  // where the read that follows the wait goes

 private:
  KAsyncReadWriteSocketBase* socket_;
  bool read_before_ = false;
  DWORD previous_read_ = 0;  // GetTickCount() of the previous Read
};
