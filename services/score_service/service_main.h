// The score service program: options, the account set-up, serving until it is told to end, and
// the record it prints at the end. The product's main and the test build's share it.
#pragma once

#include <string>
#include <vector>

#include "service_hooks.h"

namespace score_service {

// `args` without the program's name; `hooks` null but in a test build. The process's exit code.
int RunScoreService(const std::vector<std::string>& args, ServiceHooks* hooks);

}  // namespace score_service
