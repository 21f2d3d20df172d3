// wirekit/async_result.h - the record that travels with every overlapped request of the layer.
//
// A result is an OVERLAPPED followed by the outcome of its completion. The hosting program's
// worker turns a dequeued OVERLAPPED* back into its result with FromOverlapped (never with a
// plain pointer cast: the virtual table comes first, so the OVERLAPPED is not at offset 0) and
// calls Complete, which stores the outcome and calls the session handler of the result's own
// class. Complete never frees, resets or re-issues anything.
//
// A result carries at most one request at a time and must outlive the delivery of its
// completion. Fields are written without locks. Virtual operations: destructor, Complete.
#pragma once

#include "wirekit/config.h"

class WIREKIT_API KAsyncResultImpl : public OVERLAPPED {
 public:
  // OVERLAPPED fields and the four below all 0.
  KAsyncResultImpl();
  virtual ~KAsyncResultImpl();
  KAsyncResultImpl(const KAsyncResultImpl&) = delete;
  KAsyncResultImpl& operator=(const KAsyncResultImpl&) = delete;

  virtual void Complete(DWORD bytes, const void* key, int ok, DWORD error) = 0;

  static KAsyncResultImpl* FromOverlapped(OVERLAPPED* request) { return static_cast<KAsyncResultImpl*>(request); }

  DWORD error;      // system error code of the completion, 0 when ok
  int ok;           // the dequeue call's success flag
  const void* key;  // completion key: the socket object that issued the request
  DWORD bytes;      // bytes transferred

 protected:
  void Record(DWORD bytes, const void* key, int ok, DWORD error);
};
