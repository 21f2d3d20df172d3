// Runs this test executable again as a second "game" process.
#pragma once

#include <string>

namespace testing_support {
// Starts the current executable with `arguments`, waits for it (bounded) and returns its exit
// code, or -1000 when it could not start or did not end in time.
int RunSelf(const std::string& arguments, unsigned timeoutMs = 10000);
}  // namespace testing_support
