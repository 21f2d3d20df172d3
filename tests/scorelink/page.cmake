# The login page in a real browser: headless Chromium driven from Node, on the build machine
# rather than under Wine (Wine has no HTML engine). The Node modules come from the committed lock
# file and are installed into the build folder.
find_program(PAGE_TEST_NODE node)
find_program(PAGE_TEST_NPM npm)
find_program(PAGE_TEST_CHROMIUM chromium)
find_program(PAGE_TEST_ICONV iconv)
set(page_browser_dir ${CMAKE_CURRENT_SOURCE_DIR}/page/browser)
set(page_modules_dir ${CMAKE_BINARY_DIR}/page-browser-test CACHE INTERNAL "The browser tests' Node modules")
set(page_source_dir ${PROJECT_SOURCE_DIR}/scorelink/ui/page)

if(PAGE_TEST_NODE AND PAGE_TEST_NPM AND PAGE_TEST_CHROMIUM AND PAGE_TEST_ICONV)
  file(MAKE_DIRECTORY ${page_modules_dir})
  add_custom_command(OUTPUT ${page_modules_dir}/node_modules/.package-lock.json
    COMMAND ${CMAKE_COMMAND} -E copy ${page_browser_dir}/package.json ${page_browser_dir}/package-lock.json .
    COMMAND ${PAGE_TEST_NPM} ci --ignore-scripts --no-audit --no-fund --loglevel=error
    WORKING_DIRECTORY ${page_modules_dir}
    DEPENDS ${page_browser_dir}/package.json ${page_browser_dir}/package-lock.json
    COMMENT "Installing the login page's browser test modules")
  add_custom_target(login_page_browser_modules ALL DEPENDS ${page_modules_dir}/node_modules/.package-lock.json)
  add_test(NAME LoginPageInChromium COMMAND ${PAGE_TEST_NODE} --test ${page_browser_dir}/login_page.test.js)
  set_tests_properties(LoginPageInChromium PROPERTIES TIMEOUT 120 ENVIRONMENT
    "NODE_PATH=${page_modules_dir}/node_modules;CHROMIUM=${PAGE_TEST_CHROMIUM};CMAKE_COMMAND=${CMAKE_COMMAND};ICONV=${PAGE_TEST_ICONV};PAGE_SOURCE=${page_source_dir}/login_page.htm;MAKE_PAGE=${page_source_dir}/make_page.cmake;PICTURE_FOLDER=${page_source_dir}")
else()
  add_test(NAME LoginPageInChromium COMMAND sh -c
    "echo 'node, npm, chromium or iconv is missing: run scripts/install-deps.sh'; exit 1")
endif()

# The window's template, the page and its pictures read back out of the built DLL; the native page
# drawn from the same pictures (the executable carries the library's page resources too).
scorelink_dll_test(scorelink_page_test
  SOURCES page/resources_test.cpp page/native_pictures_test.cpp ${PROJECT_SOURCE_DIR}/scorelink/ui/login_page.rc
  LIBS scorelink_core)
target_compile_definitions(scorelink_page_test PRIVATE SCORELINK_ACCOUNT_WEB_HOST="${SCORELINK_ACCOUNT_WEB_HOST}")
target_include_directories(scorelink_page_test PRIVATE ${PROJECT_SOURCE_DIR}/scorelink ${CMAKE_BINARY_DIR}/scorelink/page)
add_dependencies(scorelink_page_test scorelink_login_page)
set_property(SOURCE ${PROJECT_SOURCE_DIR}/scorelink/ui/login_page.rc APPEND PROPERTY
  OBJECT_DEPENDS ${CMAKE_BINARY_DIR}/scorelink/page/login_page_gbk.htm)
