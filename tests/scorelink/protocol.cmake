# Byte codecs, framing, requests and the router list: no sockets.
scorelink_test(scorelink_framing_test
  SOURCES protocol/block_buffer_test.cpp protocol/packet_framing_test.cpp
          protocol/service_requests_test.cpp protocol/router_reply_test.cpp
  LIBS scorelink_core)
