# The session worker against scripted loopback peers, with a window that records its statuses.
scorelink_test(scorelink_worker_test
  SOURCES protocol/session_worker_test.cpp support/test_peer.cpp
  LIBS scorelink_core score_service_lib user32)

# Whole sessions through scorelink.dll against the local score service.
scorelink_dll_test(scorelink_session_dll_test
  SOURCES session/end_to_end_test.cpp
  LIBS score_service_lib ws2_32 user32)
