/*
 * Joins the OVERLAPPED that the system works on with the outcome Record stores, so a completed
 * request's pointer leads straight to its result.
 */
#include "wirekit/async_result.h"

KAsyncResultImpl::KAsyncResultImpl() : OVERLAPPED(), error(0), ok(0), key(nullptr), bytes(0) {
  Internal = 0;
  InternalHigh = 0;
  Offset = 0;
  OffsetHigh = 0;
  hEvent = nullptr;
}

KAsyncResultImpl::~KAsyncResultImpl() {}

void KAsyncResultImpl::Record(DWORD transferred, const void* completion_key, int success, DWORD code) {
  bytes = transferred;
  key = completion_key;
  ok = success;
  error = code;
}
