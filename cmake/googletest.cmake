# GoogleTest/GoogleMock from the distribution's sources, built with the cross toolchain.
set(GOOGLETEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources")
if(NOT EXISTS ${GOOGLETEST_SOURCE_DIR}/CMakeLists.txt)
  message(FATAL_ERROR "GoogleTest sources not found in ${GOOGLETEST_SOURCE_DIR} (Debian package googletest)")
endif()
set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
add_subdirectory(${GOOGLETEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
include(GoogleTest)

# score_add_test(name SOURCES ... LIBS ... [LOCK name] [DLLS ...] [OWN_MAIN] [PROPERTIES ...])
# One executable; each test case is a ctest test, listed when ctest runs (not at build time,
# which would need Wine during the build). LOCK serialises the cases of executables that share
# files beside themselves; PROPERTIES are set on every case.
function(score_add_test name)
  cmake_parse_arguments(T "OWN_MAIN" "LOCK" "SOURCES;LIBS;DLLS;PROPERTIES" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  if(T_OWN_MAIN)
    target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest)
  else()
    target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest_main)
  endif()
  set(props TIMEOUT 60 ${T_PROPERTIES})
  if(T_LOCK)
    list(APPEND props RESOURCE_LOCK ${T_LOCK})
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    WORKING_DIRECTORY $<TARGET_FILE_DIR:${name}>
    PROPERTIES ${props})
  foreach(dll ${T_DLLS})
    add_dependencies(${name} ${dll})
  endforeach()
endfunction()
