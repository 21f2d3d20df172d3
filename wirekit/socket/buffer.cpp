/*
 * Keeps one block of pages with a length that serves both as the size and as the append position.
 * The + operators write behind that length in this same object and advance it, without growing the
 * block. A caller therefore reserves room first: Resize(64) then Resize(0) leaves a 64-byte block
 * with appending at offset 0.
 */
#include "wirekit/buffer.h"

#include <cstring>

#include "socket/page_memory.h"

KBufferImpl::KBufferImpl() : length_(0), data_(nullptr) {}

KBufferImpl::KBufferImpl(unsigned long size) : length_(0), data_(nullptr) { Allocate(size); }

KBufferImpl::~KBufferImpl() { Release(); }

// Overwrites data_ without releasing it, so the caller must have released or saved the old block.
// A refused allocation leaves length 0.
void KBufferImpl::Allocate(unsigned long size) {
  data_ = wirekit::detail::AllocatePages(size);
  length_ = data_ ? size : 0;
}

void KBufferImpl::Release() {
  wirekit::detail::ReleasePages(data_);
  data_ = nullptr;
  length_ = 0;
}

KBufferImpl& KBufferImpl::Resize(unsigned long size) {
  ResizeEx(size, false);
  return *this;
}

unsigned long KBufferImpl::ResizeEx(unsigned long size, bool keep) {
  const unsigned long old_length = length_;
  // Shrinking keeps the block and lowers only the length. The former capacity is not remembered:
  // going from 100 to 40 and then to 80 allocates anew.
  if (old_length >= size) {
    length_ = size;
    return old_length;
  }
  char* old_block = data_;
  if (keep) {
    // The new block comes first so that the old bytes can be moved into it.
    Allocate(size);
    if (data_ && old_block) std::memcpy(data_, old_block, old_length);
    wirekit::detail::ReleasePages(old_block);
  } else {
    Release();
    Allocate(size);
  }
  return old_length;
}

// The block must already hold count bytes; the previous contents and length are replaced.
KBufferImpl& KBufferImpl::Copy(const char* data, unsigned long count) {
  if (count) std::memcpy(data_, data, count);
  length_ = count;
  return *this;
}

KBufferImpl& KBufferImpl::operator+(const WSABUF& bytes) {
  if (bytes.len) std::memcpy(data_ + length_, bytes.buf, bytes.len);
  length_ += bytes.len;
  return *this;
}

KBufferImpl& KBufferImpl::operator+(const char* text) {
  const unsigned long count = static_cast<unsigned long>(std::strlen(text));
  if (count) std::memcpy(data_ + length_, text, count);
  length_ += count;
  return *this;
}

KBufferImpl& KBufferImpl::operator+(unsigned long value) {
  // Lowest byte first, whatever the host's order: 0x12345678 is stored as 78 56 34 12.
  for (int i = 0; i < 4; ++i) data_[length_ + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  length_ += 4;
  return *this;
}

KBufferImpl& KBufferImpl::operator+(unsigned short value) {
  data_[length_] = static_cast<char>(value & 0xFF);
  data_[length_ + 1] = static_cast<char>(value >> 8);
  length_ += 2;
  return *this;
}

unsigned char KBufferImpl::operator[](unsigned long offset) const { return static_cast<unsigned char>(data_[offset]); }

KBufferImpl::operator unsigned int() const { return length_; }

KBufferImpl::operator char*() const { return data_; }

void KBufferImpl::Clear() {
  if (length_) std::memset(data_, 0, length_);
}

int KBufferImpl::Free() {
  Release();
  return 1;
}
