# The local score service that the session tests and the demo talk to: its protocol side and
# its store.
scorelink_test(score_service_test
  SOURCES service/score_service_test.cpp service/score_store_test.cpp service/wire_format_test.cpp
          service/score_service_transport_test.cpp service/score_page_test.cpp
  LIBS score_service_lib)
