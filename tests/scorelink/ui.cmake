# The login window driven as a player would, on the static core with the window's resources; and
# the library loaded as a game loads it, with the recording skin library beside it.
scorelink_dll_test(scorelink_ui_test
  SOURCES ui/login_window_test.cpp ui/fake_worker.cpp ui/skin_calls_test.cpp ui/typed_login_test.cpp
          ui/browser_page_test.cpp ui/input_check_cases.cpp support/login_player.cpp support/browser_standin.cpp support/test_peer.cpp
          ${PROJECT_SOURCE_DIR}/scorelink/ui/login_window.rc ${PROJECT_SOURCE_DIR}/scorelink/ui/login_page.rc
  LIBS scorelink_core score_service_scripted ws2_32 user32)
# For the native page's element ids only: the DLL's code is reached through its exports.
target_include_directories(scorelink_ui_test PRIVATE ${PROJECT_SOURCE_DIR}/scorelink)
# The recording skin library is built straight into the test's folder.
set_target_properties(skin_recording PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin/tests/scorelink_ui_test)
add_dependencies(scorelink_ui_test skin_recording)
# The login page with its pictures in the executable's resources, where the browser's host
# finds them as it does in the library's.
add_dependencies(scorelink_ui_test scorelink_login_page)
set_property(SOURCE ${PROJECT_SOURCE_DIR}/scorelink/ui/login_page.rc APPEND PROPERTY
  OBJECT_DEPENDS ${CMAKE_BINARY_DIR}/scorelink/page/login_page_gbk.htm)
target_include_directories(scorelink_ui_test PRIVATE ${CMAKE_BINARY_DIR}/scorelink/page)
