// Construction, adoption of a handle and the socket's clocks.
#include "wirekit/read_write_socket.h"

#include <cstring>
#include <ctime>

#include "async/extension_function.h"

namespace {

WSABUF* NewDescriptorList(KBufferImpl& first) {
  WSABUF* list = new WSABUF[KAsyncReadWriteSocketBase::kDescriptorCount];
  std::memset(list, 0, sizeof(WSABUF) * KAsyncReadWriteSocketBase::kDescriptorCount);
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
  if (options & kOptionRead) read_ = new KAsyncReadImpl(session);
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
      transmit_file_(nullptr) {}

KAsyncReadWriteSocketBase::~KAsyncReadWriteSocketBase() {
  Close();
  delete[] read_list_;
  delete[] send_list_;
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
    return 1;
  }
  if ((options_ & kOptionTransmit) && !LoadTransmitFile()) return 0;
  return associate() ? 1 : 0;
}

bool KAsyncReadWriteSocketBase::LoadTransmitFile() {
  void* entry = nullptr;
  if (!wirekit_async::LoadExtensionFunction(socket_, WSAID_TRANSMITFILE, &entry)) return false;
  transmit_file_ = reinterpret_cast<LPFN_TRANSMITFILE>(entry);
  if (transmit_block_size_ == 0) transmit_block_size_ = kDefaultTransmitBlock;
  return true;
}

DWORD KAsyncReadWriteSocketBase::OnConnected(DWORD) {
  connect_time_ = static_cast<long>(std::time(nullptr));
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
