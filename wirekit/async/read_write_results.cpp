/*
 * Hands a finished read, write or auto push to the session that owns it. Each Complete first
 * records the outcome in the result object and then passes that object to the session's handler,
 * which gets nothing else, so the two steps can't be swapped. The session pointer is used
 * unchecked, so it must be valid until the completion has run.
 */
#include "wirekit/read_write_results.h"

KAsyncReadResultImpl::KAsyncReadResultImpl(KAsyncSessionBase* owner) : session(owner) {}

KAsyncReadResultImpl::~KAsyncReadResultImpl() {}

void KAsyncReadResultImpl::Complete(DWORD transferred, const void* completion_key, int success, DWORD code) {
  Record(transferred, completion_key, success, code);
  session->HandleRead(*this);
}

KAsyncWriteResultImpl::KAsyncWriteResultImpl(KAsyncSessionBase* owner) : poly_packets(0), session(owner) {}

KAsyncWriteResultImpl::~KAsyncWriteResultImpl() {}

void KAsyncWriteResultImpl::Complete(DWORD transferred, const void* completion_key, int success, DWORD code) {
  Record(transferred, completion_key, success, code);
  session->HandleWrite(*this);
}

KAsyncWriteResultImplEx::KAsyncWriteResultImplEx(KAsyncSessionBase* owner) : KAsyncWriteResultImpl(owner) {}

KAsyncWriteResultImplEx::~KAsyncWriteResultImplEx() {}

void KAsyncWriteResultImplEx::Complete(DWORD transferred, const void* completion_key, int success, DWORD code) {
  Record(transferred, completion_key, success, code);
  session->HandleWrite(*this);
}

KAutoPushResultImpl::KAutoPushResultImpl(KAsyncSessionBase* owner) : KAsyncWriteResultImpl(owner) {}

KAutoPushResultImpl::~KAutoPushResultImpl() {}

// Although this is a write result too, its completion goes to HandleAutoPush and not to
// HandleWrite.
void KAutoPushResultImpl::Complete(DWORD transferred, const void* completion_key, int success, DWORD code) {
  Record(transferred, completion_key, success, code);
  session->HandleAutoPush(*this);
}
