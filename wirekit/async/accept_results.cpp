/*
 * Turns a finished accept or disconnect into a session call: Complete records the outcome in the
 * result, then hands over the result itself, from which the handler reads it.
 */
#include "wirekit/accept_results.h"

// Complete calls the handler through owner, so it must be non-null and outlive the pending
// requests.
KAsyncAcceptResultImpl::KAsyncAcceptResultImpl(KAsyncSessionBase* owner)
    : client_socket(INVALID_SOCKET), listen_socket(INVALID_SOCKET), session(owner) {}

KAsyncAcceptResultImpl::~KAsyncAcceptResultImpl() {}

void KAsyncAcceptResultImpl::Complete(DWORD transferred, const void* completion_key, int success, DWORD code) {
  Record(transferred, completion_key, success, code);
  session->HandleAccept(*this);
}

KAsyncAcceptResultImplEx::KAsyncAcceptResultImplEx(KAsyncSessionBase* owner)
    : KAsyncAcceptResultImpl(owner), client(nullptr), acceptor(nullptr) {}

KAsyncAcceptResultImplEx::~KAsyncAcceptResultImplEx() {}

// Repeats the base body because *this has the Ex type here, which selects the HandleAccept
// overload for Ex results.
void KAsyncAcceptResultImplEx::Complete(DWORD transferred, const void* completion_key, int success, DWORD code) {
  Record(transferred, completion_key, success, code);
  session->HandleAccept(*this);
}

KAsyncDisconnectResultImpl::KAsyncDisconnectResultImpl(KAsyncSessionBase* owner) : session(owner), acceptor(nullptr) {}

KAsyncDisconnectResultImpl::~KAsyncDisconnectResultImpl() {}

void KAsyncDisconnectResultImpl::Complete(DWORD transferred, const void* completion_key, int success, DWORD code) {
  Record(transferred, completion_key, success, code);
  session->HandleDisconnect(*this);
}
