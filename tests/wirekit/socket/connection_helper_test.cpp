// KConnectionHelperBase: the send buffer it owns, and copies that never share it.
#include <wirekit/connection_helper.h>

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Opens the protected arrays of the base to the tests. The index is not checked.
class Helper : public KConnectionHelperBase {
 public:
  unsigned long& Value(int i) { return values_[i]; }
  unsigned char& Flag(int i) { return flags_[i]; }
};

TEST(ConnectionHelperTest, OwnsASendBufferOf10240Bytes) {
  Helper helper;
  EXPECT_EQ(10240u, static_cast<unsigned int>(helper.BufferToSend()));
  EXPECT_NE(nullptr, static_cast<char*>(helper.BufferToSend()));
  EXPECT_EQ(0u, helper.Value(0));
  EXPECT_EQ(0u, helper.Flag(1));
}

// Checks the copy constructor and the assignment: both must duplicate the buffer, because each
// helper frees its own.
TEST(ConnectionHelperTest, CopiesCarryTheValuesAndBytesInABlockOfTheirOwn) {
  Helper original;
  // Sets the length to 6, so a copy must report 6 and not the initial 10240.
  original.BufferToSend().Copy("queued", 6);
  original.Value(3) = 42;
  original.Flag(0) = 7;

  // On the heap, so that it can be destroyed while the other two are still in use.
  Helper* copy = new Helper(original);
  EXPECT_NE(static_cast<char*>(original.BufferToSend()), static_cast<char*>(copy->BufferToSend()));
  EXPECT_EQ(6u, static_cast<unsigned int>(copy->BufferToSend()));
  EXPECT_EQ(0, std::memcmp("queued", static_cast<char*>(copy->BufferToSend()), 6));
  EXPECT_EQ(42u, copy->Value(3));
  EXPECT_EQ(7u, copy->Flag(0));

  Helper assigned;
  // The target already owns a buffer from its default construction, which the assignment has to
  // replace or overwrite.
  assigned = *copy;
  delete copy;  // releases only its own block
  // Reading both after the delete would fail if either still pointed into the deleted copy's
  // block.
  EXPECT_EQ(0, std::memcmp("queued", static_cast<char*>(original.BufferToSend()), 6));
  EXPECT_EQ(0, std::memcmp("queued", static_cast<char*>(assigned.BufferToSend()), 6));
  EXPECT_EQ(42u, assigned.Value(3));
}

}  // namespace
