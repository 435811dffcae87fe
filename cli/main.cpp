// filum-batch: the headless command-line tool.
#include <cstdio>
#include <string>
#include <vector>

#include "app/state.h"
#include "cli/cli.h"
#include "platform/system.h"

int main(int argc, char** argv) {
  initState();
  std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty() && args[0] == "--info") {
    std::vector<std::string> files(args.begin() + 1, args.end());
    if (files.empty()) {
      std::fprintf(stderr, "filum-batch: --info needs at least one file\n\n%s", batchUsage().c_str());
      return 2;
    }
    return runInfo(files);
  }

  BatchOptions options;
  std::string error;
  if (!parseBatchOptions(args, &options, &error)) {
    std::fprintf(stderr, "filum-batch: %s\n\n%s", error.c_str(), batchUsage().c_str());
    return 2;
  }
  if (options.help) {
    std::fputs(batchUsage().c_str(), stdout);
    return 0;
  }
  if (!applySettings(options, &error)) {
    std::fprintf(stderr, "filum-batch: %s\n", error.c_str());
    return 2;
  }
  if (options.showSettings) {
    std::fputs(settingsReport().c_str(), stdout);
    flushOrDie(stdout, "standard output");
    return 0;
  }
  int status = runBatch(options);
  exitWithCode(status);
}
