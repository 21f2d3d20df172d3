#include "async/inline_delivery.h"

namespace wirekit {
namespace detail {

namespace {

// The inline deliveries running on this thread, innermost first: one frame on the stack of each
// delivery. A row is the number of frames of one socket: a handler that issued the next
// request, which finished at once, and so on.
struct InlineFrame {
  const void* socket;
  InlineFrame* outer;
};
thread_local InlineFrame* t_inline = nullptr;

}  // namespace

DWORD InlineRow(const void* key) {
  DWORD row = 0;
  for (const InlineFrame* frame = t_inline; frame != nullptr; frame = frame->outer)
    if (frame->socket == key) ++row;
  return row;
}

void DeliverInline(KAsyncResultImpl* result, DWORD bytes, const void* key) {
  struct Frame : InlineFrame {
    explicit Frame(const void* key) : InlineFrame{key, t_inline} { t_inline = this; }
    ~Frame() { t_inline = outer; }
  } frame(key);
  // The request was issued and its completion delivered: a handler's exception must not make
  // the request step report a failure, nor leave the thread's row behind.
  try {
    result->Complete(bytes, key, 1, 0);
  } catch (...) {
  }
}

}  // namespace detail
}  // namespace wirekit
