// The score service program: options, the account set-up, serving until it is told to end, and
// the record it prints at the end. The product's main and the test build's share it.
#pragma once

#include <string>
#include <vector>

#include "score_book.h"
#include "service_hooks.h"
#include "service_options.h"

namespace score_service {

// `args` without the program's name; `hooks` null but in a test build. The process's exit code.
int RunScoreService(const std::vector<std::string>& args, ServiceHooks* hooks);

// The accounts of --account (made when absent, a stored one kept) and --reset-password (made or
// given the new password); false, with the reason on standard error, when one cannot be stored.
bool SetUpAccounts(const ServiceOptions& options, ScoreBook& book);

}  // namespace score_service
