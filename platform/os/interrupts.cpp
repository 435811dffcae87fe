// The registry of the work in progress and the handler of the stop signals.
//
// Every entry is a lock-free atomic in static storage, so the handler can
// read it at any moment, whatever the main flow was doing; it calls only
// kill, waitpid, lstat, unlink, ftruncate, lseek, write, getpid, signal,
// sigprocmask and raise. Memory: about 4 KB of worker slots, nothing
// allocated.
#include "platform/os/interrupts.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <stdio_ext.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::atomic<const char*> fileInProgress{nullptr};
std::atomic<const char* const*> taskFiles{nullptr};
std::atomic<std::size_t> taskCount{0};
std::atomic<std::size_t> tasksFinished{0};
std::atomic<std::size_t> filesPerTask{1};

struct ProtectedOutput {
  std::atomic<std::FILE*> file{nullptr};
  std::atomic<int> fd{-1};             // -1: a free slot
  std::atomic<long long> mark{0};      // the length after the last whole block
  std::atomic<const char*> tail{nullptr};  // written after the cut when the run stops
};
constexpr int maxOutputs = 8;
ProtectedOutput outputs[maxOutputs];

constexpr int maxChildren = 1024;  // filum-batch runs at most 1024 jobs
std::atomic<int> children[maxChildren];  // 0: a free slot

std::atomic<bool> undone{false};

// Only a regular file is removed: an output named /dev/full stays a device.
void removeRegular(const char* path) {
  struct stat st;
  if (lstat(path, &st) == 0 && S_ISREG(st.st_mode)) unlink(path);
}

static_assert(std::atomic<long long>::is_always_lock_free && std::atomic<std::size_t>::is_always_lock_free &&
                  std::atomic<const char*>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "the signal handler reads these without locks");

const int stopSignals[] = {SIGINT, SIGTERM, SIGHUP};
const char* const stopSignalNames[] = {"SIGINT", "SIGTERM", "SIGHUP"};
char programName[64] = "";
pid_t installer = 0;  // the process whose handler speaks; its workers keep quiet
sigset_t heldMask;    // the mask before holdSignals

sigset_t stopSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : stopSignals) sigaddset(&set, s);
  return set;
}

void writeText(int fd, const char* text) {
  for (std::size_t left = std::strlen(text); left > 0;) {
    ssize_t n = write(fd, text, left);
    if (n <= 0) return;
    text += n;
    left -= static_cast<std::size_t>(n);
  }
}

void onStopSignal(int signalNumber) {
  undoWorkInProgress(true);
  if (getpid() == installer) {
    const char* name = "a signal";
    for (std::size_t i = 0; i < sizeof stopSignals / sizeof stopSignals[0]; ++i)
      if (stopSignals[i] == signalNumber) name = stopSignalNames[i];
    writeText(STDERR_FILENO, programName);
    writeText(STDERR_FILENO, ": stopped by ");
    writeText(STDERR_FILENO, name);
    writeText(STDERR_FILENO, "; every output ends after its last whole image\n");
  }
  // end as the signal ends a program, so that a shell sees 128 + the signal
  signal(signalNumber, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signalNumber);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(signalNumber);
  _exit(128 + signalNumber);
}

// Every protected output back to its mark; purge: its stdio buffer, which
// holds only what came after the mark, is emptied first (not from a signal
// handler: the process then ends without flushing anyway); ending: the run
// stops, so the tails are written.
void cutOutputs(bool purge, bool ending) {
  for (ProtectedOutput& out : outputs) {
    int fd = out.fd.load();
    if (fd < 0) continue;
    std::FILE* file = out.file.load();
    if (purge && file != nullptr) __fpurge(file);
    off_t mark = static_cast<off_t>(out.mark.load());
    if (ftruncate(fd, mark) != 0 || lseek(fd, mark, SEEK_SET) < 0) continue;  // no hole where the cut text was
    const char* tail = out.tail.load();
    if (ending && tail != nullptr) writeText(fd, tail);
  }
}

}  // namespace

void setFileInProgress(const char* path) { fileInProgress.store(path); }

void setTaskFiles(const char* const* paths, std::size_t count, std::size_t perTask) {
  taskCount.store(0);  // the handler never sees a count with the wrong array
  tasksFinished.store(0);
  filesPerTask.store(perTask);
  taskFiles.store(count == 0 ? nullptr : paths);
  taskCount.store(count);
}

void protectOutput(std::FILE* file, const char* tail) {
  if (file == nullptr) return;
  int fd = fileno(file);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return;
  // a file standard error also writes to (a 2>&1 log) holds messages, which
  // are not the output's to cut
  struct stat err;
  if (fd != STDERR_FILENO && fstat(STDERR_FILENO, &err) == 0 && err.st_dev == st.st_dev && err.st_ino == st.st_ino)
    return;
  for (ProtectedOutput& out : outputs)
    if (out.fd.load() == fd) return;
  for (ProtectedOutput& out : outputs) {
    if (out.fd.load() >= 0) continue;
    out.file.store(file);
    out.tail.store(tail);
    out.mark.store(static_cast<long long>(st.st_size));
    out.fd.store(fd);
    return;
  }
}

void releaseOutput(std::FILE* file) {
  if (file == nullptr) return;
  for (ProtectedOutput& out : outputs)
    if (out.file.load() == file && out.fd.load() >= 0) {
      out.fd.store(-1);  // the handler skips the slot from here on
      out.file.store(nullptr);
      out.tail.store(nullptr);
    }
}

void markWholeBlocks(std::size_t tasksDone) {
  sigset_t set = stopSet(), before;
  sigprocmask(SIG_BLOCK, &set, &before);
  for (ProtectedOutput& out : outputs) {
    struct stat st;
    int fd = out.fd.load();
    if (fd >= 0 && fstat(fd, &st) == 0) out.mark.store(static_cast<long long>(st.st_size));
  }
  tasksFinished.store(tasksDone);
  sigprocmask(SIG_SETMASK, &before, nullptr);
}

void watchChild(int pid) {
  for (std::atomic<int>& slot : children) {
    int expected = 0;
    if (slot.compare_exchange_strong(expected, pid)) return;
  }
}

void forgetChild(int pid) {
  for (std::atomic<int>& slot : children) {
    int expected = pid;
    if (slot.compare_exchange_strong(expected, 0)) return;
  }
}

void forgetWorkInProgress() {
  fileInProgress.store(nullptr);
  setTaskFiles(nullptr, 0);
  for (ProtectedOutput& out : outputs) {
    out.fd.store(-1);
    out.file.store(nullptr);
    out.tail.store(nullptr);
  }
  for (std::atomic<int>& slot : children) slot.store(0);
  undone.store(false);
}

void undoWorkInProgress(bool fromSignal) {
  // an exit's clean-up is not cut short by a signal; the exit follows anyway
  if (!fromSignal) {
    sigset_t set = stopSet();
    sigprocmask(SIG_BLOCK, &set, nullptr);
  }
  if (undone.exchange(true)) return;
  const int savedErrno = errno;
  // the workers first, so that nothing of theirs is written after the clean-up
  for (std::atomic<int>& slot : children) {
    int pid = slot.load();
    if (pid > 0) kill(pid, SIGTERM);
  }
  for (std::atomic<int>& slot : children) {
    int pid = slot.exchange(0);
    if (pid <= 0) continue;
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  if (const char* path = fileInProgress.exchange(nullptr)) removeRegular(path);
  const char* const* paths = taskFiles.load();
  const std::size_t count = paths == nullptr ? 0 : taskCount.load(), perTask = filesPerTask.load();
  for (std::size_t k = tasksFinished.load() * perTask; k < count * perTask; ++k)
    if (paths[k] != nullptr && paths[k][0] != '\0') removeRegular(paths[k]);
  cutOutputs(!fromSignal, true);
  errno = savedErrno;
}

void cutOutputsToMarks() { cutOutputs(true, false); }

void stopOnSignals(const char* program) {
  std::strncpy(programName, program, sizeof programName - 1);
  installer = getpid();
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = onStopSignal;
  action.sa_mask = stopSet();  // one clean-up at a time
  for (int s : stopSignals) {
    struct sigaction previous;
    sigaction(s, nullptr, &previous);
    if ((previous.sa_flags & SA_SIGINFO) == 0 && previous.sa_handler == SIG_IGN) continue;
    sigaction(s, &action, nullptr);
  }
  // a write beyond the file-size limit then fails with EFBIG, as one on a
  // full disk does, instead of ending the process in the middle of a row
  signal(SIGXFSZ, SIG_IGN);
}

void holdSignals() {
  sigset_t set = stopSet();
  sigprocmask(SIG_BLOCK, &set, &heldMask);
}

void releaseSignals() { sigprocmask(SIG_SETMASK, &heldMask, nullptr); }
