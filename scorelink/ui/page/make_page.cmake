# cmake -DSOURCE=login_page.htm -DOUTPUT=out.htm -DACCOUNT_WEB_HOST=http://host[:port] [-DICONV=iconv]
#       -P make_page.cmake
# Makes the page as the library carries it: the account host filled in, the texts in GBK as its
# charset declaration says. The browser tests make their copy the same way.
foreach(var SOURCE OUTPUT ACCOUNT_WEB_HOST)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "make_page.cmake: ${var} is not set")
  endif()
endforeach()
# The host lands inside a script string and a URL: a scheme, a host name or address and a port only.
if(NOT ACCOUNT_WEB_HOST MATCHES "^https?://[A-Za-z0-9.-]+(:[0-9]+)?$")
  message(FATAL_ERROR "make_page.cmake: '${ACCOUNT_WEB_HOST}' is not http[s]://host[:port]")
endif()
if(NOT ICONV)
  find_program(ICONV iconv REQUIRED)
endif()

configure_file(${SOURCE} ${OUTPUT}.utf8 @ONLY)
execute_process(COMMAND ${ICONV} -f UTF-8 -t GBK ${OUTPUT}.utf8
  OUTPUT_FILE ${OUTPUT}.gbk RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "make_page.cmake: ${SOURCE} does not convert to GBK")
endif()
file(RENAME ${OUTPUT}.gbk ${OUTPUT})
file(REMOVE ${OUTPUT}.utf8)
