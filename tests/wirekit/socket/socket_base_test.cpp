// KSocketBase over loopback: handle ownership, the one-call operations and their results.
#include <wirekit/socket_base.h>

#include <gtest/gtest.h>

#include <string>

#include "loopback_pair.h"

using namespace wirekit_test;

namespace {

// DNS allows at most 63 characters in a label, so this one is refused without a network.
const std::string kUnresolvableName = std::string(70, 'q') + ".invalid";

// Provides a listening loopback socket. A test that needs a connection calls ConnectToPeer and
// then plays the other end through `peer_` with plain Winsock calls.
class SocketBaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(winsock_.started());
    // The listener's port comes back through `port_`.
    listener_ = ListenOnLoopback(port_);
    ASSERT_NE(INVALID_SOCKET, listener_);
  }
  void TearDown() override {
    // The handles are checked because TearDown also runs when SetUp stopped at a failed ASSERT,
    // and because not every test has a peer.
    if (peer_ != INVALID_SOCKET) closesocket(peer_);
    if (listener_ != INVALID_SOCKET) closesocket(listener_);
  }
  // Connects the object to the listener and keeps the accepted end as the peer.
  void ConnectToPeer(KSocketBase& socket) {
    ASSERT_EQ(1, socket.Create(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    // Connecting before accepting works on one thread: the platform completes the connection in
    // the listener's backlog, and the accept then picks it up.
    ASSERT_EQ(1, socket.Connect("127.0.0.1", port_));
    peer_ = AcceptWithin(listener_, 2000);
    ASSERT_NE(INVALID_SOCKET, peer_);
  }

  WinsockScope winsock_;
  SOCKET listener_ = INVALID_SOCKET;
  SOCKET peer_ = INVALID_SOCKET;
  unsigned short port_ = 0;
};

TEST_F(SocketBaseTest, CreateKeepsWhateverTheCallGives) {
  KSocketBase socket;
  EXPECT_EQ(INVALID_SOCKET, socket.GetSocket());
  EXPECT_EQ(1, socket.CreateEx(AF_INET, SOCK_STREAM, IPPROTO_TCP, WSA_FLAG_OVERLAPPED));
  const SOCKET first = socket.GetSocket();
  EXPECT_TRUE(IsOpenSocket(first));

  // An invalid address family makes the call fail, and the failed result replaces the stored
  // handle. Whoever calls Create a second time must have saved or closed the first handle.
  EXPECT_EQ(0, socket.Create(-1, SOCK_STREAM, 0));
  EXPECT_EQ(INVALID_SOCKET, static_cast<SOCKET>(socket));
  EXPECT_TRUE(IsOpenSocket(first));  // not closed by the new Create: it is the caller's again
  closesocket(first);
}

TEST_F(SocketBaseTest, CloseReportsWhetherThereWasAHandle) {
  KSocketBase none;
  EXPECT_EQ(0, none.Close());

  KSocketBase socket;
  ASSERT_EQ(1, socket.Create(AF_INET, SOCK_STREAM, IPPROTO_TCP));
  // Saved beforehand, since Close forgets the handle and the test still has to ask the platform
  // about it.
  const SOCKET handle = socket.GetSocket();
  EXPECT_EQ(1, socket.Close());
  EXPECT_FALSE(IsOpenSocket(handle));
  EXPECT_EQ(INVALID_SOCKET, socket.GetSocket());
  EXPECT_EQ(0, socket.Close());
}

TEST_F(SocketBaseTest, DestructorClosesAnAdoptedHandleButSetSocketReleasesTheOldOne) {
  const SOCKET adopted = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  { KSocketBase owner(adopted); }
  EXPECT_FALSE(IsOpenSocket(adopted));

  const SOCKET old_handle = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  const SOCKET new_handle = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  {
    KSocketBase owner(old_handle);
    // Swaps the handle without closing the old one, which passes back to the caller. Only the new
    // one is closed by the destructor.
    owner.SetSocket(new_handle);
    EXPECT_EQ(new_handle, owner.GetSocket());
  }
  EXPECT_TRUE(IsOpenSocket(old_handle));
  EXPECT_FALSE(IsOpenSocket(new_handle));
  closesocket(old_handle);
}

TEST_F(SocketBaseTest, BindToPortZeroAndAnyAddressLetsThePlatformChoose) {
  KSocketBase socket;
  ASSERT_EQ(1, socket.Create(AF_INET, SOCK_STREAM, IPPROTO_TCP));
  // Bind, Listen and the name queries return 0 for success as Winsock does, whereas Create,
  // Connect and Close use 1.
  EXPECT_EQ(0, socket.Bind(0, nullptr));
  // Filled with another address and port, so that the checks below prove GetSockName overwrote
  // them.
  KAddressInfo local(0x01020304L, 1);
  EXPECT_EQ(0, socket.GetSockName(local));
  EXPECT_STREQ("0.0.0.0", static_cast<const char*>(local));
  EXPECT_NE(0u, local.Port());
  EXPECT_EQ(0, socket.Listen(4));
}

TEST_F(SocketBaseTest, UnresolvableHostFailsBindAndConnectAtOnce) {
  KSocketBase socket;
  ASSERT_EQ(1, socket.Create(AF_INET, SOCK_STREAM, IPPROTO_TCP));
  WSASetLastError(0);
  EXPECT_EQ(SOCKET_ERROR, socket.Bind(0, kUnresolvableName.c_str()));
  EXPECT_EQ(WSAEINVAL, WSAGetLastError());
  KAddressInfo local;
  // Asking for the local name fails on a socket that was never bound. A failed lookup therefore
  // did not fall back to binding the zero address.
  EXPECT_EQ(SOCKET_ERROR, socket.GetSockName(local));  // still unbound, not bound to any address

  WSASetLastError(0);
  EXPECT_EQ(-1, socket.Connect(kUnresolvableName.c_str(), port_));
  EXPECT_EQ(WSAEINVAL, WSAGetLastError());
}

TEST_F(SocketBaseTest, ConnectedSocketsExchangeBytesAndKnowBothEnds) {
  KSocketBase socket;
  ConnectToPeer(socket);
  KAddressInfo remote;
  EXPECT_EQ(0, socket.GetPeerName(remote));
  EXPECT_TRUE(remote == "127.0.0.1");
  EXPECT_EQ(port_, remote.Port());

  EXPECT_EQ(5, socket.Send("hello", 5));
  // Zeroed and longer than the message, so the five received bytes are followed by a terminator
  // for the string comparison.
  char received[8] = {0};
  EXPECT_EQ(5, recv(peer_, received, sizeof(received), 0));
  EXPECT_STREQ("hello", received);

  send(peer_, "abc", 3, 0);
  char read[8] = {0};
  EXPECT_EQ(3, socket.Read(read, sizeof(read)));
  EXPECT_STREQ("abc", read);

  // Closes only the sending direction. The peer sees the end of the stream as a receive of 0
  // bytes, and this socket could still read.
  EXPECT_EQ(0, socket.Shutdown(SD_SEND));
  EXPECT_EQ(0, recv(peer_, received, sizeof(received), 0));
  closesocket(peer_);
  peer_ = INVALID_SOCKET;
  // Once the peer has closed, Read reports the orderly end as 0, not as an error.
  EXPECT_EQ(0, socket.Read(read, sizeof(read)));
}

TEST_F(SocketBaseTest, NonBlockingConnectReturnsOneWhileInProgress) {
  KSocketBase socket;
  ASSERT_EQ(1, socket.Create(AF_INET, SOCK_STREAM, IPPROTO_TCP));
  // FIONBIO takes a pointer to a u_long, and any non-zero value turns non-blocking mode on. IoCtl
  // wants that pointer as a const char*.
  u_long non_blocking = 1;
  ASSERT_EQ(0, socket.IoCtl(FIONBIO, reinterpret_cast<const char*>(&non_blocking)));
  // Winsock reports a connect in progress as an error, but Connect maps it to 1. In non-blocking
  // mode, 1 therefore does not yet mean connected.
  EXPECT_EQ(1, socket.Connect("127.0.0.1", port_));
  peer_ = AcceptWithin(listener_, 2000);
  EXPECT_NE(INVALID_SOCKET, peer_);
}

TEST_F(SocketBaseTest, RefusedBlockingConnectReturnsMinusOne) {
  KSocketBase socket;
  ASSERT_EQ(1, socket.Create(AF_INET, SOCK_STREAM, IPPROTO_TCP));
  EXPECT_EQ(-1, socket.Connect("127.0.0.1", ClosedLoopbackPort()));
  EXPECT_EQ(WSAECONNREFUSED, WSAGetLastError());
}

TEST_F(SocketBaseTest, IsReadablePollsAndCountsFailuresAsReadable) {
  KSocketBase socket;
  ConnectToPeer(socket);
  EXPECT_EQ(0, socket.IsReadable(0, 0));

  send(peer_, "x", 1, 0);
  // Allows time for the byte to arrive, as it may not be there the moment send returns.
  EXPECT_EQ(1, socket.IsReadable(0, 2));

  KSocketBase none;
  EXPECT_EQ(1, none.IsReadable(0, 0));  // select fails on the missing handle; a read will say why
}

// The new word is the old one with the added bits set and then the removed bits cleared. In the
// third row 0x1 becomes 0x1001 and then 0x1 again, so a bit named in both ends up clear.
TEST_F(SocketBaseTest, StyleOperationsReturnTheOldWord) {
  struct Case {
    unsigned long before, add, remove, after;
  } cases[] = {
      {0x0, 0x1000, 0x0, 0x1000},
      {0x1001, 0x0, 0x1000, 0x1},
      {0x1, 0x1000, 0x1000, 0x1},  // removal wins
      {0xF0, 0x0F, 0x0, 0xFF},
  };
  for (const Case& c : cases) {
    KSocketBase socket;
    // A new object starts with an empty style word, which is the old value returned here.
    EXPECT_EQ(0u, socket.SetStyle(c.before));
    EXPECT_EQ(c.before, socket.ModifyStyle(c.add, c.remove));
    EXPECT_EQ(c.after, socket.GetStyle()) << std::hex << c.before << " +" << c.add << " -" << c.remove;
  }
}

}  // namespace
