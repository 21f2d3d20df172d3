# A PostgreSQL server for the store's cases, started before the first case that needs it and
# stopped after the last, inside the suite's namespace.
set(score_postgres_state ${CMAKE_CURRENT_BINARY_DIR}/postgres)
add_test(NAME score_postgres_start
  COMMAND sh ${PROJECT_SOURCE_DIR}/tests/support/postgres-server.sh start ${score_postgres_state} 127.0.0.1 15432)
add_test(NAME score_postgres_stop
  COMMAND sh ${PROJECT_SOURCE_DIR}/tests/support/postgres-server.sh stop ${score_postgres_state})
set_tests_properties(score_postgres_start PROPERTIES FIXTURES_SETUP score_postgres TIMEOUT 60)
set_tests_properties(score_postgres_stop PROPERTIES FIXTURES_CLEANUP score_postgres TIMEOUT 60)

# The local score service that the session tests and the demo talk to: its protocol side and
# its store (each store case once on SQLite and once on PostgreSQL).
scorelink_test(score_service_test
  SOURCES service/score_service_test.cpp service/score_store_test.cpp service/wire_format_test.cpp
          service/score_service_transport_test.cpp service/score_page_test.cpp
          service/score_page_service_test.cpp service/damaged_store_test.cpp
  LIBS score_service_lib
  PROPERTIES FIXTURES_REQUIRED score_postgres ENVIRONMENT SCORE_TEST_POSTGRES=${score_postgres_state}/url)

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

# The service as hosts of their own: PostgreSQL, three front-ends, two routers and the players, each
# in a network namespace of its own joined by a bridge inside the suite's namespace, the Windows
# hosts each with its own Wine server; one front-end is killed in the middle of a burst.
add_test(NAME score_service_multi_host
  COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/service/multi_host.sh ${CMAKE_BINARY_DIR}/bin
          ${CMAKE_CURRENT_BINARY_DIR}/multi_host)
set_tests_properties(score_service_multi_host PROPERTIES TIMEOUT 120)
