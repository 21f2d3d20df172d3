# Whole sessions through scorelink.dll against the local score service, and uploads sharing the
# connection with the still-running worker (the executable is also the "game" of each run).
scorelink_dll_test(scorelink_session_test
  SOURCES session/end_to_end_test.cpp session/shared_connection_test.cpp support/game_process.cpp
  LIBS score_service_lib ws2_32 user32 OWN_MAIN)
