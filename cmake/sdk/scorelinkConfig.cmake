# CMake package of scorelink.dll (MIT License): find_package(scorelink 1.0 CONFIG REQUIRED)
# gives the imported target scorelink::scorelink (the C header and the import library). MinGW
# links libscorelink.dll.a; MSVC-style toolchains link scorelink.lib. Ship bin/scorelink.dll
# beside the game.
get_filename_component(_scorelink_prefix "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)
if(NOT TARGET scorelink::scorelink)
  if(MSVC OR CMAKE_C_SIMULATE_ID STREQUAL "MSVC" OR CMAKE_CXX_SIMULATE_ID STREQUAL "MSVC")
    set(_scorelink_implib "${_scorelink_prefix}/lib/scorelink.lib")
  else()
    set(_scorelink_implib "${_scorelink_prefix}/lib/libscorelink.dll.a")
  endif()
  add_library(scorelink::scorelink SHARED IMPORTED)
  set_target_properties(scorelink::scorelink PROPERTIES
    IMPORTED_LOCATION "${_scorelink_prefix}/bin/scorelink.dll"
    IMPORTED_IMPLIB "${_scorelink_implib}"
    INTERFACE_INCLUDE_DIRECTORIES "${_scorelink_prefix}/include")
  unset(_scorelink_implib)
endif()
unset(_scorelink_prefix)
