#include "wirekit/async_operations.h"

namespace {

// Long enough for the system to finish a cancelled accept, short enough that an acceptor that
// is shut down with a request the system never finishes does not hang its owner.
DWORD pending_wait_ms = 2000;

}  // namespace

KAsyncAcceptImpl::KAsyncAcceptImpl(KAsyncSessionBase* session) : result_(session) {}

// The system writes into the result until it reports the request finished, so the memory must
// not go back while the accept is pending. Closing the client handle alone does not end an
// AcceptEx everywhere; cancelling it on the listening handle does.
KAsyncAcceptImpl::~KAsyncAcceptImpl() {
  if (!IsPending()) return;
  AbortClient();
  if (result_.listen_socket != INVALID_SOCKET) {
    CancelIoEx(reinterpret_cast<HANDLE>(result_.listen_socket), &result_);
  }
  const DWORD started = GetTickCount();
  while (IsPending() && GetTickCount() - started < pending_wait_ms) {
    AbortClient();
    Sleep(1);
  }
}

DWORD KAsyncAcceptImpl::PendingWaitMilliseconds() { return pending_wait_ms; }

DWORD KAsyncAcceptImpl::SetPendingWaitMilliseconds(DWORD milliseconds) {
  const DWORD old = pending_wait_ms;
  pending_wait_ms = milliseconds;
  return old;
}

bool KAsyncAcceptImpl::IsPending() const {
  const volatile ULONG_PTR* status = &result_.Internal;
  return *status == STATUS_PENDING;
}

void KAsyncAcceptImpl::AbortClient() {
  if (result_.client_socket == INVALID_SOCKET) return;
  linger reset = {1, 0};
  setsockopt(result_.client_socket, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&reset), sizeof(reset));
  closesocket(result_.client_socket);
  result_.client_socket = INVALID_SOCKET;
}
