// The shape of the read/write socket's reads: lean idle reads (option 0x10), a 0-byte wait that
// holds no buffer, then the read into the buffer once bytes are there; and growing reads (option
// 0x20), a span of the buffer that grows with the messages and shrinks back.
#include "async/idle_read.h"
#include "async/inline_delivery.h"
#include "async/read_write_steps.h"
#include "async/winsock_steps.h"
#include "detail/settings.h"

using wirekit::detail::BytesOf;
using wirekit::detail::Issued;

namespace {

uintptr_t PageSize() {
  static const uintptr_t page = [] {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return static_cast<uintptr_t>(info.dwPageSize);
  }();
  return page;
}

// A window in whole pages: the system writes into every page a posted read touches anyway.
DWORD PageUp(DWORD bytes) {
  const uintptr_t page = PageSize();
  return static_cast<DWORD>((bytes + page - 1) & ~(page - 1));
}

// Gives the whole pages inside the span back to the system; they stay mapped and readable.
void ReleasePages(const WSABUF& span) {
  const uintptr_t page = PageSize();
  const uintptr_t begin = (reinterpret_cast<uintptr_t>(span.buf) + page - 1) & ~(page - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(span.buf) + span.len) & ~(page - 1);
  if (span.buf != nullptr && end > begin)
    VirtualAlloc(reinterpret_cast<void*>(begin), end - begin, MEM_RESET, PAGE_READWRITE);
}

}  // namespace

KAsyncReadWriteSocketBase::IdleRead::IdleRead(KAsyncReadWriteSocketBase* socket, DWORD options)
    : socket_(socket), lean_((options & kOptionLeanIdle) != 0), growing_((options & kOptionGrowingRead) != 0) {
  const DWORD length = static_cast<unsigned int>(socket->read_buffer_);
  const DWORD start = wirekit::detail::CurrentSettings().growingReadStartBytes;
  start_ = start == 0 || start > length ? length : start;
  window_ = start_;
}

WSABUF KAsyncReadWriteSocketBase::IdleRead::Shape(WSABUF span, DWORD last_bytes) {
  if (!growing_) return span;
  const DWORD length = static_cast<unsigned int>(socket_->read_buffer_);
  bool shrunk = false;
  if (offered_ != 0 && last_bytes >= offered_ && window_ < length) {
    // Half as much again rather than twice: a message of a round size (16 KiB) then costs 20 KiB,
    // not 32, and one of any size at most about one and a half times itself.
    const DWORD grown = PageUp(window_ + window_ / 2);
    window_ = grown > length || grown < window_ ? length : grown;
    small_reads_ = 0;
  } else if (offered_ != 0 && window_ > start_ && last_bytes <= window_ / 4) {
    if (++small_reads_ >= wirekit::detail::CurrentSettings().growingReadShrinkAfter) {
      window_ = PageUp(window_ / 2) < start_ ? start_ : PageUp(window_ / 2);
      small_reads_ = 0;
      shrunk = true;
    }
  } else {
    small_reads_ = 0;
  }
  if (span.len > window_) span.len = window_;
  offered_ = span.len;
  if (shrunk) {
    // What lies behind the span and the window holds nothing for the reader: its pages go back.
    char* base = static_cast<char*>(socket_->read_buffer_);
    DWORD from = static_cast<DWORD>(span.buf - base) + span.len;
    if (from < window_) from = window_;
    if (from < length) ReleasePages(WSABUF{length - from, base + from});
  }
  return span;
}

bool KAsyncReadWriteSocketBase::IdleRead::IdleLongEnough() {
  if (!lean_) return false;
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
