#include "cli/cli.h"

int runInfo(const std::vector<std::string>& files) {
  (void)files;
  return 1;
}
