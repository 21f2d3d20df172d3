// Lean idle reads of the read/write socket (option 0x10): a 0-byte wait that holds no buffer,
// then the read into the buffer once bytes are there.
#include "async/idle_read.h"
#include "async/inline_delivery.h"
#include "async/read_write_steps.h"
#include "async/winsock_steps.h"
#include "detail/settings.h"

using wirekit::detail::BytesOf;
using wirekit::detail::Issued;

namespace {

// Gives the whole pages inside the span back to the system; they stay mapped and readable.
void ReleasePages(const WSABUF& span) {
  static const uintptr_t page = [] {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return static_cast<uintptr_t>(info.dwPageSize);
  }();
  const uintptr_t begin = (reinterpret_cast<uintptr_t>(span.buf) + page - 1) & ~(page - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(span.buf) + span.len) & ~(page - 1);
  if (span.buf != nullptr && end > begin)
    VirtualAlloc(reinterpret_cast<void*>(begin), end - begin, MEM_RESET, PAGE_READWRITE);
}

}  // namespace

bool KAsyncReadWriteSocketBase::IdleRead::IdleLongEnough() {
  const DWORD now = GetTickCount();
  const bool idle = !read_before_ || now - previous_read_ >= wirekit::detail::CurrentSettings().leanIdleAfterMs;
  read_before_ = true;
  previous_read_ = now;
  return idle;
}

void KAsyncReadWriteSocketBase::IdleRead::Complete(DWORD bytes, const void* key, int ok, DWORD error) {
  Record(bytes, key, ok, error);
  if (!ok) {
    // The wait failed (a reset, a close): the read it stood for fails the same way.
    socket_->read_->Result()->Complete(0, key, ok, error);
    return;
  }
  socket_->ReadNow(target);
}

int KAsyncReadWriteSocketBase::ReadWhenReadable(const WSABUF& target) {
  if (socket_ == INVALID_SOCKET) return 0;
  wirekit::detail::CountRequest(read_operations_);
  IdleRead* wait = static_cast<IdleRead*>(idle_read_.get());
  wait->target = target;
  ReleasePages(target);
  WSABUF none = {0, nullptr};
  DWORD flags = 0;
  DWORD received = 0;
  const bool marked = inline_marked_;
  const int result = WSARecv(socket_, &none, 1, &received, &flags, wait, nullptr);
  if (marked && result == 0) return CompleteAtOnce(wait, 0, true);
  return Issued(result) ? 1 : 0;
}

void KAsyncReadWriteSocketBase::ReadNow(const WSABUF& target) {
  KAsyncReadResultImpl* read = read_->Result();
  WSABUF into = target;
  DWORD flags = 0;
  DWORD received = 0;
  const bool marked = inline_marked_;
  const int result =
      socket_ == INVALID_SOCKET ? SOCKET_ERROR : WSARecv(socket_, &into, 1, &received, &flags, read, nullptr);
  if (marked && result == 0) {
    CompleteAtOnce(read, BytesOf(*read), true);
    return;
  }
  if (Issued(result)) return;
  // The caller's Read was answered 1 and waits for one completion: it gets a failed one.
  const DWORD error =
      socket_ == INVALID_SOCKET ? static_cast<DWORD>(WSAENOTSOCK) : static_cast<DWORD>(WSAGetLastError());
  read->Complete(0, Key(), 0, error);
}
