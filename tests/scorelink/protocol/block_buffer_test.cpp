// The byte queue under the receive buffer and the send queue.
#include "protocol/block_buffer.h"

#include <gtest/gtest.h>

#include <string>

using scorelink::BlockBuffer;
using scorelink::ByteBlock;

namespace {

std::string Pattern(size_t n) {
  std::string bytes(n, '\0');
  // The step of 7 shares no factor with 256, so the values repeat after 256 bytes and not sooner;
  // lost, doubled or swapped bytes nearby show up in a comparison.
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>(i * 7 + 1);
  return bytes;
}

// Takes everything held, so the buffer is empty afterwards and the tests can check that its blocks
// are gone.
std::string ReadAll(BlockBuffer& buffer) {
  std::string out(buffer.Size(), '\0');
  EXPECT_TRUE(buffer.Read(buffer.Size(), &out[0]));
  return out;
}

}  // namespace

TEST(BlockBuffer, BlocksFillUpToTheirSizeBeforeANewOneIsAdded) {
  BlockBuffer buffer;
  EXPECT_TRUE(buffer.Append("", 0));
  EXPECT_EQ(buffer.Count(), 0u) << "nothing appended, no block";
  std::string bytes = Pattern(ByteBlock::kSize + 1);
  buffer.Append(bytes.data(), ByteBlock::kSize);
  EXPECT_EQ(buffer.Count(), 1u);
  // `write` equal to the block size means the block is full, so the single byte appended next has
  // to open a second one.
  EXPECT_EQ(buffer.First()->write, ByteBlock::kSize);
  buffer.Append(bytes.data() + ByteBlock::kSize, 1);
  EXPECT_EQ(buffer.Count(), 2u);
  EXPECT_EQ(buffer.Size(), ByteBlock::kSize + 1);
  EXPECT_EQ(ReadAll(buffer), bytes);
}

TEST(BlockBuffer, ReadKeepsOrderAcrossBlocksAndFreesThemAsTheyEmpty) {
  BlockBuffer buffer;
  std::string bytes = Pattern(3000);
  // Pieces of 700 bytes don't line up with the blocks, so appends get split across them; the fifth
  // piece is the remaining 200 bytes.
  for (size_t at = 0; at < bytes.size(); at += 700)
    buffer.Append(bytes.data() + at, std::min<size_t>(700, bytes.size() - at));
  std::string first(1500, '\0');
  ASSERT_TRUE(buffer.Read(1500, &first[0]));
  EXPECT_EQ(first, bytes.substr(0, 1500));
  EXPECT_EQ(buffer.Size(), 1500);
  EXPECT_EQ(buffer.Count(), 2u) << "the first block was freed once read out";
  ASSERT_TRUE(buffer.Read(10, nullptr)) << "reading without a destination discards";
  // 1500 bytes were read and 10 discarded, so the rest starts at 1510.
  EXPECT_EQ(ReadAll(buffer), bytes.substr(1510));
  EXPECT_EQ(buffer.Count(), 0u) << "reading exactly the count frees every block";
}

TEST(BlockBuffer, ReadingMoreThanHeldFailsAndChangesNothing) {
  BlockBuffer buffer;
  buffer.Append("abcdef", 6);
  // Zeroed beforehand so that a partial copy by the failing read would be noticed.
  char out[8] = {0};
  EXPECT_FALSE(buffer.Read(7, out));
  EXPECT_EQ(buffer.Size(), 6);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(ReadAll(buffer), "abcdef");
}

TEST(BlockBuffer, PeekCopiesWithoutTaking) {
  BlockBuffer buffer;
  std::string bytes = Pattern(1100);
  buffer.Append(bytes.data(), 1100);
  std::string peeked(1050, '\0');
  EXPECT_TRUE(buffer.Peek(1050, &peeked[0])) << "across the block boundary";
  EXPECT_EQ(peeked, bytes.substr(0, 1050));
  std::string more(1200, '\0');
  // Unlike `Read`, which copies nothing when too little is held, `Peek` fills in the 1100 bytes it
  // has and still returns false.
  EXPECT_FALSE(buffer.Peek(1200, &more[0])) << "fewer held than wanted";
  EXPECT_EQ(more.substr(0, 1100), bytes) << "what is there is still copied";
  EXPECT_EQ(buffer.Size(), 1100);
}

TEST(BlockBuffer, ANegativeCountAppendsNothingAndKeepsTheCount) {
  BlockBuffer buffer;
  buffer.Append("abc", 3);
  // Were the count simply added, the size would drop to 3 - 2 = 1 and no longer match the bytes
  // held; the append that follows must land right behind "abc".
  EXPECT_FALSE(buffer.Append("def", -2));
  EXPECT_EQ(buffer.Size(), 3);
  buffer.Append("def", 3);
  EXPECT_EQ(ReadAll(buffer), "abcdef");
  EXPECT_EQ(buffer.Count(), 0u);
}

TEST(BlockBuffer, ClearEmptiesAndTheBufferStaysUsable) {
  BlockBuffer buffer;
  std::string bytes = Pattern(2500);
  buffer.Append(bytes.data(), 2500);
  buffer.Clear();
  EXPECT_EQ(buffer.Size(), 0);
  EXPECT_EQ(buffer.Count(), 0u);
  // No block is left after `Clear`, so this append has to start from a new one.
  buffer.Append("xyz", 3);
  EXPECT_EQ(ReadAll(buffer), "xyz");
}
