// Inline completions of the read/write socket (option 0x8): requests that the system finished
// at once skip the port and are delivered by the socket itself.
#include "async/inline_delivery.h"
#include "detail/settings.h"
#include "host/ready_queue.h"
#include "wirekit/read_write_socket.h"

// Skipping the port is only safe where the system itself completes the handle's requests: a
// layered provider's handles may still queue a packet for a request that finished at once, and
// that completion would then be delivered twice.
void KAsyncReadWriteSocketBase::MarkForInlineCompletions() {
  inline_marked_ = false;
  if ((options_ & kOptionInlineCompletions) == 0 || completion_port_ == nullptr || socket_ == INVALID_SOCKET) return;
  WSAPROTOCOL_INFOW info;
  int length = sizeof(info);
  if (getsockopt(socket_, SOL_SOCKET, SO_PROTOCOL_INFOW, reinterpret_cast<char*>(&info), &length) == SOCKET_ERROR ||
      (info.dwServiceFlags1 & XP1_IFS_HANDLES) == 0)
    return;
  inline_marked_ =
      SetFileCompletionNotificationModes(reinterpret_cast<HANDLE>(socket_),
                                         FILE_SKIP_COMPLETION_PORT_ON_SUCCESS | FILE_SKIP_SET_EVENT_ON_HANDLE) != FALSE;
}

int KAsyncReadWriteSocketBase::CompleteAtOnce(OVERLAPPED* request, DWORD bytes, bool inline_allowed) {
  const void* key = Key();
  KAsyncResultImpl* result = KAsyncResultImpl::FromOverlapped(request);
  const unsigned long in_row = wirekit::detail::CurrentSettings().inlineCompletionsInRow;
  if (inline_allowed && wirekit::detail::InlineRow(key) < (in_row == 0 ? 1 : in_row)) {
    wirekit::detail::DeliverInline(result, bytes, key);
    return 1;
  }
  // On a worker of the host that owns the port, the worker's own queue takes it (no request to
  // the system); elsewhere, or when that queue cannot, the port.
  const HANDLE port = static_cast<HANDLE>(completion_port_);
  if (wirekit::detail::ReadyQueue::Take(port, {bytes, reinterpret_cast<ULONG_PTR>(key), request})) return 1;
  if (PostQueuedCompletionStatus(port, bytes, reinterpret_cast<ULONG_PTR>(key), request)) return 1;
  // A port that takes no packet must not lose the completion: it runs here after all.
  wirekit::detail::DeliverInline(result, bytes, key);
  return 1;
}
