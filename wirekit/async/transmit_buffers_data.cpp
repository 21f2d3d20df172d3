// Filling the head, the tail and the path of a transmission, and copying them.
#include <cstdio>
#include <cstring>
#include <new>

#include "wirekit/transmit_buffers.h"

namespace {

bool MissingBytes(const char* data, DWORD length) { return data == nullptr && length != 0; }

}  // namespace

int KTransmitBuffers::SetHead(const char* data, DWORD length) {
  // The head must stay in the own storage: TransmitFile reads it from there, and a copy of the
  // object copies only that storage.
  if (length > kHeadSize || MissingBytes(data, length)) return 0;
  if (length != 0) std::memmove(head_storage_, data, length);
  head_length_ = length;
  return 1;
}

// Storage already held is at least as long as the tail length: the length only shrinks between
// two SetTail calls (a cut-short transmission), so a longer tail is what needs a new block.
int KTransmitBuffers::SetTail(const char* data, DWORD length) {
  if (MissingBytes(data, length)) return 0;
  if (length > tail_length_) {
    char* grown = new (std::nothrow) char[length];
    if (grown == nullptr) return 0;
    delete[] static_cast<char*>(tail_);
    tail_ = grown;
  }
  if (length != 0) std::memmove(tail_, data, length);
  tail_length_ = length;
  return 1;
}

int KTransmitBuffers::SetPathName(const char* path) {
  // A cut path would name another file: refuse it rather than keep part of it.
  if (path == nullptr || std::strlen(path) >= kPathSize) return 0;
  std::snprintf(path_name_, sizeof(path_name_), "%s", path);
  return 1;
}

DWORD KTransmitBuffers::LengthToSend(DWORD length) {
  const DWORD previous = length_to_send_;
  length_to_send_ = length;
  return previous;
}

KTransmitBuffers& KTransmitBuffers::operator=(const KTransmitBuffers& other) {
  if (this == &other) return *this;
  std::memcpy(path_name_, other.path_name_, sizeof(path_name_));
  SetHead(other.head_storage_, other.head_length_);
  SetTail(static_cast<const char*>(other.tail_), other.tail_length_);
  length_to_send_ = other.length_to_send_;
  return *this;
}
