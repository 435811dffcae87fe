#include "report/outputfile.h"

#include <cerrno>
#include <cstring>
#include <stdio_ext.h>
#include <unistd.h>

#include "core/messages.h"
#include "platform/os/interrupts.h"
#include "platform/os/system.h"

namespace {

// The output cut back to length, with its tail when it has one. true: it
// was cut there (and the tail written).
bool cutTo(OutputFile& f, long long length) {
  __fpurge(f.file);
  const int fd = fileno(f.file);
  bool cut = ftruncate(fd, off_t(length)) == 0 && std::fseek(f.file, length, SEEK_SET) == 0;
  if (cut && !f.tail.empty()) {
    cut = std::fwrite(f.tail.data(), 1, f.tail.size(), f.file) == f.tail.size() && std::fflush(f.file) == 0;
    if (!cut) {
      __fpurge(f.file);
      if (ftruncate(fd, off_t(length)) != 0) {
        // nothing more can be done for it; the message says it is cut
      }
    }
  }
  return cut;
}

// The failed output goes back to its last whole write and, when it can,
// gets its tail; a tail that does not fit there (a full disk or a size
// limit just after the last whole write) goes after the write before, so
// that a manifest stays a document. true: it was cut.
bool cutBack(OutputFile& f) {
  if (cutTo(f, f.whole)) return true;
  return !f.tail.empty() && f.wholeBefore > 0 && f.wholeBefore < f.whole && cutTo(f, f.wholeBefore);
}

}  // namespace

bool writeOutput(OutputFile& f, const std::string& text) {
  if (f.file == nullptr || f.stopped) return !f.stopped;
  if (text.empty()) return true;
  if (f.onFailure == failureStopsRun) {
    writeOrDie(f.file, text, f.what);
    return true;
  }
  errno = 0;
  if (std::fwrite(text.data(), 1, text.size(), f.file) == text.size() && std::fflush(f.file) == 0) {
    markWhole(f);
    return true;
  }
  const int error = errno != 0 ? errno : EIO;
  const bool removed = f.whole == 0 && !f.removable.empty() && removeRegularFile(f.removable);
  const bool cut = !removed && cutBack(f);
  releaseOutput(f.file);
  sayBatchMessage("cannot write %s: %s; it stops here%s, the other outputs go on\n", f.what.c_str(),
                  std::strerror(error),
                  removed ? " (removed: it held nothing whole)"
                  : !cut  ? ""
                  : !f.tail.empty() ? " (closed as incomplete)"
                                    : " (after its last whole image)");
  f.stopped = true;
  return false;
}

void markWhole(OutputFile& f) {
  if (f.file == nullptr) return;
  f.wholeBefore = f.whole;
  f.whole = std::ftell(f.file);
}
