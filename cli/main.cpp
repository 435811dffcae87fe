// filum-batch: the headless command-line tool.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/messages.h"
#include "core/state.h"
#include "core/version.h"
#include "cli/commands.h"
#include "measure/objects.h"
#include "platform/os/interrupts.h"
#include "platform/os/system.h"

// A usage error: its one line, and where the options are told.
static int usageError(const std::string& error) {
  sayBatchMessage("%s\nTry 'filum-batch --help'.\n", error.c_str());
  return exitUsage;
}

// What went to standard output must have arrived: a full disk or a closed
// pipe is an error, not a silent success.
static int flushed(int status) {
  // a write that failed before (a long text fills the buffer more than
  // once) left its reason in errno
  const int earlier = std::ferror(stdout) ? errno : 0;
  errno = 0;
  if (std::fflush(stdout) != 0 || std::ferror(stdout))
    runtimeError(errno != 0 ? errno : earlier != 0 ? earlier : EIO, "standard output");
  return status;
}

int main(int argc, char** argv) {
  initState();
  // an output that cannot be written ends the run with a status of its own,
  // and a stop signal leaves the outputs at their last whole image
  setRuntimeErrorForm("filum-batch", exitOutputFailed);
  stopOnSignals("filum-batch");
  // FILUM_OBJECT_STACK lowers the object stack's limit to that many records,
  // so that a small image can fill it (the tests of what a full stack does)
  if (const char* limit = std::getenv("FILUM_OBJECT_STACK")) {
    char* end = nullptr;
    const unsigned long records = std::strtoul(limit, &end, 10);
    if (end != limit && *end == '\0' && records > 0) limitObjectStack(uint32_t(std::min<unsigned long>(records, stackLimit)));
  }
  // FILUM_TRACKER_ORDER=reverse: the tracker's events in another order, for
  // the check that no output depends on it
  if (const char* order = std::getenv("FILUM_TRACKER_ORDER")) reverseTrackerOrder(std::string(order) == "reverse");
  std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty() && args[0] == "--info") {
    std::vector<std::string> files(args.begin() + 1, args.end());
    if (files.empty()) return usageError("--info needs at least one file");
    return flushed(runInfo(files));
  }

  if (!args.empty() && args[0] == "--merge")
    return flushed(runMerge(std::vector<std::string>(args.begin() + 1, args.end())));

  BatchOptions options;
  std::string error;
  if (!parseBatchOptions(args, &options, &error)) return usageError(error);
  if (options.help) {
    std::fputs(batchUsage().c_str(), stdout);
    return flushed(0);
  }
  if (options.version) {
    std::fputs("filum-batch " FILUM_VERSION "\n", stdout);
    return flushed(0);
  }
  if (!applySettings(options, &error)) {
    sayBatchMessage("%s\n", error.c_str());
    return exitUsage;
  }
  if (options.showSettings) {
    std::fputs(settingsReport().c_str(), stdout);
    return flushed(0);
  }
  // with no thresholds anywhere, the interactive program's first-use values
  // would select the blurred rims of dark roots and measure each as a hollow
  // outline: each image's own are chosen instead, and the run says so
  if (!options.otsu && !options.haveLower && !options.haveUpper && !options.settingsGaveThresholds) {
    options.otsu = true;
    options.otsuByDefault = true;
    sayBatchMessage("no thresholds given (neither the settings file nor --lower and --upper): each "
                    "image's are chosen by Otsu's method, as with --threshold otsu\n");
  }
  if (options.havePolarity && !options.otsu) {
    return usageError("--polarity chooses the object's side of Otsu's thresholds; the thresholds given "
                      "choose it themselves (--invert flips the image)");
  }
  if (options.selfTest) return flushed(runSelfTest(options));
  int status = runBatch(options);
  exitWithCode(status);
}
