// What the read/write socket keeps for the shape of its reads: the 0-byte wait of a lean idle read
// (option 0x10) and the span of a growing read (option 0x20).
#pragma once

#include "wirekit/read_write_socket.h"

// The wait's result. Its completion is the socket's own business: it goes on to the read, whose
// completion is the one the session sees.
class KAsyncReadWriteSocketBase::IdleRead : public KAsyncResultImpl {
 public:
  IdleRead(KAsyncReadWriteSocketBase* socket, DWORD options);
  void Complete(DWORD bytes, const void* key, int ok, DWORD error) override;

  // Lean idle reads: called for every Read, true when the connection has been idle long enough
  // for the wait to pay (the socket's first Read, or the previous one at least leanIdleAfterMs
  // ago). A busy connection reads at once: the wait costs it two more requests to the system per
  // read and saves nothing while bytes keep coming. Always false without option 0x10.
  bool IdleLongEnough();

  // Growing reads: `span` (the part of the read buffer a Read would offer) cut to the current
  // window. A read that filled the span offered last grows the window by half for this one, up to
  // the whole buffer; a run of small reads halves it again and gives the pages behind it back. The
  // system writes into every page of a posted read's buffer here, so a window of 4 KiB keeps a
  // connection that reads small messages at one page, whatever the buffer. Unchanged without
  // option 0x20. last_bytes: what the read before this one transferred.
  WSABUF Shape(WSABUF span, DWORD last_bytes);

  WSABUF target = {0, nullptr};  // where the read that follows the wait goes

 private:
  KAsyncReadWriteSocketBase* socket_;
  const bool lean_;
  const bool growing_;
  bool read_before_ = false;
  DWORD previous_read_ = 0;  // GetTickCount() of the previous Read
  DWORD start_ = 0;          // the window to begin with and to shrink back to
  DWORD window_ = 0;
  DWORD offered_ = 0;      // the span the previous Read offered, 0 before the first
  DWORD small_reads_ = 0;  // reads in a row that took no more than a quarter of the window
};
