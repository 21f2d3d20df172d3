/*
 * Holds a send buffer and two value arrays that are copied as a unit. Copy construction and
 * assignment both go through CopyFrom, which gives the target its own bytes.
 */
#include "wirekit/connection_helper.h"

#include <cstring>

KConnectionHelperBase::KConnectionHelperBase() : send_buffer_(kSendBufferSize), values_(), flags_() {}

// Starts with an empty buffer, since CopyFrom allocates just the length that the source has in
// use.
KConnectionHelperBase::KConnectionHelperBase(const KConnectionHelperBase& other) : send_buffer_(), values_(), flags_() {
  CopyFrom(other);
}

KConnectionHelperBase& KConnectionHelperBase::operator=(const KConnectionHelperBase& other) {
  if (this != &other) CopyFrom(other);
  return *this;
}

KConnectionHelperBase::~KConnectionHelperBase() { send_buffer_.Free(); }

KBufferImpl& KConnectionHelperBase::BufferToSend() { return send_buffer_; }

// The bytes are copied, never the block: each object releases only its own.
void KConnectionHelperBase::CopyFrom(const KConnectionHelperBase& other) {
  const unsigned long length = other.send_buffer_;
  send_buffer_.Resize(length);
  // The pointer is null when Resize could not get a block; the values and flags are still copied
  // then.
  if (length && static_cast<char*>(send_buffer_)) {
    std::memcpy(static_cast<char*>(send_buffer_), static_cast<char*>(other.send_buffer_), length);
  }
  std::memcpy(values_, other.values_, sizeof(values_));
  std::memcpy(flags_, other.flags_, sizeof(flags_));
}
