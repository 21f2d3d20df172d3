// First-in, first-out byte queue kept in 1024-byte blocks: appending and taking never move
// bytes, and a block is freed as soon as it has been read out. Portable: no Windows headers.
#pragma once

#include <cstdint>
#include <memory>

#include "protocol/owning_ptr_list.h"

namespace scorelink {

struct ByteBlock {
  static constexpr int kSize = 1024;
  ByteBlock();
  ByteBlock(const ByteBlock&) = delete;
  ByteBlock& operator=(const ByteBlock&) = delete;

  // Empty when it could not be allocated: such a block holds nothing.
  std::unique_ptr<unsigned char[]> data;
  int read = 0;
  int write = 0;
  bool Unusable() const { return data == nullptr; }
};

class BlockBuffer : public OwningPtrList<ByteBlock> {
 public:
  ~BlockBuffer() override;

  // False, changing nothing, for a negative count; false too when memory ran out part-way (what
  // was stored stays counted).
  bool Append(const void* bytes, int32_t n);
  // Removes the first n bytes (copied to `destination` unless it is nullptr); false, changing
  // nothing, when fewer than n are held.
  bool Read(int32_t n, void* destination);
  // Copies up to the first n bytes; true when all n were there.
  bool Peek(int32_t n, void* destination) const;
  void Clear();
  int32_t Size() const { return size_; }

 private:
  int32_t size_ = 0;
};

}  // namespace scorelink
