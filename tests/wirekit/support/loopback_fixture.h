// A test with Winsock started and, on request, a connected pair on loopback: peer_ is the
// test's end, served_ the end under test. All three handles are closed when the test ends.
#pragma once

#include <gtest/gtest.h>

#include "loopback_pair.h"

namespace wirekit_test {

class LoopbackTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(winsock_.started()); }
  void TearDown() override {
    for (SOCKET s : {peer_, served_, listener_})
      if (s != INVALID_SOCKET) closesocket(s);
  }

  void Connect() {
    unsigned short port = 0;
    listener_ = ListenOnLoopback(port);
    ASSERT_NE(INVALID_SOCKET, listener_);
    peer_ = ConnectToLoopback(port);
    ASSERT_NE(INVALID_SOCKET, peer_);
    served_ = AcceptWithin(listener_, 2000);
    ASSERT_NE(INVALID_SOCKET, served_);
  }

  WinsockScope winsock_;
  SOCKET listener_ = INVALID_SOCKET;
  SOCKET peer_ = INVALID_SOCKET;
  SOCKET served_ = INVALID_SOCKET;
};

}  // namespace wirekit_test
