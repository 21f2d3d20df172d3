# Uploads and the session worker sharing one connection, through scorelink.dll.
scorelink_dll_test(scorelink_shared_connection_test
  SOURCES session/shared_connection_test.cpp support/game_process.cpp
  LIBS score_service_lib ws2_32 user32 OWN_MAIN)
