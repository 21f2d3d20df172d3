// scripted_score_service: the score service program with the test build's options besides the
// product's (scripted_service.h), for tests that need a service that misbehaves on purpose.
#include <cstdio>
#include <string>
#include <vector>

#include "scripted_service.h"
#include "service_main.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  score_service::ServiceScript script;
  std::string error;
  if (!score_service::TakeScriptOptions(args, &script, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 2;
  }
  score_service::ScriptedHooks hooks(script);
  return score_service::RunScoreService(args, &hooks);
}
