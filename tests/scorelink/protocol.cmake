# Byte codecs, framing, requests, replies and the router list; the connection, its reply wait and
# the exchanges against a scripted loopback peer; uploads through scorelink.dll, loaded as a game
# loads it.
scorelink_dll_test(scorelink_protocol_test
  SOURCES protocol/block_buffer_test.cpp protocol/packet_framing_test.cpp protocol/service_requests_test.cpp
          protocol/router_reply_test.cpp protocol/reply_test.cpp protocol/golden_packets_test.cpp
          protocol/packet_wait_test.cpp
          protocol/login_exchange_test.cpp protocol/registration_exchange_test.cpp protocol/upload_exchange_test.cpp
          protocol/exchange_test.cpp protocol/exchange_turn_test.cpp protocol/upload_dll_test.cpp
          support/test_peer.cpp
  LIBS scorelink_core score_service_lib ws2_32 user32)
target_include_directories(scorelink_protocol_test PRIVATE ${PROJECT_SOURCE_DIR}/tests/protocol)
