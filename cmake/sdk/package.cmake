# What `cmake --install` lays out for users of the two DLLs. Each architecture's build installs
# a complete prefix of its own, named as vcpkg names its MinGW triplets, beside the other's:
#   x86-mingw-dynamic/ (i686) and x64-mingw-dynamic/ (x86_64), each with
#     include/   scorelink.h, scorelink_version.h, wirekit/*.h
#     bin/       scorelink.dll, wirekit.dll (stripped) and their debug files (.debug, named by
#                the DLLs' .gnu_debuglink)
#     lib/       MinGW import libraries (lib*.dll.a) and scorelink.lib for MSVC-style linkers
#     lib/cmake/ CMake packages scorelink and wirekit of that architecture (imported targets
#                scorelink::scorelink, wirekit::wirekit); they refuse a project of the other one
#     lib/pkgconfig/
#   lib/cmake/   at the top: the same two packages, which take the build of the asking project's
#                architecture (CMAKE_SIZEOF_VOID_P) from the folders above
#   share/doc/scoreclient/ (licence, changelog, documents, examples; the same from either build)
include(CMakePackageConfigHelpers)
set(SDK_DOC_DIR share/doc/${SDK_PRODUCT_NAME})
# The architecture's folder, its width and llvm-dlltool's name for its machine.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(SDK_TRIPLET x64-mingw-dynamic)
  set(SDK_BITS 64)
  set(SDK_DLLTOOL_MACHINE i386:x86-64)
else()
  set(SDK_TRIPLET x86-mingw-dynamic)
  set(SDK_BITS 32)
  set(SDK_DLLTOOL_MACHINE i386)
endif()
set(SDK_POINTER_SIZE ${CMAKE_SIZEOF_VOID_P})

# Debug information for both DLLs, so that the files split off at install time are worth keeping.
foreach(target scorelink scorelink_core scorelink_wire wirekit wirekit_core)
  target_compile_options(${target} PRIVATE $<$<CONFIG:Release>:-g>)
endforeach()

# The same names inside the build as in an installed package: examples and tests link them.
target_include_directories(scorelink INTERFACE $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/scorelink/include>)
add_library(scorelink::scorelink ALIAS scorelink)
add_library(wirekit::wirekit ALIAS wirekit)

# The MSVC import library, from the same module definition as the DLL's exports. MinGW's
# .dll.a carries no safe exception handler table, which MSVC-style linkers refuse for x86; the
# x86_64 one is made the same way for one recipe.
find_program(SDK_LLVM_DLLTOOL NAMES llvm-dlltool llvm-dlltool-14 REQUIRED)
set(SDK_MSVC_IMPLIB ${CMAKE_BINARY_DIR}/lib/scorelink.lib)
add_custom_command(OUTPUT ${SDK_MSVC_IMPLIB}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/lib
  COMMAND ${SDK_LLVM_DLLTOOL} -m ${SDK_DLLTOOL_MACHINE} -d ${PROJECT_SOURCE_DIR}/scorelink/api/scorelink.def -l ${SDK_MSVC_IMPLIB}
  DEPENDS ${PROJECT_SOURCE_DIR}/scorelink/api/scorelink.def
  COMMENT "MSVC import library scorelink.lib")
add_custom_target(scorelink_msvc_implib ALL DEPENDS ${SDK_MSVC_IMPLIB})

# Headers, DLLs and import libraries.
install(TARGETS scorelink RUNTIME DESTINATION ${SDK_TRIPLET}/bin ARCHIVE DESTINATION ${SDK_TRIPLET}/lib)
install(FILES ${PROJECT_SOURCE_DIR}/scorelink/include/scorelink.h
  ${SDK_GENERATED_DIR}/scorelink/include/scorelink_version.h DESTINATION ${SDK_TRIPLET}/include)
install(FILES ${SDK_MSVC_IMPLIB} ${PROJECT_SOURCE_DIR}/scorelink/api/scorelink.def DESTINATION ${SDK_TRIPLET}/lib)
install(TARGETS wirekit RUNTIME DESTINATION ${SDK_TRIPLET}/bin ARCHIVE DESTINATION ${SDK_TRIPLET}/lib)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/wirekit/include/wirekit ${SDK_GENERATED_DIR}/wirekit/include/wirekit
  DESTINATION ${SDK_TRIPLET}/include FILES_MATCHING PATTERN "*.h")
set(sdk_packages scorelink wirekit)

# Strip the installed DLLs; their debug information goes into a file beside each.
set(SDK_INSTALLED_DLLS)
foreach(package ${sdk_packages})
  list(APPEND SDK_INSTALLED_DLLS ${package}.dll)
endforeach()
install(CODE "
  set(SDK_OBJCOPY \"${CMAKE_OBJCOPY}\")
  set(SDK_DLLS \"${SDK_INSTALLED_DLLS}\")
  set(SDK_BIN_DIR \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${SDK_TRIPLET}/bin\")")
install(SCRIPT ${PROJECT_SOURCE_DIR}/cmake/sdk/split_debug.cmake)

# CMake packages and pkg-config files; both find everything relative to where they lie. The
# version files accept any architecture: the packages themselves check it, so that a mismatch
# says what is wrong instead of "not found".
foreach(package ${sdk_packages})
  set(SDK_PACKAGE ${package})
  configure_file(${PROJECT_SOURCE_DIR}/cmake/sdk/${package}Config.cmake.in ${CMAKE_BINARY_DIR}/sdk/${package}Config.cmake @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/sdk/pickConfig.cmake.in ${CMAKE_BINARY_DIR}/sdk/pick/${package}Config.cmake @ONLY)
  write_basic_package_version_file(${CMAKE_BINARY_DIR}/sdk/${package}ConfigVersion.cmake
    VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion ARCH_INDEPENDENT)
  install(FILES ${CMAKE_BINARY_DIR}/sdk/${package}Config.cmake ${CMAKE_BINARY_DIR}/sdk/${package}ConfigVersion.cmake
    DESTINATION ${SDK_TRIPLET}/lib/cmake/${package})
  install(FILES ${CMAKE_BINARY_DIR}/sdk/pick/${package}Config.cmake ${CMAKE_BINARY_DIR}/sdk/${package}ConfigVersion.cmake
    DESTINATION lib/cmake/${package})
  configure_file(${PROJECT_SOURCE_DIR}/cmake/sdk/${package}.pc.in ${CMAKE_BINARY_DIR}/sdk/${package}.pc @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/sdk/${package}.pc DESTINATION ${SDK_TRIPLET}/lib/pkgconfig)
endforeach()

# Licence, changelog, documents and examples.
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_SOURCE_DIR}/README.md
  DESTINATION ${SDK_DOC_DIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${SDK_DOC_DIR}/docs
  FILES_MATCHING PATTERN "*.md" PATTERN "*.png")
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION ${SDK_DOC_DIR}/examples)
