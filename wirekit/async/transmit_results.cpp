#include "wirekit/transmit_results.h"

KAsyncTransmitFileResultImpl::KAsyncTransmitFileResultImpl(KAsyncSessionBase* owner)
    : session(owner), file(INVALID_HANDLE_VALUE), total_length(0), buffers(new KTransmitBuffers) {}

// Derived results carry no buffers until their owner equips them; the fields are still given
// values so that destroying such a result frees nothing it does not own.
KAsyncTransmitFileResultImpl::KAsyncTransmitFileResultImpl()
    : session(nullptr), file(INVALID_HANDLE_VALUE), total_length(0), buffers(nullptr) {}

KAsyncTransmitFileResultImpl::~KAsyncTransmitFileResultImpl() {
  delete buffers;
  buffers = nullptr;
}

void KAsyncTransmitFileResultImpl::Complete(DWORD transferred, const void* completion_key, int success, DWORD code) {
  Record(transferred, completion_key, success, code);
  session->HandleTransmitFile(*this);
}

int KAsyncTransmitFileResultImpl::Close() {
  if (file != INVALID_HANDLE_VALUE) {
    CloseHandle(file);
    file = INVALID_HANDLE_VALUE;
  }
  return 1;
}

KAsyncTransmitFileResultImplEx::KAsyncTransmitFileResultImplEx(KAsyncSessionBase* owner) { session = owner; }

KAsyncTransmitFileResultImplEx::~KAsyncTransmitFileResultImplEx() {}

void KAsyncTransmitFileResultImplEx::Complete(DWORD transferred, const void* completion_key, int success, DWORD code) {
  Record(transferred, completion_key, success, code);
  session->HandleTransmitFile(*this);
}
