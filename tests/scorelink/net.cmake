# The socket wrapper against loopback sockets.
scorelink_test(scorelink_net_test
  SOURCES net/client_socket_test.cpp support/test_peer.cpp
  LIBS scorelink_core)
