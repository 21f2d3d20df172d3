# The session worker against scripted loopback peers, with a window that records its statuses.
scorelink_test(scorelink_worker_test
  SOURCES protocol/session_worker_test.cpp support/test_peer.cpp
  LIBS scorelink_core score_service_lib user32)
