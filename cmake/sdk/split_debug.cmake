# Install step: each DLL in SDK_DLLS (in SDK_BIN_DIR) keeps its debug information in <dll>.debug
# beside it and is stripped; the DLL names the file in its .gnu_debuglink section, which
# debuggers follow to read a crash dump.
function(sdk_objcopy)
  execute_process(COMMAND ${SDK_OBJCOPY} ${ARGN} WORKING_DIRECTORY ${SDK_BIN_DIR} RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "objcopy ${ARGN} failed in ${SDK_BIN_DIR}")
  endif()
endfunction()

foreach(dll ${SDK_DLLS})
  sdk_objcopy(--only-keep-debug ${dll} ${dll}.debug)
  sdk_objcopy(--strip-all ${dll})
  sdk_objcopy(--add-gnu-debuglink=${dll}.debug ${dll})
  message(STATUS "Split debug information: ${SDK_BIN_DIR}/${dll}.debug")
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES ${SDK_BIN_DIR}/${dll}.debug)
endforeach()
