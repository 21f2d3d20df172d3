# The configuration file (parsing, lookups, loading from files), the download address, the
# paths and the log, and the download against the local score service's web server.
scorelink_test(scorelink_config_test
  SOURCES config/simple_config_test.cpp config/simple_config_file_test.cpp config/download_url_test.cpp
          config/paths_log_test.cpp config/config_download_test.cpp
  LIBS scorelink_core score_service_lib)
