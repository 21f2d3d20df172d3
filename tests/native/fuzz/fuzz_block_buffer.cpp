// The byte queue against a plain deque: every append, read, peek and clear keeps the same bytes
// in the same order, copies no more than asked into an exactly sized buffer, and frees its
// blocks as they are read out.
#include <cstring>
#include <deque>
#include <memory>

#include "fuzz_check.h"
#include "protocol/block_buffer.h"

using scorelink::BlockBuffer;
using scorelink::ByteBlock;

namespace {

void CheckFront(const std::deque<unsigned char>& model, const unsigned char* bytes, size_t n) {
  for (size_t i = 0; i < n; ++i) FUZZ_CHECK(bytes[i] == model[i]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in(data, size);
  BlockBuffer buffer;
  std::deque<unsigned char> model;
  uint8_t next = 0;  // appended bytes count up, so that a byte out of order shows
  while (!in.Empty()) {
    const uint8_t op = in.Byte();
    // Counts up to three blocks' worth, and now and then a negative one.
    int32_t n = static_cast<int32_t>(in.U16() % (3 * ByteBlock::kSize + 1));
    if (op & 0x80) n = -n - 1;
    const int32_t held = buffer.Size();
    switch (op % 4) {
      case 0: {
        std::unique_ptr<unsigned char[]> bytes(new unsigned char[n > 0 ? n : 1]);
        for (int32_t i = 0; i < n; ++i) bytes[i] = next++;
        bool ok = buffer.Append(bytes.get(), n);
        FUZZ_CHECK(ok == (n >= 0));
        for (int32_t i = 0; i < n; ++i) model.push_back(bytes[i]);
        break;
      }
      case 1: {
        const bool copy = op & 0x40;
        std::unique_ptr<unsigned char[]> to(n > 0 ? new unsigned char[n] : nullptr);
        bool ok = buffer.Read(n, copy ? to.get() : nullptr);
        if (n < 0) {
          FUZZ_CHECK(buffer.Size() == held);
        } else if (n > held) {
          FUZZ_CHECK(!ok);
          FUZZ_CHECK(buffer.Size() == held);
        } else {
          FUZZ_CHECK(ok);
          if (copy) CheckFront(model, to.get(), n);
          model.erase(model.begin(), model.begin() + n);
        }
        break;
      }
      case 2: {
        std::unique_ptr<unsigned char[]> to(n > 0 ? new unsigned char[n] : nullptr);
        bool ok = buffer.Peek(n, to.get());
        if (n >= 0) {
          FUZZ_CHECK(ok == (n <= held));
          CheckFront(model, to.get(), n < held ? n : held);
        }
        FUZZ_CHECK(buffer.Size() == held);
        break;
      }
      case 3:
        buffer.Clear();
        model.clear();
        break;
    }
    const size_t count = static_cast<size_t>(buffer.Size());
    FUZZ_CHECK(count == model.size());
    // Read-out blocks are gone: the bytes held fill all blocks but the first and the last.
    FUZZ_CHECK(buffer.Count() <= (count + ByteBlock::kSize - 1) / ByteBlock::kSize + 1);
    if (count == 0) FUZZ_CHECK(buffer.Count() == 0);
  }
  // What is left comes out whole and in order.
  std::unique_ptr<unsigned char[]> rest(new unsigned char[model.size() + 1]);
  FUZZ_CHECK(buffer.Read(static_cast<int32_t>(model.size()), rest.get()));
  CheckFront(model, rest.get(), model.size());
  FUZZ_CHECK(buffer.Empty());
  return 0;
}
