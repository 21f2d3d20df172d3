// Head, tail and file length of one transmission: filling them, copying them, and moving them on
// past the bytes that a cut-short transmission sent.
#include "wirekit/transmit_buffers.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace {

bool MissingBytes(const char* data, DWORD length) { return data == nullptr && length != 0; }

// Moves the unsent rest of a block to its start; returns the rest's length.
DWORD KeepRest(char* block, DWORD length, DWORD sent) {
  if (sent >= length) return 0;
  std::memmove(block, block + sent, length - sent);
  return length - sent;
}

}  // namespace

KTransmitBuffers::KTransmitBuffers()
    : head_(head_storage_), head_length_(0), tail_(nullptr), tail_length_(0), length_to_send_(0) {
  std::memset(path_name_, 0, sizeof(path_name_));
  std::memset(head_storage_, 0, sizeof(head_storage_));
}

KTransmitBuffers::~KTransmitBuffers() {
  delete[] static_cast<char*>(tail_);
  tail_ = nullptr;
  head_ = nullptr;
}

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

KTransmitBuffers::Part KTransmitBuffers::Consume(DWORD sent, DWORD* fileBytes) {
  DWORD file_sent = 0;
  Part cut = kCutInHead;
  if (sent < head_length_) {
    head_length_ = KeepRest(head_storage_, head_length_, sent);
  } else if (sent - head_length_ <= length_to_send_) {
    file_sent = sent - head_length_;
    length_to_send_ -= file_sent;
    head_length_ = 0;
    cut = kCutInFile;
  } else {
    file_sent = length_to_send_;
    const DWORD tail_sent = sent - head_length_ - length_to_send_;
    tail_length_ = KeepRest(static_cast<char*>(tail_), tail_length_, tail_sent);
    head_length_ = 0;
    length_to_send_ = 0;
    cut = kCutInTail;
  }
  if (fileBytes != nullptr) *fileBytes = file_sent;
  return cut;
}
