# CMake package of wirekit.dll (MIT License): find_package(wirekit 1.0 CONFIG REQUIRED) gives
# the imported target wirekit::wirekit: the headers, the import library, Winsock (ws2_32,
# mswsock), C++17 and the Windows defines the library was built with. The classes are exported
# whole for MinGW-w64's g++ (i686, posix threads): build the program with that toolchain and
# ship bin/wirekit.dll beside it.
if(MSVC OR CMAKE_CXX_SIMULATE_ID STREQUAL "MSVC")
  set(wirekit_FOUND FALSE)
  set(wirekit_NOT_FOUND_MESSAGE "wirekit exports C++ classes for MinGW-w64 g++ only; MSVC cannot use them")
  return()
endif()
get_filename_component(_wirekit_prefix "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)
if(NOT TARGET wirekit::wirekit)
  add_library(wirekit::wirekit SHARED IMPORTED)
  set_target_properties(wirekit::wirekit PROPERTIES
    IMPORTED_LOCATION "${_wirekit_prefix}/bin/wirekit.dll"
    IMPORTED_IMPLIB "${_wirekit_prefix}/lib/libwirekit.dll.a"
    INTERFACE_INCLUDE_DIRECTORIES "${_wirekit_prefix}/include"
    INTERFACE_COMPILE_DEFINITIONS "WIN32_LEAN_AND_MEAN;NOMINMAX;_WIN32_WINNT=0x0601;WINVER=0x0601"
    INTERFACE_COMPILE_FEATURES cxx_std_17
    INTERFACE_LINK_LIBRARIES "ws2_32;mswsock")
endif()
unset(_wirekit_prefix)
