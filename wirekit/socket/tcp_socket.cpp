/*
 * Collects received bytes in one fixed buffer and stamps the time of traffic. Read passes the free
 * part to recv and reports the count to OnReading, which advances bytes_read_ and so decides where
 * the next Read writes. Send leaves the transfer to the base class.
 */
#include "wirekit/tcp_socket.h"

#include <ctime>

namespace {

long Now() { return static_cast<long>(std::time(nullptr)); }

}  // namespace

KTCPSocketBase::KTCPSocketBase() : KTCPSocketBase(nullptr) {}

KTCPSocketBase::KTCPSocketBase(KSyncSessionBase* session)
    : KSyncSocketBase(session),
      bytes_to_read_(0),
      bytes_read_(0),
      read_buffer_(kReadBufferSize),
      time_last_reading_(0),
      time_last_writing_(0) {}

// Free leaves a null block behind, so the member's own destructor then has nothing to release.
KTCPSocketBase::~KTCPSocketBase() { read_buffer_.Free(); }

int KTCPSocketBase::Read() {
  const unsigned long capacity = read_buffer_;
  if (bytes_read_ >= capacity) return 0;
  char* free_part = static_cast<char*>(read_buffer_) + bytes_read_;
  // With 8000 bytes already read, at most 96 more are requested.
  const int received = ::recv(socket_, free_part, static_cast<int>(capacity - bytes_read_), 0);
  if (received == SOCKET_ERROR) return 0;
  // A virtual call: an override must call this class's version, or bytes_read_ stays put and the
  // next Read overwrites the new data.
  OnReading(static_cast<unsigned long>(received));
  return 1;
}

int KTCPSocketBase::Send(const char* data, unsigned long size) {
  const int result = KSocketBase::Send(data, size);
  if (result != SOCKET_ERROR) time_last_writing_ = Now();
  return result;
}

int KTCPSocketBase::Close() {
  bytes_read_ = 0;
  bytes_to_read_ = 0;
  return KSocketBase::Close();
}

unsigned long KTCPSocketBase::OnReading(unsigned long count) {
  // Taken before the count is added: 100 bytes read plus 50 new ones gives offset 100 and a total
  // of 150.
  const unsigned long offset = bytes_read_;
  bytes_read_ += count;
  time_last_reading_ = Now();
  return offset;
}

unsigned long KTCPSocketBase::OnSending(unsigned long count) { return count; }

KBufferImpl& KTCPSocketBase::GetBufferToRead() { return read_buffer_; }

unsigned long& KTCPSocketBase::GetBytesRead() { return bytes_read_; }

unsigned long& KTCPSocketBase::GetBytesToRead() { return bytes_to_read_; }

long KTCPSocketBase::TimeLastReading() const { return time_last_reading_; }

long KTCPSocketBase::TimeLastWriting() const { return time_last_writing_; }
