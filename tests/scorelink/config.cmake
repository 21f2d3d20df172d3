# The configuration file (parsing, lookups, loading from files) and the download address.
scorelink_test(scorelink_config_test
  SOURCES config/simple_config_test.cpp config/simple_config_file_test.cpp config/download_url_test.cpp
  LIBS scorelink_core)

# The configuration download against the local score service's web server.
scorelink_test(scorelink_download_test
  SOURCES config/config_download_test.cpp
  LIBS scorelink_core score_service_lib)
