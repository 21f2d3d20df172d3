// The socket wrapper against real loopback sockets.
#include "net/client_socket.h"

#include <gtest/gtest.h>

#include <cstring>

#include "returns_within.h"
#include "test_peer.h"

using scorelink::ClientSocket;
using scorelink::FormatAddress;
using scorelink::MakeAddress;
using testing_support::ReturnsWithin;
using testing_support::StartWinsock;
using testing_support::TestPeer;

namespace {

// Each test gets its own `socket_`, closed in `TearDown` even when the body left early on a failed
// assertion or never opened it.
class ClientSocketTest : public ::testing::Test {
 protected:
  void SetUp() override { StartWinsock(); }
  void TearDown() override { socket_.Close(); }

  void OpenNonBlocking() {
    // A failed ASSERT in here leaves this helper but not the test that called it, which carries on
    // with its next line.
    ASSERT_TRUE(socket_.Create());
    u_long on = 1;
    ASSERT_TRUE(socket_.IOCtl(FIONBIO, &on));
  }
  ClientSocket socket_;
};

// A port on which nothing listens: bound and closed again.
unsigned short ClosedPort() {
  ClientSocket probe;
  probe.Create();
  // Port 0 lets the system choose a free port, which `GetSockName` then reads back before the
  // socket is closed.
  probe.Bind(0, "127.0.0.1");
  std::string host;
  unsigned short port = 0;
  probe.GetSockName(host, port);
  probe.Close();
  return port;
}

}  // namespace

TEST(SocketAddress, MakeAddressForDottedTextNoneAndLocalhost) {
  sockaddr_in address;
  ASSERT_TRUE(MakeAddress("10.1.2.3", 8080, &address));
  EXPECT_EQ(address.sin_family, AF_INET);
  EXPECT_EQ(address.sin_port, htons(8080));
  EXPECT_EQ(address.sin_addr.s_addr, inet_addr("10.1.2.3"));
  const char zero[8] = {0};
  // `address` starts uninitialised, so zeros here show that `MakeAddress` wrote the padding as
  // well.
  EXPECT_EQ(std::memcmp(address.sin_zero, zero, 8), 0);
  ASSERT_TRUE(MakeAddress(nullptr, 1, &address));
  EXPECT_EQ(address.sin_addr.s_addr, INADDR_ANY);
  // Dotted text and a null host need no lookup, so they are tried before this call; resolving
  // "localhost" does need Winsock running.
  StartWinsock();
  ASSERT_TRUE(MakeAddress("localhost", 1, &address));
  EXPECT_EQ(address.sin_addr.s_addr, htonl(INADDR_LOOPBACK));
}

TEST(SocketAddress, FormatAddressNeedsRoomForTheNul) {
  sockaddr_in address;
  MakeAddress("127.0.0.1", 4321, &address);
  char text[16];
  unsigned short port = 0;
  EXPECT_FALSE(FormatAddress(address, text, 9, &port)) << "exactly as long as the text";
  ASSERT_TRUE(FormatAddress(address, text, 10, &port));
  EXPECT_STREQ(text, "127.0.0.1");
  EXPECT_EQ(port, 4321);
}

TEST_F(ClientSocketTest, NeverOpenedClosesWithoutAnError) {
  EXPECT_TRUE(socket_.Close());
  EXPECT_EQ(socket_.GetLastError(), 0);
  EXPECT_EQ(socket_.Reserved(1, 2), -1);
}

TEST_F(ClientSocketTest, ConnectWaitToAListeningPeer) {
  TestPeer peer;
  peer.Hold();
  peer.Start();
  OpenNonBlocking();
  EXPECT_TRUE(socket_.ConnectWait("127.0.0.1", peer.Port()));
  EXPECT_EQ(socket_.GetLastError(), 0);
  EXPECT_TRUE(peer.WaitAccepted());
}

TEST_F(ClientSocketTest, RefusedConnectFailsAtOnceWithItsRealError) {
  OpenNonBlocking();
  // The wait is 60 s while the call gets 3 s, so returning in time shows the refusal itself ended
  // the wait. `connected` starts as true so that the false must come from `ConnectWait`.
  socket_.SetConnectWaitMs(60000);
  bool connected = true;
  EXPECT_TRUE(ReturnsWithin(3000, [&] { connected = socket_.ConnectWait("127.0.0.1", ClosedPort()); }))
      << "not at the end of the connect wait";
  EXPECT_FALSE(connected);
  EXPECT_EQ(socket_.GetLastError(), WSAECONNREFUSED);
}

TEST_F(ClientSocketTest, SilentHostFailsAfterTheWaitWithWouldBlock) {
  // A listener whose accept queue is full drops further connection requests unanswered.
  ClientSocket listener;
  ASSERT_TRUE(listener.Create());
  ASSERT_TRUE(listener.Bind(0, "127.0.0.1"));
  // A backlog of 0 asks for the shortest accept queue, and nothing here accepts, so a few
  // connections are enough to fill it.
  ASSERT_TRUE(listener.Listen(0));
  std::string host;
  unsigned short port = 0;
  ASSERT_TRUE(listener.GetSockName(host, port));
  // The fillers' results are not checked: some get into the queue and others may time out. At 200
  // ms each they add about 600 ms at most, and they stay open so that the queue remains full
  // during the measured attempt.
  ClientSocket fillers[3];
  for (ClientSocket& filler : fillers) {
    filler.Create();
    u_long on = 1;
    filler.IOCtl(FIONBIO, &on);
    filler.SetConnectWaitMs(200);
    filler.ConnectWait(host, port);
  }
  OpenNonBlocking();
  socket_.SetConnectWaitMs(300);
  bool connected = false;
  ULONGLONG took = 0;
  const bool returned = ReturnsWithin(5000, [&] {
    ULONGLONG start = GetTickCount64();
    connected = socket_.ConnectWait(host, port);
    took = GetTickCount64() - start;
  });
  // Closing comes before the skip below, because `GTEST_SKIP` returns from the test.
  for (ClientSocket& filler : fillers) filler.Close();
  listener.Close();
  if (connected) GTEST_SKIP() << "this stack answers connection requests beyond the accept queue";
  EXPECT_TRUE(returned) << "the wait is 300 ms";
  // The bound is 280 rather than 300 because `GetTickCount64` advances in steps of roughly 10 to
  // 16 ms, so a full wait can measure slightly short.
  EXPECT_GE(took, 280u);
  EXPECT_EQ(socket_.GetLastError(), WSAEWOULDBLOCK);
}

TEST_F(ClientSocketTest, UnresolvableNameFailsAtOnceWithTheLookupError) {
  OpenNonBlocking();
  socket_.SetConnectWaitMs(60000);
  bool connected = true;
  // The `.invalid` domain is reserved and never resolves, so the lookup has to fail whatever the
  // network.
  EXPECT_TRUE(ReturnsWithin(5000, [&] { connected = socket_.ConnectWait("no-such-host.invalid", 80); }));
  EXPECT_FALSE(connected);
  EXPECT_NE(socket_.GetLastError(), 0);
  // Would-block is what a wait that ran out reports, as in the silent host test; here the error
  // must come from the lookup instead.
  EXPECT_NE(socket_.GetLastError(), WSAEWOULDBLOCK);
}

TEST_F(ClientSocketTest, RecvResultMappingAndTheStickyPeerClose) {
  TestPeer peer;
  // The peer's script moves on one byte at a time: the first "?" releases "hello", the second
  // releases the close. That lets the test look at the socket before the data, after it and after
  // the close.
  peer.Receive(1).Send("hello").Receive(1).CloseConnection();
  peer.Start();
  OpenNonBlocking();
  ASSERT_TRUE(socket_.ConnectWait("127.0.0.1", peer.Port()));
  std::string peerHost, ownHost;
  unsigned short peerPort = 0, ownPort = 0;
  ASSERT_TRUE(socket_.GetPeerName(peerHost, peerPort));
  ASSERT_TRUE(socket_.GetSockName(ownHost, ownPort));
  EXPECT_EQ(peerHost + ":" + std::to_string(peerPort), "127.0.0.1:" + std::to_string(peer.Port()));
  EXPECT_EQ(ownHost, "127.0.0.1");
  EXPECT_NE(ownPort, peer.Port());
  char buffer[16];
  // The peer is still waiting for its first byte, so no data can have arrived; 0 stands for
  // "nothing yet" and a close needs a value of its own.
  EXPECT_EQ(socket_.Recv(buffer, sizeof buffer), 0) << "nothing yet: would block";
  EXPECT_EQ(socket_.GetLastError(), 0);
  socket_.Send("?", 1);
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(socket_.Handle(), &readable);
  timeval wait = {2, 0};
  // Waiting for readability, up to 2 s, keeps the following `Recv` from running before the data
  // arrives. Winsock ignores the first argument of `select`.
  ASSERT_EQ(select(0, &readable, nullptr, nullptr, &wait), 1);
  EXPECT_EQ(socket_.Recv(buffer, sizeof buffer), 5);
  socket_.Send("?", 1);
  ASSERT_TRUE(peer.WaitScriptDone());
  // `select` rewrites the set to hold the sockets that were ready, so the socket is put in again
  // before the set is reused. A closed connection also counts as readable.
  FD_SET(socket_.Handle(), &readable);
  ASSERT_EQ(select(0, &readable, nullptr, nullptr, &wait), 1);
  EXPECT_EQ(socket_.Recv(buffer, sizeof buffer), ClientSocket::kPeerClosed);
  EXPECT_EQ(socket_.GetLastError(), ClientSocket::kPeerClosed);
  int noDelay = 1;
  EXPECT_TRUE(socket_.SetSockOpt(IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&noDelay), sizeof noDelay));
  EXPECT_EQ(socket_.GetLastError(), ClientSocket::kPeerClosed) << "successful calls leave it";
}

TEST_F(ClientSocketTest, SendThatWouldBlockLeavesTheLastError) {
  TestPeer peer;
  peer.Hold();  // never reads
  peer.Start();
  OpenNonBlocking();
  int small = 4096;
  // A small send buffer, set before connecting, makes the sends fill up sooner.
  socket_.SetSockOpt(SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char*>(&small), sizeof small);
  ASSERT_TRUE(socket_.ConnectWait("127.0.0.1", peer.Port()));
  std::string chunk(65536, 'z');
  int result = 0;
  // The loop ends at the first negative result; its upper limit is 2000 x 65536 bytes, or 125 MiB,
  // so a peer that did read could not keep it running forever.
  for (int i = 0; i < 2000 && result >= 0; ++i) result = socket_.Send(chunk.data(), static_cast<int>(chunk.size()));
  EXPECT_EQ(result, -1) << "the buffers filled up";
  // Winsock's own error tells would-block apart from a real failure, while the wrapper's last
  // error stays 0, so callers must not rely on `GetLastError` alone after a -1 from `Send`.
  EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
  EXPECT_EQ(socket_.GetLastError(), 0);
}

TEST_F(ClientSocketTest, FailedCallsKeepTheirWinsockError) {
  EXPECT_FALSE(socket_.Listen(1)) << "no socket";
  EXPECT_EQ(socket_.GetLastError(), WSAENOTSOCK);
  ASSERT_TRUE(socket_.Create(SOCK_DGRAM, 0, AF_INET));
  EXPECT_EQ(socket_.GetLastError(), 0) << "creation clears it";
  // The socket itself is valid here, so the failure comes from the host name, and it must replace
  // the 0 left by creation.
  EXPECT_FALSE(socket_.Bind(1, "no-such-host.invalid"));
  EXPECT_NE(socket_.GetLastError(), 0);
}
