// One TCP connection driven through a completion port: construction, adoption of a handle and
// the socket's clocks. The rest of the class is in the files beside this one, one role each:
//   read_write_socket_requests.cpp     reads and writes, the request step under every one
//   read_write_socket_inline.cpp       requests that finished at once (option 0x8)
//   read_write_socket_idle.cpp         lean idle reads (option 0x10)
//   read_write_socket_bookkeeping.cpp  what the handlers book for a completed read or write
//   read_write_socket_close.cpp        close, artificial close completion, reuse
//   read_write_socket_transmit.cpp     file transmissions
//   read_write_socket_ex.cpp           the reusable connection that an acceptor accepts into
#include "wirekit/read_write_socket.h"

#include <cstring>

#include "async/idle_read.h"
#include "async/read_write_steps.h"
#include "async/winsock_steps.h"

namespace {

// The published layout holds a plain pointer in each owning member's place.
static_assert(sizeof(std::unique_ptr<KAsyncReadImpl>) == sizeof(KAsyncReadImpl*), "owner changes the layout");
static_assert(sizeof(std::unique_ptr<WSABUF[]>) == sizeof(WSABUF*), "owner changes the layout");

std::unique_ptr<WSABUF[]> NewDescriptorList(KBufferImpl& first) {
  std::unique_ptr<WSABUF[]> list(new WSABUF[KAsyncReadWriteSocketBase::kDescriptorCount]);
  std::memset(list.get(), 0, sizeof(WSABUF) * KAsyncReadWriteSocketBase::kDescriptorCount);
  list[0] = *reinterpret_cast<WSABUF*>(&first);
  return list;
}

}  // namespace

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
  if (options & kOptionRead) read_.reset(new KAsyncReadImpl(session));
  if ((options & (kOptionLeanIdle | kOptionGrowingRead)) && read_ != nullptr)
    idle_read_.reset(new IdleRead(this, options));
  if (options & kOptionWrite) {
    write_.reset(new KAsyncWriteImpl(session));
    send_list_ = NewDescriptorList(send_buffer_);
  }
  if (options & kOptionTransmit) transmit_.reset(new KAsyncTransmitFileImpl(session));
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
      read_count_(0),
      buffers_count_(0),
      written_tally_(0),
      tally_switch_(0),
      read_operations_(0),
      write_operations_(0),
      need_to_write_operations_(0),
      options_(0),
      transmit_block_size_(0),
      transmit_file_(nullptr),
      completion_port_(nullptr),
      inline_marked_(false) {}

// The lists, operations and the idle wait go with their owners after this body.
KAsyncReadWriteSocketBase::~KAsyncReadWriteSocketBase() {
  Close();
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

bool KAsyncReadWriteSocketBase::LoadTransmitFile() {
  if (!wirekit::detail::LoadExtensionFunction(socket_, WSAID_TRANSMITFILE, transmit_file_)) return false;
  if (transmit_block_size_ == 0) transmit_block_size_ = kDefaultTransmitBlock;
  return true;
}

DWORD KAsyncReadWriteSocketBase::OnConnected(DWORD) {
  connect_time_ = wirekit::detail::Now();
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
