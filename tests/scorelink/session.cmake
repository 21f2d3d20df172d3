# The session layer on the static core: the initialisation sequence with its steps recorded, the
# session worker with a window that records its statuses, the log of sessions that fail, and the
# player's message boxes as they appear on the screen; uploads that make a lost connection again.
scorelink_test(scorelink_session_core_test
  SOURCES session/init_sequence_test.cpp session/session_worker_test.cpp session/session_log_test.cpp
          session/notice_box_screen_test.cpp session/score_upload_test.cpp support/test_peer.cpp
  LIBS scorelink_core score_service_scripted ws2_32 user32)
# Whole sessions through scorelink.dll against the local score service, and uploads sharing the
# connection with the still-running worker (the executable is also the "game" of each run).
scorelink_dll_test(scorelink_session_test
  SOURCES session/end_to_end_test.cpp session/shared_connection_test.cpp support/game_process.cpp
  LIBS score_service_scripted ws2_32 user32 OWN_MAIN)
