// wirekit/tcp_socket.h - a blocking TCP socket with its own read buffer and time stamps.
//
// Read() receives behind the bytes already read and never compacts: the user consumes data and
// lowers GetBytesRead(), or calls Close(). Read, Send and Close hide the base operations of the
// same names (they are not virtual). Time stamps are seconds since 1970-01-01 UTC, 0 until set.
// Virtual operations in slot order: destructor, OnReading, OnSending.
#pragma once

#include "wirekit/buffer.h"
#include "wirekit/config.h"
#include "wirekit/sync_socket.h"

class WIREKIT_API KTCPSocketBase : public KSyncSocketBase {
 public:
  enum { kReadBufferSize = 8096 };

  KTCPSocketBase();
  explicit KTCPSocketBase(KSyncSessionBase* session);
  ~KTCPSocketBase() override;

  // Receives once into the free part of the read buffer. 0 when the buffer is full (nothing
  // received, last error untouched) or recv failed; otherwise OnReading(count) and 1, also
  // for the count 0 of an orderly close.
  int Read();
  // Platform result; stamps the time of last writing unless it is SOCKET_ERROR.
  int Send(const char* data, unsigned long size);
  // Resets both counters, then closes as KSocketBase::Close.
  int Close();

  // Adds to bytes read and stamps the time of last reading; returns the offset of the new data.
  virtual unsigned long OnReading(unsigned long count);
  // Returns its argument; the library never calls it.
  virtual unsigned long OnSending(unsigned long count);

  KBufferImpl& GetBufferToRead();
  unsigned long& GetBytesRead();
  unsigned long& GetBytesToRead();
  long TimeLastReading() const;
  long TimeLastWriting() const;

 protected:
  unsigned long bytes_to_read_;
  unsigned long bytes_read_;
  KBufferImpl read_buffer_;
  long time_last_reading_;
  long time_last_writing_;
};
