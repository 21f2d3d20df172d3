# The local score service that the session tests and the demo talk to: its protocol side.
scorelink_test(score_service_test
  SOURCES service/score_service_test.cpp
  LIBS score_service_lib)
