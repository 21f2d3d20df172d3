# The settings on the static core; the exported interface through scorelink.dll, loaded as a game
# loads it (the executable is also the second "game").
scorelink_dll_test(scorelink_api_test
  SOURCES api/settings_test.cpp api/exports_test.cpp support/game_process.cpp
  LIBS scorelink_core user32 ole32 OWN_MAIN)
