# The login page as the library carries it (HTML resource 5007, GBK) and the pictures beside it;
# included by the library's CMakeLists so that the resource script sees the made page.
# The operator's web server that shows the player's account page ("<host>/Myhouse/Index.asp"):
# the same server that publishes the per-game configuration files, unless set apart.
set(SCORELINK_ACCOUNT_WEB_HOST "${SCORELINK_CONFIG_WEB_HOST}" CACHE STRING
  "Scheme and host of the account page that the login page's score-query button opens")
set_property(SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/api/settings.cpp APPEND PROPERTY
  COMPILE_DEFINITIONS SCORELINK_ACCOUNT_WEB_HOST="${SCORELINK_ACCOUNT_WEB_HOST}")

set(login_page_dir ${CMAKE_CURRENT_SOURCE_DIR}/ui/page)
set(login_page_made ${CMAKE_CURRENT_BINARY_DIR}/page/login_page_gbk.htm)
find_program(SCORELINK_ICONV iconv REQUIRED)
add_custom_command(OUTPUT ${login_page_made}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/page
  COMMAND ${CMAKE_COMMAND} -DSOURCE=${login_page_dir}/login_page.htm -DOUTPUT=${login_page_made}
          -DACCOUNT_WEB_HOST=${SCORELINK_ACCOUNT_WEB_HOST} -DICONV=${SCORELINK_ICONV} -P ${login_page_dir}/make_page.cmake
  DEPENDS ${login_page_dir}/login_page.htm ${login_page_dir}/make_page.cmake
  COMMENT "Making the login page in GBK")
add_custom_target(scorelink_login_page DEPENDS ${login_page_made})
add_dependencies(scorelink scorelink_login_page)

# windres finds the made page through this folder; its own dependency scan does not see the
# files that a resource script names.
target_include_directories(scorelink PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/page)
file(GLOB login_pictures CONFIGURE_DEPENDS ${login_page_dir}/*.JPG)
set_property(SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/ui/login_page.rc APPEND PROPERTY
  OBJECT_DEPENDS ${login_page_made} ${login_pictures})
