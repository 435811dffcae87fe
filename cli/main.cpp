// filum-batch: the headless command-line tool.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/settings.h"
#include "app/state.h"
#include "cli/cli.h"
#include "platform/system.h"

int main(int argc, char** argv) {
  initState();
  std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty() && args[0] == "--info") {
    std::vector<std::string> files(args.begin() + 1, args.end());
    return runInfo(files);
  }
  std::fprintf(stderr, "usage: filum-batch --info FILE...\n");
  return 2;
}
