#include "protocol/block_buffer.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace scorelink {

ByteBlock::ByteBlock() : data(new (std::nothrow) unsigned char[kSize]) {}

BlockBuffer::~BlockBuffer() = default;

bool BlockBuffer::Append(const void* bytes, int32_t n) {
  // A negative count would shrink the count below the bytes the blocks hold, and the queue
  // would hand out stale bytes later.
  if (n < 0) return false;
  const unsigned char* from = static_cast<const unsigned char*>(bytes);
  int32_t left = n;
  while (left > 0) {
    ByteBlock* last = Last();
    if (last && !last->Unusable() && last->write < ByteBlock::kSize) {
      int32_t k = std::min(left, ByteBlock::kSize - last->write);
      std::memcpy(last->data.get() + last->write, from, k);
      last->write += k;
      from += k;
      left -= k;
      continue;
    }
    // Out of memory: the count keeps to what was stored, so the queue stays consistent.
    ByteBlock* block = new (std::nothrow) ByteBlock();
    if (block) AddLast(block);
    if (!block || block->Unusable()) {
      size_ += n - left;
      return false;
    }
  }
  size_ += n;
  return true;
}

bool BlockBuffer::Read(int32_t n, void* destination) {
  if (n > size_) return false;
  unsigned char* to = static_cast<unsigned char*>(destination);
  int32_t taken = 0;
  while (taken < n && !Empty()) {
    ByteBlock* first = First();
    int32_t k = std::min(first->write - first->read, n - taken);
    if (to && k > 0) std::memcpy(to + taken, first->data.get() + first->read, k);
    first->read += k;
    taken += k;
    if (first->read >= first->write) RemoveFirst();
  }
  size_ -= taken;
  return true;
}

bool BlockBuffer::Peek(int32_t n, void* destination) const {
  unsigned char* to = static_cast<unsigned char*>(destination);
  int32_t copied = 0;
  for (const ByteBlock* block : Items()) {
    if (copied >= n) break;
    int32_t k = std::min(block->write - block->read, n - copied);
    if (k > 0) std::memcpy(to + copied, block->data.get() + block->read, k);
    copied += k;
  }
  return copied >= n;
}

void BlockBuffer::Clear() {
  RemoveAll();
  size_ = 0;
}

}  // namespace scorelink
