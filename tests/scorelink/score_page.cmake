# The score page in a real browser: headless Chromium from Node (with the login page's test
# modules) against score_service.exe under Wine, filled through the front-end protocol.
if(TARGET login_page_browser_modules)
  add_test(NAME ScorePageInChromium
    COMMAND ${PAGE_TEST_NODE} --test ${CMAKE_CURRENT_SOURCE_DIR}/service/browser/score_page.test.js)
  set_tests_properties(ScorePageInChromium PROPERTIES TIMEOUT 120 ENVIRONMENT
    "NODE_PATH=${page_modules_dir}/node_modules;CHROMIUM=${PAGE_TEST_CHROMIUM};ICONV=${PAGE_TEST_ICONV};SERVICE=$<TARGET_FILE:score_service>;WINE_EXEC=${PROJECT_SOURCE_DIR}/cmake/wine-exec.sh;SCREENSHOT=${CMAKE_BINARY_DIR}/score-page-test.png")
endif()
