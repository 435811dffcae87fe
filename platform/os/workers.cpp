#include "platform/os/workers.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "platform/os/interrupts.h"
#include "platform/os/system.h"

// ---- channels ---------------------------------------------------------------

namespace {

std::string temporaryDirectory() {
  const char* dir = std::getenv("TMPDIR");
  return dir != nullptr && dir[0] != '\0' ? dir : "/tmp";
}

// A temporary file without a name, open for writing and reading; nullptr
// with errno set when none can be made.
std::FILE* anonymousFile(const std::string& dir) {
  int fd = open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    // a file system without O_TMPFILE: a named file, unlinked at once
    std::string name = dir + "/filum-XXXXXX";
    fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0) unlink(name.c_str());
  }
  if (fd < 0) return nullptr;
  std::FILE* file = fdopen(fd, "w+b");
  if (file == nullptr) {
    int error = errno;
    ::close(fd);
    errno = error;
  }
  return file;
}

using Channels = std::array<std::FILE*, workerChannels>;

void closeChannels(Channels& channels) {
  for (std::FILE*& file : channels) {
    if (file != nullptr) std::fclose(file);
    file = nullptr;
  }
}

// The channels of one task. A temporary directory that cannot take them is
// a failure of every output at once: the run ends.
Channels makeChannels() {
  Channels channels{};
  const std::string dir = temporaryDirectory();
  for (std::FILE*& file : channels) {
    errno = 0;
    file = anonymousFile(dir);
    if (file == nullptr) {
      const int error = errno != 0 ? errno : EIO;
      closeChannels(channels);
      runtimeError(error, "a temporary file for a worker's output in " + dir);
    }
  }
  return channels;
}

// Runs the task with its channels in this process and flushes them; a
// channel that cannot be written (a full temporary directory) is fatal with
// words that say where the text was going.
int runTask(std::size_t index, WorkerTask task, void* user, const Channels& channels) {
  setRuntimeErrorContext("the temporary copy in " + temporaryDirectory() + " of ");
  int status = task(index, channels.data(), user);
  for (std::FILE* file : channels) flushOrDie(file, "a worker's output");
  setRuntimeErrorContext("");
  return status;
}

// The child's message: its status, then the end mark; a message cut short
// means the child died before it finished.
constexpr uint32_t endMark = 0x46494C4Du;

bool writeAll(int fd, const void* data, std::size_t bytes) {
  const char* p = static_cast<const char*>(data);
  while (bytes > 0) {
    ssize_t n = write(fd, p, bytes);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    bytes -= static_cast<std::size_t>(n);
  }
  return true;
}

bool parseMessage(const std::string& message, WorkerResult& result) {
  int32_t status = 0;
  uint32_t mark = 0;
  if (message.size() != sizeof status + sizeof mark) return false;
  std::memcpy(&status, message.data(), sizeof status);
  std::memcpy(&mark, message.data() + sizeof status, sizeof mark);
  if (mark != endMark) return false;
  result.status = status;
  return true;
}

[[noreturn]] void runChild(std::size_t index, WorkerTask task, void* user, const Channels& channels, int fd) {
  int32_t status = runTask(index, task, user, channels);
  bool ok = writeAll(fd, &status, sizeof status) && writeAll(fd, &endMark, sizeof endMark);
  ::close(fd);
  // _exit: the parent's stdio buffers and files are not the child's to flush
  _exit(ok ? 0 : 121);
}

struct Running {
  pid_t pid = -1;
  int fd = -1;
  std::string message;
  Channels channels{};
};

// The task runs here (no process could be started), with the channels it
// would have had in a child.
WorkerResult runInProcess(std::size_t index, WorkerTask task, void* user) {
  WorkerResult result;
  result.channels = makeChannels();
  result.status = runTask(index, task, user, result.channels);
  result.completed = true;
  return result;
}

bool startChild(std::size_t index, WorkerTask task, void* user, Running& running) {
  int fds[2];
  if (pipe(fds) != 0) return false;
  running.channels = makeChannels();
  std::fflush(nullptr);  // nothing buffered may be written twice
  // a stop signal between the fork and the registration would miss the child
  holdSignals();
  pid_t pid = fork();
  if (pid < 0) {
    releaseSignals();
    ::close(fds[0]);
    ::close(fds[1]);
    closeChannels(running.channels);
    return false;
  }
  if (pid == 0) {
    forgetWorkInProgress();  // the parent's outputs, workers and files are not the child's
    releaseSignals();
    ::close(fds[0]);
    runChild(index, task, user, running.channels, fds[1]);
  }
  watchChild(pid);
  releaseSignals();
  ::close(fds[1]);
  running.pid = pid;
  running.fd = fds[0];
  return true;
}

WorkerResult finishChild(Running& running) {
  ::close(running.fd);
  WorkerResult result;
  result.channels = running.channels;
  running.channels = Channels{};
  int status = 0;
  forgetChild(running.pid);  // never signal a process id the system may give again
  while (waitpid(running.pid, &status, 0) < 0 && errno == EINTR) {
  }
  bool exitedCleanly = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (exitedCleanly && parseMessage(running.message, result)) {
    result.completed = true;
    return result;
  }
  if (WIFEXITED(status) && runtimeErrorStatus() != 0 && WEXITSTATUS(status) == runtimeErrorStatus()) {
    // the child could not store its output and has said so: the outputs
    // cannot be trusted from its image on, so the run ends there as it
    // would with one job (the images before it are delivered first)
    result.outputFailed = true;
    return result;
  }
  if (WIFSIGNALED(status))
    result.failure = std::string("the worker process was killed by signal ") + std::to_string(WTERMSIG(status)) +
                     " (" + strsignal(WTERMSIG(status)) + ")";
  else if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
    result.failure = "the worker process ended with status " + std::to_string(WEXITSTATUS(status));
  else
    result.failure = "the worker process handed over incomplete output";
  return result;
}

// How many tasks may hold their channels at once: each holds one
// descriptor per channel and a pipe. The soft limit is raised to the hard
// one first; 64 descriptors stay for everything else.
std::size_t tasksInFlight() {
  struct rlimit limit;
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 16;
  if (limit.rlim_cur < limit.rlim_max) {
    struct rlimit raised = limit;
    raised.rlim_cur = limit.rlim_max;
    if (setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
  }
  const rlim_t perTask = workerChannels + 2;
  if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > 1u << 20) return std::size_t(1) << 16;
  return limit.rlim_cur > 64 + perTask ? std::size_t((limit.rlim_cur - 64) / perTask) : 1;
}

}  // namespace

void copyChannel(std::FILE* channel, std::FILE* to, const std::string& what) {
  if (channel == nullptr) return;
  errno = 0;
  if (std::fseek(channel, 0, SEEK_SET) != 0) runtimeError(errno ? errno : EIO, "a worker's output");
  char buffer[65536];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, channel)) > 0) writeOrDie(to, buffer, n, what);
  if (std::ferror(channel)) runtimeError(errno ? errno : EIO, "a worker's output");
}

std::string channelText(std::FILE* channel) {
  std::string text;
  if (channel == nullptr) return text;
  errno = 0;
  if (std::fseek(channel, 0, SEEK_SET) != 0) runtimeError(errno ? errno : EIO, "a worker's output");
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, channel)) > 0) text.append(buffer, n);
  if (std::ferror(channel)) runtimeError(errno ? errno : EIO, "a worker's output");
  return text;
}

void runWorkers(std::size_t count, unsigned jobs, WorkerTask task, WorkerDelivery deliver, void* user) {
  if (jobs < 1) jobs = 1;
  // finished results wait here for their turn; the window bounds how far
  // ahead of the oldest undelivered task new ones may start, and the
  // descriptors how many hold their channels at once
  const std::size_t window = std::size_t(jobs) * 4;
  const std::size_t inFlight = tasksInFlight();
  std::map<std::size_t, Running> running;
  std::map<std::size_t, WorkerResult> ready;
  std::size_t nextStart = 0, nextDelivery = 0;

  while (nextDelivery < count) {
    while (running.size() < jobs && nextStart < count && nextStart < nextDelivery + window &&
           running.size() + ready.size() < inFlight) {
      Running child;
      if (startChild(nextStart, task, user, child)) {
        running[nextStart] = child;
      } else if (running.empty()) {
        ready[nextStart] = runInProcess(nextStart, task, user);
      } else {
        break;  // no process now: wait for a running one to end
      }
      ++nextStart;
    }
    while (!ready.empty() && ready.begin()->first == nextDelivery) {
      if (ready.begin()->second.outputFailed) {
        closeChannels(ready.begin()->second.channels);
        exitWithCode(runtimeErrorStatus());
      }
      deliver(nextDelivery, ready.begin()->second, user);
      closeChannels(ready.begin()->second.channels);
      ready.erase(ready.begin());
      ++nextDelivery;
    }
    if (running.empty()) continue;

    std::vector<pollfd> fds;
    std::vector<std::size_t> owners;
    for (auto& [index, child] : running) {
      fds.push_back(pollfd{child.fd, POLLIN, 0});
      owners.push_back(index);
    }
    int n = poll(fds.data(), fds.size(), -1);
    if (n < 0) {
      if (errno == EINTR) continue;
      // poll itself failed: wait for the children one by one
      for (auto& pfd : fds) pfd.revents = POLLIN;
    }
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].revents == 0) continue;
      Running& child = running[owners[i]];
      char buffer[64];
      ssize_t got = read(child.fd, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got > 0 && child.message.size() < 64) {
        child.message.append(buffer, static_cast<std::size_t>(got));
        continue;
      }
      if (got > 0) continue;  // more than a message: it is refused when the child ends
      ready[owners[i]] = finishChild(child);
      running.erase(owners[i]);
    }
  }
}

bool stderrIsTerminal() { return isatty(STDERR_FILENO) == 1; }

bool sameFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  if (stat(a.c_str(), &sa) != 0 || stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

namespace {

// Of a directory that may not exist yet: the deepest one that does,
// resolved, with the rest of the names after it ("." dropped, ".." taking
// the last name off).
std::string resolvedDirectory(std::string dir) {
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  if (char* real = realpath(dir.c_str(), nullptr)) {
    std::string resolved(real);
    std::free(real);
    return resolved;
  }
  if (dir == "." || dir == "/") return dir;  // the current directory was removed
  const std::size_t slash = dir.rfind('/');
  const std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : dir.substr(0, slash);
  const std::string last = slash == std::string::npos ? dir : dir.substr(slash + 1);
  const std::string resolved = resolvedDirectory(parent);
  if (last == ".") return resolved;
  if (last == "..") {
    const std::size_t up = resolved.rfind('/');
    return up == std::string::npos || up == 0 ? std::string("/") : resolved.substr(0, up);
  }
  return (resolved == "/" ? "" : resolved) + "/" + last;
}

// The symbolic links a name is followed through, at most (the system's
// own limit is 40; a loop ends here).
constexpr int maxLinks = 40;

}  // namespace

std::string resolvedPath(const std::string& given) {
  std::string path = given;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  for (int links = 0; links < maxLinks; ++links) {
    char target[PATH_MAX];
    const ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
    if (n <= 0) break;
    const std::string to(target, std::size_t(n));
    const std::size_t slash = path.rfind('/');
    path = to[0] == '/' || slash == std::string::npos ? to : path.substr(0, slash + 1) + to;
  }
  const std::size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name == "." || name == ".." || name.empty()) return resolvedDirectory(path);
  const std::string resolved = resolvedDirectory(dir);
  return (resolved == "/" ? "" : resolved) + "/" + name;
}

bool namesOneFile(const std::string& a, const std::string& b) {
  if (a == b || sameFile(a, b)) return true;
  return resolvedPath(a) == resolvedPath(b);
}
