// One TCP connection driven through a completion port, and the reusable connection that an
// acceptor accepts into: construction, the read and write requests, the bookkeeping the session's
// handlers run for a completion, closing and disconnecting, and file transmissions.
#include "wirekit/read_write_socket.h"

#include <cstring>
#include <ctime>

#include "async/async_log.h"
#include "async/winsock_steps.h"
#include "detail/settings.h"
#include "wirekit/accept_socket.h"

using wirekit::detail::AddressText;
using wirekit::detail::Issued;
using wirekit::detail::LessOrZero;
using wirekit::detail::PortNumber;
using wirekit::detail::Refuse;

namespace {

// CreateIoCompletionPort's answer for a handle that the port already knows.
const DWORD kAlreadyAssociated = 1242;

long Now() { return static_cast<long>(std::time(nullptr)); }

WSABUF* NewDescriptorList(KBufferImpl& first) {
  WSABUF* list = new WSABUF[KAsyncReadWriteSocketBase::kDescriptorCount];
  std::memset(list, 0, sizeof(WSABUF) * KAsyncReadWriteSocketBase::kDescriptorCount);
  list[0] = *reinterpret_cast<WSABUF*>(&first);
  return list;
}

WSABUF* AsDescriptor(KBufferImpl& buffer) { return reinterpret_cast<WSABUF*>(&buffer); }

void CountRequest(DWORD& counter) { InterlockedIncrement(reinterpret_cast<volatile LONG*>(&counter)); }

// The inline deliveries running on this thread, innermost first: one frame on the stack of each
// delivery, so that nothing of a socket is touched once its handler returns (it may have freed
// the socket). A row is the number of frames of one socket: a handler that issued the next
// request, which finished at once, and so on.
struct InlineFrame {
  const void* socket;
  InlineFrame* outer;
};
thread_local InlineFrame* t_inline = nullptr;

// What a request that finished at once transferred, as its packet would have said: the request's
// own status block. Wine leaves the call's byte count at 0 for a request that went pending and
// finished before the call returned.
DWORD BytesOf(const OVERLAPPED& request) { return static_cast<DWORD>(request.InternalHigh); }

DWORD RowOf(const void* socket) {
  DWORD row = 0;
  for (const InlineFrame* frame = t_inline; frame != nullptr; frame = frame->outer)
    if (frame->socket == socket) ++row;
  return row;
}

// Delivers one completion on this thread as a port's worker would, inside a frame of the row.
void DeliverHere(KAsyncResultImpl* result, DWORD bytes, const void* key) {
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

}  // namespace

// The wait's result. Its completion is the socket's own business: it goes on to the read, whose
// completion is the one the session sees.
class KAsyncReadWriteSocketBase::IdleRead : public KAsyncResultImpl {
 public:
  explicit IdleRead(KAsyncReadWriteSocketBase* socket) : socket_(socket) {}
  void Complete(DWORD bytes, const void* key, int ok, DWORD error) override {
    Record(bytes, key, ok, error);
    if (!ok) {
      // The wait failed (a reset, a close): the read it stood for fails the same way.
      socket_->read_->Result()->Complete(0, key, ok, error);
      return;
    }
    socket_->ReadNow(target);
  }

  WSABUF target = {0, nullptr};

 private:
  KAsyncReadWriteSocketBase* socket_;
};

// ---- Construction, adoption of a handle and the socket's clocks ----

KAsyncReadWriteSocketBase::KAsyncReadWriteSocketBase(KAsyncSessionBase* session)
    : KAsyncReadWriteSocketBase(session, kDefaultBufferSize, kDefaultBufferSize, kOptionRead | kOptionWrite) {
  options_ = kOptionRead;
}

KAsyncReadWriteSocketBase::KAsyncReadWriteSocketBase(KAsyncSessionBase* session, DWORD readSize, DWORD sendSize,
                                                     DWORD options)
    : KAsyncReadWriteSocketBase() {
  session_ = session;
  options_ = options;
  read_buffer_.Resize(readSize);
  send_buffer_.Resize(sendSize);
  read_list_ = NewDescriptorList(read_buffer_);
  read_count_ = 1;
  if (options & kOptionRead) read_ = new KAsyncReadImpl(session);
  if ((options & kOptionLeanIdle) && read_ != nullptr) idle_read_ = new IdleRead(this);
  if (options & kOptionWrite) {
    write_ = new KAsyncWriteImpl(session);
    send_list_ = NewDescriptorList(send_buffer_);
  }
  if (options & kOptionTransmit) transmit_ = new KAsyncTransmitFileImpl(session);
}

KAsyncReadWriteSocketBase::KAsyncReadWriteSocketBase()
    : KAsyncSocketBase(nullptr),
      time_last_reading_(0),
      time_last_writing_(0),
      time_last_transmitting_(0),
      connect_time_(0),
      bytes_read_(0),
      bytes_to_read_(0),
      bytes_to_send_(0),
      read_list_(nullptr),
      read_count_(0),
      send_list_(nullptr),
      buffers_count_(0),
      written_tally_(0),
      tally_switch_(0),
      read_operations_(0),
      write_operations_(0),
      need_to_write_operations_(0),
      read_(nullptr),
      write_(nullptr),
      transmit_(nullptr),
      options_(0),
      transmit_block_size_(0),
      transmit_file_(nullptr),
      completion_port_(nullptr),
      inline_marked_(false),
      idle_read_(nullptr) {}

KAsyncReadWriteSocketBase::~KAsyncReadWriteSocketBase() {
  Close();
  delete[] read_list_;
  delete[] send_list_;
  delete idle_read_;
  delete read_;
  delete write_;
  delete transmit_;
  read_buffer_.Free();
  send_buffer_.Free();
}

int KAsyncReadWriteSocketBase::Create(SOCKET socket, KAsyncSessionBase* session) {
  socket_ = socket;
  const auto associate = [&] { return session != nullptr && session->AssociateSocket(socket_, Key()) != 0; };
  // A handle marked so has its entry points seen to by whoever prepared it.
  if (style_ & kStyleAssociateOnly) {
    associate();
    MarkForInlineCompletions();
    return 1;
  }
  if ((options_ & kOptionTransmit) && !LoadTransmitFile()) return 0;
  if (!associate()) return 0;
  MarkForInlineCompletions();
  return 1;
}

// ---- Inline completions: requests that the system finished at once, delivered without the port ----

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
  if (inline_allowed && RowOf(key) < (in_row == 0 ? 1 : in_row)) {
    DeliverHere(result, bytes, key);
    return 1;
  }
  if (PostQueuedCompletionStatus(static_cast<HANDLE>(completion_port_), bytes, reinterpret_cast<ULONG_PTR>(key),
                                 request))
    return 1;
  // A port that takes no packet must not lose the completion: it runs here after all.
  DeliverHere(result, bytes, key);
  return 1;
}

bool KAsyncReadWriteSocketBase::LoadTransmitFile() {
  if (!wirekit::detail::LoadExtensionFunction(socket_, WSAID_TRANSMITFILE, transmit_file_)) return false;
  if (transmit_block_size_ == 0) transmit_block_size_ = kDefaultTransmitBlock;
  return true;
}

DWORD KAsyncReadWriteSocketBase::OnConnected(DWORD) {
  connect_time_ = Now();
  return 1;
}

long KAsyncReadWriteSocketBase::GetLastIoTime() const {
  return time_last_reading_ > time_last_writing_ ? time_last_reading_ : time_last_writing_;
}

DWORD KAsyncReadWriteSocketBase::SetBytesRead(DWORD bytes) {
  const DWORD previous = bytes_read_;
  bytes_read_ = bytes;
  return previous;
}

// ---- Reads and writes: the one request step under every Read, Send and AutoPush ----

int KAsyncReadWriteSocketBase::ReadImpl(WSABUF* buffers, OVERLAPPED* request) { return ReadImpl(buffers, 1, request); }

int KAsyncReadWriteSocketBase::ReadImpl(WSABUF* buffers, DWORD count, OVERLAPPED* request) {
  if (socket_ == INVALID_SOCKET) return 0;
  CountRequest(read_operations_);
  DWORD flags = 0;
  DWORD received = 0;
  // Read before the call: once a packet is queued for the request, the socket may be gone.
  const bool marked = inline_marked_ && request != nullptr;
  const int result = WSARecv(socket_, buffers, count, &received, &flags, request, nullptr);
  if (marked && result == 0) return CompleteAtOnce(request, BytesOf(*request), true);
  return Issued(result) ? 1 : 0;
}

int KAsyncReadWriteSocketBase::WriteImpl(WSABUF* buffers, DWORD count, OVERLAPPED* request) {
  if (socket_ == INVALID_SOCKET) return 0;
  CountRequest(write_operations_);
  DWORD sent = 0;
  const bool marked = inline_marked_ && request != nullptr;
  const int result = WSASend(socket_, buffers, count, &sent, 0, request, nullptr);
  if (marked && result == 0) return CompleteAtOnce(request, BytesOf(*request), true);
  if (Issued(result)) return 1;
  const int error = WSAGetLastError();
  // A sink that throws must not turn a failed write into one the caller waits on.
  try {
    LogWriteFailure(count, error);
  } catch (...) {
  }
  WSASetLastError(error);
  return 0;
}

int KAsyncReadWriteSocketBase::WriteImpl(OVERLAPPED*) { return 0; }

void KAsyncReadWriteSocketBase::LogWriteFailure(DWORD count, int error) {
  wirekit::detail::ErrorLine(session_, "%s [%16s : %5d] [BufferCount: %4d, BytesToSend: %4d] failed for error: %d!",
                             "KAsyncReadWriteSocketBase::WriteImpl(WSABUF *pBuffers, DWORD dwBufferCount, "
                             "OVERLAPPED *pResult)",
                             AddressText(address_), PortNumber(address_), count, bytes_to_send_, error);
}

int KAsyncReadWriteSocketBase::Read() {
  try {
    wirekit::detail::TraceLine(session_, 1, "%s [%16s : %5d]...", "KAsyncReadWriteSocketBase::Read",
                               AddressText(address_), PortNumber(address_));
    if (read_ == nullptr) return Refuse();
    if (bytes_to_read_ == 0) {
      if (idle_read_ != nullptr) return ReadWhenReadable(*AsDescriptor(read_buffer_));
      return read_->ReadImpl(AsDescriptor(read_buffer_), 1, this);
    }
    // Offer the rest of the buffer behind the bytes already held, never a span beyond it.
    const DWORD length = static_cast<unsigned int>(read_buffer_);
    if (read_list_ == nullptr || bytes_read_ > length) return Refuse();
    read_list_[0].len = length - bytes_read_;
    read_list_[0].buf = static_cast<char*>(read_buffer_) + bytes_read_;
    if (idle_read_ != nullptr) return ReadWhenReadable(read_list_[0]);
    return read_->ReadImpl(read_list_, 1, this);
  } catch (...) {
    return 0;
  }
}

int KAsyncReadWriteSocketBase::Send() {
  if (bytes_to_send_ == 0) return 1;
  if (write_ == nullptr) return Refuse();
  return write_->WriteImpl(AsDescriptor(send_buffer_), 1, this);
}

int KAsyncReadWriteSocketBase::SendEx() {
  if (bytes_to_send_ == 0) return 1;
  if (write_ == nullptr || send_list_ == nullptr || buffers_count_ > kDescriptorCount) return Refuse();
  return write_->WriteImpl(send_list_, buffers_count_, this);
}

int KAsyncReadWriteSocketBase::Send(WSABUF* buffers, DWORD count) {
  if (write_ == nullptr) return Refuse();
  return write_->WriteImpl(buffers, count, this);
}

int KAsyncReadWriteSocketBase::Send(WSABUF* buffers, DWORD count, KAsyncWriteResultImplEx* result) {
  if (write_ == nullptr || result == nullptr) return Refuse();
  return write_->WriteImpl(buffers, count, this, result);
}

int KAsyncReadWriteSocketBase::AutoPush(WSABUF* buffers, DWORD count, KAutoPushResultImpl* result) {
  try {
    return WriteImpl(buffers, count, result != nullptr ? static_cast<OVERLAPPED*>(result) : nullptr);
  } catch (...) {
    return 0;
  }
}

// ---- Lean idle reads: a 0-byte wait, then the read into the buffer ----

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

int KAsyncReadWriteSocketBase::ReadWhenReadable(const WSABUF& target) {
  if (socket_ == INVALID_SOCKET) return 0;
  CountRequest(read_operations_);
  IdleRead* wait = static_cast<IdleRead*>(idle_read_);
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

// ---- Bookkeeping of a completed read or write: counts, clocks, the bytes still to send ----

DWORD KAsyncReadWriteSocketBase::OnReading(DWORD transferred) {
  try {
    wirekit::detail::TraceLine(session_, 1, "%s, BytesToRead: %d, BytesRead: %d, Read: %d, AddressInfo: %s:%d",
                               "KAsyncReadWriteSocketBase::OnReading", bytes_to_read_, bytes_read_, transferred,
                               AddressText(address_), PortNumber(address_));
    const DWORD previous = bytes_read_;
    bytes_read_ += transferred;
    // A peer that sends more than was expected leaves no expectation, not a huge one.
    if (bytes_to_read_ != 0) bytes_to_read_ = LessOrZero(bytes_to_read_, transferred);
    time_last_reading_ = Now();
    return previous;
  } catch (...) {
    return 0;
  }
}

DWORD KAsyncReadWriteSocketBase::OnWriting(DWORD written) {
  try {
    wirekit::detail::TraceLine(session_, 1, "%s, BytesToWrite: %d, BytesWritten: %d, AddressInfo: %s:%d",
                               "KAsyncReadWriteSocketBase::OnWriting", bytes_to_send_, written, AddressText(address_),
                               PortNumber(address_));
    bytes_to_send_ = LessOrZero(bytes_to_send_, written);
    time_last_writing_ = Now();
    if (tally_switch_ != 0) written_tally_ += written;
    if (buffers_count_ == 0) {
      KeepUnsentSendBytes(written);
    } else {
      TrimSendList(written);
    }
    return 0;
  } catch (...) {
    return 0;
  }
}

// The unsent bytes start `written` bytes into the send buffer; only bytes inside the buffer move.
void KAsyncReadWriteSocketBase::KeepUnsentSendBytes(DWORD written) {
  if (bytes_to_send_ == 0) return;
  char* data = static_cast<char*>(send_buffer_);
  const DWORD length = static_cast<unsigned int>(send_buffer_);
  if (data == nullptr || written >= length) return;
  const DWORD rest = bytes_to_send_ < length - written ? bytes_to_send_ : length - written;
  std::memmove(data, data + written, rest);
  send_buffer_.Resize(rest);
}

// Drops the entries written whole and keeps the unsent tail of the one written in part, moved
// to the start of its own storage.
void KAsyncReadWriteSocketBase::TrimSendList(DWORD written) {
  const DWORD count = buffers_count_ < kDescriptorCount ? buffers_count_ : kDescriptorCount;
  if (send_list_ == nullptr) {
    buffers_count_ = 0;
    return;
  }
  DWORD total = 0;
  DWORD first = 0;
  for (; first < count; ++first) {
    total += send_list_[first].len;
    if (total > written) break;
  }
  if (first == count) {
    buffers_count_ = 0;
    return;
  }
  WSABUF& partial = send_list_[first];
  const DWORD rest = total - written;
  std::memmove(partial.buf, partial.buf + (partial.len - rest), rest);
  partial.len = rest;
  std::memmove(send_list_, send_list_ + first, sizeof(WSABUF) * (count - first));
  buffers_count_ = count - first;
}

// ---- Ending a connection: abortive close, artificial close completion, disconnect for reuse ----

int KAsyncReadWriteSocketBase::Close() {
  // The handle is closed even when the sink throws: a Close that reports 1 leaves nothing open.
  try {
    wirekit::detail::TraceLine(session_, 1, "%s ...%s:%d", "KAsyncReadWriteSocketBase::Close", AddressText(address_),
                               PortNumber(address_));
  } catch (...) {
  }
  if (socket_ == INVALID_SOCKET) return 1;
  ResetCounters();
  wirekit::detail::SetAbortiveLinger(socket_);
  shutdown(socket_, SD_BOTH);
  closesocket(socket_);
  socket_ = INVALID_SOCKET;
  inline_marked_ = false;
  return 1;
}

void KAsyncReadWriteSocketBase::ResetCounters() {
  send_buffer_.Resize(0);
  bytes_to_read_ = 0;
  bytes_to_send_ = 0;
  bytes_read_ = 0;
  time_last_reading_ = 0;
  time_last_writing_ = 0;
  time_last_transmitting_ = 0;
  connect_time_ = 0;
  read_operations_ = 0;
  write_operations_ = 0;
  need_to_write_operations_ = 0;
}

int KAsyncReadWriteSocketBase::ForceToClose(void* port) {
  OVERLAPPED* request = nullptr;
  if (read_ != nullptr) {
    request = read_->Result();
  } else if (write_ != nullptr) {
    request = write_->Result();
  }
  return PostQueuedCompletionStatus(static_cast<HANDLE>(port), 0, reinterpret_cast<ULONG_PTR>(Key()), request) ? 1 : 0;
}

int KAsyncReadWriteSocketBase::ReuseSocket() {
  try {
    if (socket_ == INVALID_SOCKET) return 0;
    if (transmit_ == nullptr) return Refuse(WSAEOPNOTSUPP);
    return DisconnectWith(transmit_->Result());
  } catch (...) {
    return 1;
  }
}

int KAsyncReadWriteSocketBase::DisconnectWith(KAsyncResultImpl* request) {
  if (transmit_file_ == nullptr) return Refuse(WSAEOPNOTSUPP);
  wirekit::detail::ClearRequest(*request);
  const bool marked = inline_marked_;
  if (transmit_file_(socket_, nullptr, 0, 0, request, nullptr, TF_DISCONNECT | TF_REUSE_SOCKET))
    return marked ? CompleteAtOnce(request, 0, false) : 1;
  return WSAGetLastError() == WSA_IO_PENDING ? 1 : 0;
}

// ---- Files: head, file part and tail in one request; picking up after a cut-short one ----

int KAsyncReadWriteSocketBase::Transmit(void* file, KTransmitBuffers* buffers, DWORD length, DWORD offset) {
  if (transmit_ == nullptr) return Refuse(WSAEOPNOTSUPP);
  return transmit_->TransmitFileImpl(file, buffers, length, offset, this);
}

int KAsyncReadWriteSocketBase::TransmitImpl(void* file, KTransmitBuffers* buffers, OVERLAPPED* request) {
  if (socket_ == INVALID_SOCKET) return 0;
  if (transmit_file_ == nullptr || buffers == nullptr) return Refuse(WSAEOPNOTSUPP);
  const bool marked = inline_marked_;
  if (transmit_file_(socket_, static_cast<HANDLE>(file), buffers->LengthToSend(), 0, request, buffers->Record(), 0))
    return marked ? CompleteAtOnce(request, BytesOf(*request), false) : 1;
  const int error = WSAGetLastError();
  if (error == WSA_IO_PENDING) return 1;
  // No completion follows a refused request, so a failing sink must not turn it into a success.
  try {
    LogTransmitFailure(error);
  } catch (...) {
  }
  WSASetLastError(error);
  return 0;
}

void KAsyncReadWriteSocketBase::LogTransmitFailure(int error) {
  wirekit::detail::ErrorLine(session_, "TransmitFile [%s : %d] failed for error: %d!", AddressText(address_),
                             PortNumber(address_), error);
}

int KAsyncReadWriteSocketBase::ContinueToTransmit(KAsyncTransmitFileResultImpl& result) {
  try {
    KTransmitBuffers* rest = result.buffers;
    if (rest == nullptr) return Refuse(WSAEINVAL);
    const DWORD sent = result.bytes;
    if (sent == bytes_to_send_) {
      OnTransmitting(sent);
      return 1;
    }
    DWORD file_sent = 0;
    const bool in_tail = rest->Consume(sent, &file_sent) == KTransmitBuffers::kCutInTail;
    bytes_to_send_ = LessOrZero(bytes_to_send_, sent);
    // Once the cut falls inside the tail, the result carries no file part any more: its offset
    // and total go to 0, and the socket's bytes to send alone say what is left. Before that,
    // both move on by what went out.
    if (in_tail) {
      result.Offset = 0;
      result.total_length = 0;
    } else {
      result.Offset += file_sent;
      result.total_length = LessOrZero(result.total_length, sent);
    }
    // A length of 0 tells TransmitFile to send the whole file: once the file part is through,
    // only the buffers may go.
    void* file = rest->LengthToSend() != 0 ? result.file : nullptr;
    return TransmitImpl(file, rest, &result);
  } catch (...) {
    return 0;
  }
}

DWORD KAsyncReadWriteSocketBase::OnTransmitting(DWORD dwBytesTransferred) {
  try {
    wirekit::detail::TraceLine(session_, 1, "%s, BytesTransmited : %d, BytesToSend: %d",
                               "KAsyncReadWriteSocketBase::OnTransmitting(DWORD dwBytesTransferred)",
                               dwBytesTransferred, bytes_to_send_);
    bytes_to_send_ = LessOrZero(bytes_to_send_, dwBytesTransferred);
    time_last_transmitting_ = Now();
    return 0;
  } catch (...) {
    return 0;
  }
}

// ---- The reusable connection: finishing an accepted connection, disconnecting for the next ----

KAsyncReadWriteSocketBaseEx::KAsyncReadWriteSocketBaseEx(KAsyncSessionBase* session)
    : KAsyncReadWriteSocketBase(session),
      accept_result_(new KAsyncAcceptResultImplEx(session)),
      disconnect_result_(new KAsyncDisconnectResultImpl(session)) {
  accept_result_->client = this;
}

KAsyncReadWriteSocketBaseEx::KAsyncReadWriteSocketBaseEx(KAsyncSessionBase* session, DWORD readSize, DWORD sendSize,
                                                         DWORD options)
    : KAsyncReadWriteSocketBase(session, readSize, sendSize, options),
      accept_result_(new KAsyncAcceptResultImplEx(session)),
      disconnect_result_(new KAsyncDisconnectResultImpl(session)) {
  accept_result_->client = this;
}

KAsyncReadWriteSocketBaseEx::KAsyncReadWriteSocketBaseEx()
    : KAsyncReadWriteSocketBase(), accept_result_(nullptr), disconnect_result_(nullptr) {}

KAsyncReadWriteSocketBaseEx::~KAsyncReadWriteSocketBaseEx() {
  delete accept_result_;
  accept_result_ = nullptr;
  delete disconnect_result_;
  disconnect_result_ = nullptr;
}

int KAsyncReadWriteSocketBaseEx::OnBeforeConnect(KAsyncAcceptSocketBase* acceptor, KAsyncSessionBase* session) {
  try {
    if (acceptor == nullptr || !PrepareAcceptedHandle(acceptor->GetSocket())) return 0;
    if (((options_ & kOptionTransmit) || (style_ & kStyleAssociateOnly)) && !LoadTransmitFile()) return 0;
    if (session == nullptr || session->AssociateSocket(socket_, Key()) != 0 || GetLastError() == kAlreadyAssociated) {
      MarkForInlineCompletions();
      return 1;
    }
    const DWORD error = GetLastError();
    wirekit::detail::ErrorLine(session_, "CreateIoCompletionPort failed for error: %d!", error);
    return 0;
  } catch (...) {
    return 0;
  }
}

// The accepted handle takes over the listening socket's properties; the send buffer goes to 0
// so that overlapped sends use the caller's buffers directly. The receive buffer goes to 0 only
// when asked for (the header says why).
bool KAsyncReadWriteSocketBaseEx::PrepareAcceptedHandle(SOCKET listener) {
  DWORD seconds = 0;
  int length = sizeof(seconds);
  if (getsockopt(socket_, SOL_SOCKET, SO_CONNECT_TIME, reinterpret_cast<char*>(&seconds), &length) == SOCKET_ERROR)
    return false;
  if (setsockopt(socket_, SOL_SOCKET, SO_UPDATE_ACCEPT_CONTEXT, reinterpret_cast<const char*>(&listener),
                 sizeof(listener)) == SOCKET_ERROR)
    return false;
  const int zero = 0;
  if (setsockopt(socket_, SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char*>(&zero), sizeof(zero)) == SOCKET_ERROR)
    return false;
  if ((options_ & kOptionZeroReceiveBuffer) == 0) return true;
  return setsockopt(socket_, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&zero), sizeof(zero)) != SOCKET_ERROR;
}

int KAsyncReadWriteSocketBaseEx::Disconnect(KAsyncAcceptSocketBase* acceptor) {
  try {
    if (disconnect_result_ == nullptr) return Refuse(WSAEOPNOTSUPP);
    disconnect_result_->acceptor = acceptor;
    return DisconnectWith(disconnect_result_);
  } catch (...) {
    return 0;
  }
}
