// wirekit/connection_helper.h - a small base that owns a send buffer for a connection.
//
// The four 32-bit values and two single-byte values are carried for subclasses, which decide
// their meaning; this class neither sets nor reads them. A copy carries them over and gets a
// send buffer of its own holding the same bytes, so two objects never share one block.
// Virtual operations in slot order: destructor.
#pragma once

#include "wirekit/buffer.h"
#include "wirekit/config.h"

class WIREKIT_API KConnectionHelperBase {
 public:
  enum { kSendBufferSize = 10240 };

  KConnectionHelperBase();
  KConnectionHelperBase(const KConnectionHelperBase& other);
  KConnectionHelperBase& operator=(const KConnectionHelperBase& other);
  virtual ~KConnectionHelperBase();

  KBufferImpl& BufferToSend();

 protected:
  KBufferImpl send_buffer_;
  // Left to subclasses; zero at construction so that a copy never reads indeterminate values.
  unsigned long values_[4];
  unsigned char flags_[2];

 private:
  void CopyFrom(const KConnectionHelperBase& other);
};
