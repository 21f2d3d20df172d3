// score_service: the score service's router, front-end and web server in one program. Prints
// what it receives and, when it ends, the scores its database holds (docs/score-service.md).
#include <string>
#include <vector>

#include "service_main.h"

int main(int argc, char** argv) {
  return score_service::RunScoreService(std::vector<std::string>(argv + 1, argv + argc), nullptr);
}
