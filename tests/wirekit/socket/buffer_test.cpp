// KBufferImpl: page-granular memory laid out as a WSABUF, with its block and length rules.
#include <wirekit/buffer.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

char* Data(const KBufferImpl& buffer) { return static_cast<char*>(buffer); }
// This is the length in the descriptor, which may be smaller than the block behind it.
unsigned int Length(const KBufferImpl& buffer) { return static_cast<unsigned int>(buffer); }

// Writes straight into the block and leaves the length alone. The caller must keep the count
// within the block.
void Fill(KBufferImpl& buffer, unsigned long count, char value) { std::memset(Data(buffer), value, count); }

// Checks the half-open range from `from` up to but not including `to`. The range may lie beyond
// the length, as long as it stays inside the block.
bool AllBytesAre(const KBufferImpl& buffer, unsigned long from, unsigned long to, unsigned char value) {
  for (unsigned long i = from; i < to; ++i) {
    if (buffer[i] != value) return false;
  }
  return true;
}

TEST(BufferTest, IsAWsabufOverCommittedPages) {
  KBufferImpl buffer(100);
  // Valid because the object begins with the length and the pointer in WSABUF order, so it can be
  // passed where Winsock expects one.
  const WSABUF* descriptor = reinterpret_cast<const WSABUF*>(&buffer);
  EXPECT_EQ(100u, descriptor->len);
  EXPECT_EQ(Data(buffer), descriptor->buf);

  MEMORY_BASIC_INFORMATION region;
  ASSERT_NE(0u, VirtualQuery(Data(buffer), &region, sizeof(region)));
  // The data starts at the base of its own allocation, with no header before it. For 100 bytes the
  // region is still a whole number of 4096-byte pages.
  EXPECT_EQ(region.AllocationBase, static_cast<void*>(Data(buffer)));
  EXPECT_EQ(static_cast<DWORD>(MEM_COMMIT), region.State);
  EXPECT_EQ(static_cast<DWORD>(PAGE_READWRITE), region.Protect);
  EXPECT_EQ(0u, region.RegionSize % 4096);
}

// Freeing an empty buffer succeeds, and so does freeing it again.
TEST(BufferTest, EmptyBuffersHaveNoBlock) {
  KBufferImpl none;
  KBufferImpl zero(0);
  for (KBufferImpl* buffer : {&none, &zero}) {
    EXPECT_EQ(nullptr, Data(*buffer));
    EXPECT_EQ(0u, Length(*buffer));
    buffer->Clear();  // writes nothing, so it must not touch the missing block
    EXPECT_EQ(1, buffer->Free());
    EXPECT_EQ(1, buffer->Free());
    EXPECT_EQ(0u, Length(*buffer));
  }
}

TEST(BufferTest, AppendsWriteLittleEndianBehindTheLengthInTheSameBlock) {
  KBufferImpl buffer(4096);
  char* block = Data(buffer);
  // Shrinking to zero keeps the 4096-byte block, so the appends below have room without a new
  // allocation.
  buffer.Resize(0);
  buffer + 0x01020304UL;
  EXPECT_EQ(4u, Length(buffer));
  EXPECT_EQ(block, Data(buffer));
  const unsigned char expected[] = {4, 3, 2, 1};
  EXPECT_EQ(0, std::memcmp(expected, block, sizeof(expected)));

  const char tail[] = {'x', 'y'};
  WSABUF bytes = {sizeof(tail), const_cast<char*>(tail)};
  // Each + changes the buffer itself and returns it, so the chain appends from left to right: 4
  // bytes already there, then 2, 2 and 2 make 10.
  buffer + static_cast<unsigned short>(0xA0B0) + "ok" + bytes;
  // The eleventh byte lies behind the length and is still the zero of the fresh page.
  const unsigned char all[] = {4, 3, 2, 1, 0xB0, 0xA0, 'o', 'k', 'x', 'y', 0};
  EXPECT_EQ(10u, Length(buffer));
  EXPECT_EQ(0, std::memcmp(all, block, sizeof(all)));  // no terminating zero was appended
}

TEST(BufferTest, ShrinkingKeepsTheBlockAndGrowingPastTheLengthReplacesIt) {
  KBufferImpl buffer(8192);
  char* block = Data(buffer);
  Fill(buffer, 8192, '\x5A');

  buffer.Resize(16);
  EXPECT_EQ(block, Data(buffer));
  EXPECT_EQ(16u, Length(buffer));
  // Looks at the whole old block, past the new length of 16: shrinking changes only the length.
  EXPECT_TRUE(AllBytesAre(buffer, 0, 8192, 0x5A));

  // Growth is tested against the length, not the block: 16 -> 32 allocates anew, and the
  // fresh pages hold none of the old bytes.
  buffer.Resize(32);
  EXPECT_EQ(32u, Length(buffer));
  EXPECT_TRUE(AllBytesAre(buffer, 0, 32, 0));
}

// The cases cover shrinking with and without keep, an unchanged length, growth over several pages,
// and growth by one byte past a full page.
TEST(BufferTest, ResizeExKeepsTheOldBytesAndReturnsTheOldLength) {
  struct Case {
    unsigned long from, to;
    bool keep;
    bool reallocates;
  } cases[] = {
      {100, 50, true, false},  {100, 50, false, false},  {100, 100, true, false},
      {100, 9000, true, true}, {4096, 4097, true, true},
  };
  for (const Case& c : cases) {
    KBufferImpl buffer(c.from);
    char* block = Data(buffer);
    // The pattern repeats only after 256 bytes, so bytes copied to a wrong offset would show. The
    // values wrap: index 37 gives 259, stored as 3.
    for (unsigned long i = 0; i < c.from; ++i) block[i] = static_cast<char>(i * 7);
    EXPECT_EQ(c.from, buffer.ResizeEx(c.to, c.keep)) << c.from << " -> " << c.to;
    EXPECT_EQ(c.to, Length(buffer));
    if (!c.reallocates) {
      EXPECT_EQ(block, Data(buffer));
    }
    // Only the smaller of the two lengths can have survived: 50 for 100 -> 50, and 100 for 100 ->
    // 9000.
    const unsigned long kept = c.from < c.to ? c.from : c.to;
    for (unsigned long i = 0; i < kept; ++i) {
      ASSERT_EQ(static_cast<unsigned char>(i * 7), buffer[i]) << c.from << " -> " << c.to << " @" << i;
    }
  }
}

// 128 bytes would fit in the page that already holds the 64, yet the block is replaced, and
// without keep nothing is carried over.
TEST(BufferTest, ResizeExWithoutKeepLosesTheContents) {
  KBufferImpl buffer(64);
  Fill(buffer, 64, '\x11');
  EXPECT_EQ(64u, buffer.ResizeEx(128, false));
  EXPECT_TRUE(AllBytesAre(buffer, 0, 128, 0));
}

TEST(BufferTest, CopyAndClearWorkOnTheLengthOnly) {
  KBufferImpl buffer(32);
  Fill(buffer, 32, '\x77');
  // Copy sets the length to the count it was given, here from 32 down to 4, and does not append.
  buffer.Copy("abcd", 4);
  EXPECT_EQ(4u, Length(buffer));
  EXPECT_EQ(0, std::memcmp("abcd", Data(buffer), 4));

  buffer.Clear();
  EXPECT_EQ(4u, Length(buffer));
  EXPECT_TRUE(AllBytesAre(buffer, 0, 4, 0));
  EXPECT_TRUE(AllBytesAre(buffer, 4, 32, 0x77));

  // With length 0 there is nothing to clear, although the block is still there.
  buffer.Resize(0);
  buffer.Clear();
  EXPECT_TRUE(AllBytesAre(buffer, 4, 32, 0x77));
}

}  // namespace
