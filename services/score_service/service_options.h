// Command line of the score service program. Portable: no Windows headers.
#pragma once

#include <string>
#include <vector>

#include "score_service.h"

namespace score_service {

struct AccountOption {
  std::string name, password, email;
};

struct ServiceOptions {
  ServicePorts ports;
  ServiceConfig config;
  std::vector<AccountOption> accounts;                     // made when absent, kept when present
  std::vector<AccountOption> resets;                       // made, or given a new password and e-mail
  std::vector<std::pair<int32_t, std::string>> pageFiles;  // game, file holding its page
  std::string readyFile;                                   // written once every listener is open
  std::string statsFile;                                   // written at the end: peak memory, handles...
  int exitAfterUploads = 0;                                // 0: no such limit
  int lifetimeMs = 0;                                      // 0: until the process is ended
  StoreSettings store;                                     // its path defaults to kDefaultDatabase
  TransportSettings transport;
  PageSettings page;
  std::string backupTo;  // not empty: copy the database there while it may be served, and end
};

extern const char kDefaultDatabase[];

// False with a reason in `error` for an unknown option or a malformed value.
bool ParseOptions(const std::vector<std::string>& args, ServiceOptions* options, std::string* error);

extern const char kUsage[];

}  // namespace score_service
