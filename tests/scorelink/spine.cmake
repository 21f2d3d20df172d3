scorelink_test(scorelink_core_test
  SOURCES api/init_sequence_test.cpp api/settings_test.cpp config/paths_log_test.cpp
  LIBS scorelink_core)

scorelink_dll_test(scorelink_api_test
  SOURCES api/exports_test.cpp support/game_process.cpp
  LIBS user32 ole32 OWN_MAIN)
