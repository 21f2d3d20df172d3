// KAddressInfo: the endpoint value handed to Winsock as a sockaddr_in.
#include <wirekit/address_info.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "loopback_pair.h"

namespace {

// A label longer than 63 characters is not a DNS name: the resolver refuses it without asking
// anyone, so the failed lookup needs no network at all.
const std::string kUnresolvableName = std::string(70, 'q') + ".invalid";

// Keeps Winsock started for the whole test, which the name lookups need.
class AddressInfoTest : public ::testing::Test {
 protected:
  wirekit_test::WinsockScope winsock_;
};

// Reads the object through its raw bytes, which works because the object has the layout of a
// sockaddr_in. Tests use it to see fields that have no accessor, such as the family.
sockaddr_in Record(const KAddressInfo& address) {
  sockaddr_in record;
  std::memcpy(&record, &address, sizeof(record));
  return record;
}

TEST_F(AddressInfoTest, IsASockaddrInByteForByte) {
  const KAddressInfo address(0x7F000001L, 80);
  sockaddr_in expected;
  // The comparison covers the padding in sin_zero as well, so the expected record must start as
  // all zeros.
  std::memset(&expected, 0, sizeof(expected));
  expected.sin_family = AF_INET;
  expected.sin_port = htons(80);
  expected.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(0, std::memcmp(&expected, &address, sizeof(expected)));
  // The pointer given to Winsock is the object itself, not a copy, so it is valid only as long as
  // the object lives.
  EXPECT_EQ(static_cast<const void*>(&address), static_cast<const void*>(address.SockAddr()));
}

TEST_F(AddressInfoTest, HostOrderLoopbackAndPortRoundTrip) {
  const KAddressInfo address(0x7F000001L, 80);
  EXPECT_STREQ("127.0.0.1", static_cast<const char*>(address));
  EXPECT_EQ("127.0.0.1", static_cast<std::string>(address));
  EXPECT_EQ(80u, address.Port());
  EXPECT_EQ(80u, static_cast<unsigned int>(address));
  EXPECT_TRUE(address == 80u);
  EXPECT_FALSE(address == 81u);
}

TEST_F(AddressInfoTest, TextComparisonIsACaseInsensitivePrefixMatch) {
  struct Case {
    long address;
    const char* text;
    bool equal;
  } cases[] = {
      {0x0A000001L, "10.0.0.1", true},  // exact
      {0x0A00000CL, "10.0.0.1", true},  // 10.0.0.12 starts with it
      {0x0A000002L, "10.0.0.1", false},
      {0x0A000001L, "10.0.0.12", false},  // longer than the address text
      {0x0A000001L, "10.", true},
      {0x0A000001L, "", true},  // empty text matches every address
      {0, "", true},
      {0x0A000001L, nullptr, false},
  };
  for (const Case& c : cases) {
    const KAddressInfo address(c.address, 1);
    EXPECT_EQ(c.equal, address == c.text)
        << static_cast<const char*>(address) << " vs " << (c.text ? c.text : "(null)");
  }
}

TEST_F(AddressInfoTest, SetParsesDottedTextNamesAndNull) {
  struct Case {
    const char* host;
    unsigned int port;
    const char* text;
  } cases[] = {
      {nullptr, 0, "0.0.0.0"},
      {"10.1.2.3", 7000, "10.1.2.3"},
      {"localhost", 8080, "127.0.0.1"},
  };
  for (const Case& c : cases) {
    // Starts from an address and port that no row uses, so that a Set that did nothing would be
    // noticed.
    KAddressInfo address(0x01020304L, 9);
    address.Set(c.host, c.port);
    EXPECT_STREQ(c.text, static_cast<const char*>(address)) << (c.host ? c.host : "(null)");
    EXPECT_EQ(c.port, address.Port());
    EXPECT_EQ(AF_INET, Record(address).sin_family);
  }
}

TEST_F(AddressInfoTest, UnresolvableNameLeavesTheObjectAndSetsWsaeinval) {
  KAddressInfo address(0x7F000001L, 80);
  const sockaddr_in before = Record(address);
  // Cleared first, so that the WSAEINVAL below can only come from Set.
  WSASetLastError(0);
  address.Set(kUnresolvableName.c_str(), 99);
  EXPECT_EQ(WSAEINVAL, WSAGetLastError());
  const sockaddr_in after = Record(address);
  EXPECT_EQ(0, std::memcmp(&before, &after, sizeof(before)));

  EXPECT_FALSE(address.TrySet(kUnresolvableName.c_str(), 99));
  // A constructor has no earlier value to keep, so a failed lookup leaves the zero address. The
  // port is dropped with it: 0, not 99.
  const KAddressInfo constructed(kUnresolvableName.c_str(), 99);
  EXPECT_STREQ("0.0.0.0", static_cast<const char*>(constructed));
  EXPECT_EQ(0u, constructed.Port());
}

TEST_F(AddressInfoTest, AssignmentCopiesRecordsButNeverText) {
  sockaddr_in record = Record(KAddressInfo(0x0A000005L, 443));
  KAddressInfo address;
  address = record;
  EXPECT_STREQ("10.0.0.5", static_cast<const char*>(address));
  EXPECT_EQ(443u, address.Port());

  KAddressInfo copy(address);
  EXPECT_EQ(0, std::memcmp(&address, &copy, sizeof(copy)));
  // Wipes the copy first; otherwise it would already equal the source and the assignment below
  // would prove nothing.
  copy = KAddressInfo();
  copy = address;
  EXPECT_EQ(0, std::memcmp(&address, &copy, sizeof(copy)));

  copy = "127.0.0.1";
  copy = std::string("127.0.0.1");
  EXPECT_EQ(0, std::memcmp(&address, &copy, sizeof(copy)));
}

}  // namespace
