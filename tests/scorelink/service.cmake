# The local score service that the session tests and the demo talk to: its protocol side and
# its store.
scorelink_test(score_service_test
  SOURCES service/score_service_test.cpp service/score_store_test.cpp service/wire_format_test.cpp
          service/score_service_transport_test.cpp service/score_page_test.cpp
  LIBS score_service_lib)

# The score page in a real browser: headless Chromium from Node (with the login page's test
# modules, page.cmake) against score_service.exe under Wine, filled through the front-end protocol.
if(TARGET login_page_browser_modules)
  add_test(NAME ScorePageInChromium
    COMMAND ${PAGE_TEST_NODE} --test ${CMAKE_CURRENT_SOURCE_DIR}/service/browser/score_page.test.js)
  set_tests_properties(ScorePageInChromium PROPERTIES TIMEOUT 120 ENVIRONMENT
    "NODE_PATH=${page_modules_dir}/node_modules;CHROMIUM=${PAGE_TEST_CHROMIUM};ICONV=${PAGE_TEST_ICONV};SERVICE=$<TARGET_FILE:score_service>;WINE_EXEC=${PROJECT_SOURCE_DIR}/cmake/wine-exec.sh;SCREENSHOT=${CMAKE_BINARY_DIR}/score-page-test.png")
else()
  add_test(NAME ScorePageInChromium COMMAND sh -c
    "echo 'node, npm, chromium or iconv is missing: run scripts/install-deps.sh'; exit 1")
endif()
