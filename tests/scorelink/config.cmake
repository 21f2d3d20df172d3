# The configuration file: parsing, lookups and loading from files.
scorelink_test(scorelink_config_test
  SOURCES config/simple_config_test.cpp
  LIBS scorelink_core)
