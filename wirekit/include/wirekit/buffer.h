// wirekit/buffer.h - a byte buffer in whole pages of virtual memory, laid out as a WSABUF.
//
// The two fields are those of WSABUF (length, then pointer), so a KBufferImpl goes unchanged to
// WSARecv and WSASend as a one-entry buffer array. The length is both the logical size and the
// value that growth is tested against: shrinking keeps the block, growing beyond the length
// allocates a block of exactly the new size. Writes through Copy, the appending operators and
// operator[] must stay within the size the block was last allocated with; nothing is checked.
// The buffer owns its block alone and cannot be copied. Not thread-aware.
#pragma once

#include "wirekit/config.h"

class WIREKIT_API KBufferImpl {
 public:
  KBufferImpl();
  explicit KBufferImpl(unsigned long size);
  ~KBufferImpl();
  KBufferImpl(const KBufferImpl&) = delete;
  KBufferImpl& operator=(const KBufferImpl&) = delete;

  // Grows (losing the contents) only when size exceeds the length; the length becomes size.
  // When the platform refuses the block, the buffer has no block and length 0.
  KBufferImpl& Resize(unsigned long size);
  // As Resize; when growing with keep, the old length's bytes move to the new block.
  // Returns the length from before the call.
  unsigned long ResizeEx(unsigned long size, bool keep);
  // Copies count bytes to the start of the block; length = count.
  KBufferImpl& Copy(const char* data, unsigned long count);

  // Appending writes at data + length and adds to the length; it never allocates.
  KBufferImpl& operator+(const WSABUF& bytes);
  KBufferImpl& operator+(const char* text);      // without the terminating zero
  KBufferImpl& operator+(unsigned long value);   // 4 bytes, least significant first
  KBufferImpl& operator+(unsigned short value);  // 2 bytes, least significant first

  unsigned char operator[](unsigned long offset) const;
  operator unsigned int() const;
  operator char*() const;

  // Zeroes the first length bytes; the length stays.
  void Clear();
  // Releases the block; length 0. Returns 1.
  int Free();

 private:
  void Allocate(unsigned long size);
  void Release();

  unsigned long length_;
  char* data_;
};

static_assert(sizeof(KBufferImpl) == sizeof(WSABUF), "KBufferImpl must be exactly a WSABUF");
