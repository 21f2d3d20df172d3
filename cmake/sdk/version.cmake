# One version for both libraries, from project(): a generated header for each (beside its public
# headers), a VERSIONINFO resource in each DLL and the DLLs' PE image version.
set(SDK_PRODUCT_NAME "scoreclient")
set(SDK_COPYRIGHT_HOLDER "the scoreclient authors")
set(SDK_COPYRIGHT_YEAR 2026)
set(SDK_LICENSE_NAME "MIT License")
set(SDK_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)

# sdk_version(TARGET target HEADER include/path.h PREFIX MACRO_PREFIX DESCRIPTION text
#             USERS targets...)
# The header goes to generated/<target>/include/<path>; USERS see it in their include path.
function(sdk_version)
  cmake_parse_arguments(V "" "TARGET;HEADER;PREFIX;DESCRIPTION" "USERS" ${ARGN})
  set(VERSION_PREFIX ${V_PREFIX})
  set(VERSION_HEADER ${V_HEADER})
  set(VERSION_NAME ${V_TARGET})
  set(VERSION_FILE ${V_TARGET}.dll)
  set(VERSION_DESCRIPTION ${V_DESCRIPTION})
  set(include_dir ${SDK_GENERATED_DIR}/${V_TARGET}/include)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/sdk/version.h.in ${include_dir}/${V_HEADER} @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/sdk/versioninfo.rc.in ${SDK_GENERATED_DIR}/${V_TARGET}/version.rc @ONLY)
  target_sources(${V_TARGET} PRIVATE ${SDK_GENERATED_DIR}/${V_TARGET}/version.rc)
  # VERSION gives the PE image version (--major-image-version / --minor-image-version).
  set_target_properties(${V_TARGET} PROPERTIES VERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR})
  foreach(user ${V_TARGET} ${V_USERS})
    target_include_directories(${user} PUBLIC $<BUILD_INTERFACE:${include_dir}>)
  endforeach()
endfunction()

sdk_version(TARGET scorelink HEADER scorelink_version.h PREFIX SCORELINK USERS scorelink_core
  DESCRIPTION "Score service client for games")
sdk_version(TARGET wirekit HEADER wirekit/version.h PREFIX WIREKIT USERS wirekit_core
  DESCRIPTION "Socket and session classes for servers")
