/*
 * Runs numbered tasks in forked children and delivers their results in index order. A child
 * collects its output in memory streams and sends it as one message down a pipe when the task has
 * ended. The parent polls the pipes, gathers each message until end of file, reaps the child and
 * parks the parsed result until its index is due. If a child cannot be started while others run,
 * the parent waits for one to end; with none running it does the task itself.
 */
#include "platform/workers.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// ---- memory channels --------------------------------------------------------

namespace {

// One memory stream per channel, used in the order open, close, read data and size, release. Both
// close and release cope with channels that were never opened, so they may follow a failed open.
struct MemoryChannels {
  std::array<char*, workerChannels> data{};
  // The stream brings data and size up to date only when flushed or closed, so neither is to be
  // read before close().
  std::array<std::size_t, workerChannels> size{};
  std::array<std::FILE*, workerChannels> file{};

  bool open() {
    for (int c = 0; c < workerChannels; ++c) {
      file[c] = open_memstream(&data[c], &size[c]);
      if (file[c] == nullptr) return false;
    }
    return true;
  }
  // Closes the streams; the texts stay in data/size until release().
  void close() {
    for (int c = 0; c < workerChannels; ++c) {
      if (file[c] != nullptr) std::fclose(file[c]);
      file[c] = nullptr;
    }
  }
  void release() {
    for (int c = 0; c < workerChannels; ++c) {
      std::free(data[c]);
      data[c] = nullptr;
      size[c] = 0;
    }
  }
};

// The child's message: the status, then each channel as a 64-bit length and
// its bytes, then the end mark; a message cut short means the child died.
constexpr uint32_t endMark = 0x46494C4Du;

// A pipe may accept only part of a large block, so the rest is offered again until all is taken;
// an interrupted call is simply repeated.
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

// Accepts a message only if it has every part and not a byte more. On false, result.status is left
// alone but channels read so far may be filled.
bool parseMessage(const std::string& message, WorkerResult& result) {
  std::size_t at = 0;
  auto take = [&](void* to, std::size_t bytes) {
    // Compared by subtraction, which cannot wrap because at never passes the size; at + bytes
    // could overflow for a damaged length.
    if (message.size() - at < bytes) return false;
    std::memcpy(to, message.data() + at, bytes);
    at += bytes;
    return true;
  };
  int32_t status = 0;
  if (!take(&status, sizeof status)) return false;
  for (int c = 0; c < workerChannels; ++c) {
    uint64_t length = 0;
    if (!take(&length, sizeof length) || message.size() - at < length) return false;
    result.channels[c].assign(message.data() + at, static_cast<std::size_t>(length));
    at += static_cast<std::size_t>(length);
  }
  uint32_t mark = 0;
  // The end mark must also be the last thing in the message, so trailing bytes reject it.
  if (!take(&mark, sizeof mark) || mark != endMark || at != message.size()) return false;
  result.status = status;
  return true;
}

[[noreturn]] void runChild(std::size_t index, WorkerTask task, void* user, int fd) {
  MemoryChannels channels;
  // The exit codes 120 (no channels) and 121 (message not sent whole) reach the user through
  // finishChild's failure text.
  if (!channels.open()) _exit(120);
  int32_t status = task(index, channels.file.data(), user);
  channels.close();
  // The task's status travels in the message and not as the exit code, so a task that returns
  // nonzero still counts as completed. Numbers go in native byte order, as both ends are the same
  // program.
  bool ok = writeAll(fd, &status, sizeof status);
  for (int c = 0; ok && c < workerChannels; ++c) {
    uint64_t length = channels.size[c];
    ok = writeAll(fd, &length, sizeof length) && writeAll(fd, channels.data[c], channels.size[c]);
  }
  ok = ok && writeAll(fd, &endMark, sizeof endMark);
  ::close(fd);
  // _exit: the parent's stdio buffers and files are not the child's to flush
  _exit(ok ? 0 : 121);
}

// A started child as the parent sees it: fd is the read end of its pipe and message what has
// arrived so far.
struct Running {
  pid_t pid = -1;
  int fd = -1;
  std::string message;
};

}  // namespace

// Gives the same kind of result as a child would, but shares this process's state, so whatever the
// task changes stays changed.
WorkerResult runTaskInProcess(std::size_t index, WorkerTask task, void* user) {
  WorkerResult result;
  MemoryChannels channels;
  if (!channels.open()) {
    channels.close();
    channels.release();
    result.failure = "no memory for the output channels";
    return result;
  }
  result.status = task(index, channels.file.data(), user);
  channels.close();
  for (int c = 0; c < workerChannels; ++c) result.channels[c].assign(channels.data[c], channels.size[c]);
  channels.release();
  result.completed = true;
  return result;
}

// Returns true only in the parent; the child leaves through runChild. The parent drops its copy of
// the write end at once, so no later child inherits it and end of file arrives as soon as this
// child is gone.
static bool startChild(std::size_t index, WorkerTask task, void* user, Running& running) {
  int fds[2];
  if (pipe(fds) != 0) return false;
  std::fflush(nullptr);  // nothing buffered may be written twice
  pid_t pid = fork();
  if (pid < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return false;
  }
  if (pid == 0) {
    ::close(fds[0]);
    runChild(index, task, user, fds[1]);
  }
  ::close(fds[1]);
  running.pid = pid;
  running.fd = fds[0];
  return true;
}

// Called once the pipe has reached its end or failed. Waiting for the child here also keeps it
// from staying behind as a zombie.
static WorkerResult finishChild(Running& running) {
  ::close(running.fd);
  WorkerResult result;
  int status = 0;
  while (waitpid(running.pid, &status, 0) < 0 && errno == EINTR) {
  }
  // Both are needed: an exit status of 0 and a message that parses whole.
  bool exitedCleanly = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (exitedCleanly && parseMessage(running.message, result)) {
    result.completed = true;
  } else {
    result.completed = false;
    if (WIFSIGNALED(status))
      result.failure = std::string("the worker process was killed by signal ") + std::to_string(WTERMSIG(status)) +
                       " (" + strsignal(WTERMSIG(status)) + ")";
    else if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
      result.failure = "the worker process ended with status " + std::to_string(WEXITSTATUS(status));
    else
      result.failure = "the worker process handed over incomplete output";
  }
  return result;
}

void runWorkers(std::size_t count, unsigned jobs, WorkerTask task, WorkerDelivery deliver, void* user) {
  if (jobs < 1) jobs = 1;
  // finished results wait here for their turn; the window bounds how far
  // ahead of the oldest undelivered task new ones may start
  const std::size_t window = std::size_t(jobs) * 4;
  std::map<std::size_t, Running> running;
  std::map<std::size_t, WorkerResult> ready;
  std::size_t nextStart = 0, nextDelivery = 0;

  while (nextDelivery < count) {
    // With 4 jobs the window is 16: while task 0 is undelivered, tasks up to 15 may start, but 16
    // waits even if a process is free. This limits how many finished outputs are held in memory.
    while (running.size() < jobs && nextStart < count && nextStart < nextDelivery + window) {
      Running child;
      if (startChild(nextStart, task, user, child)) {
        running[nextStart] = child;
      } else if (running.empty()) {
        ready[nextStart] = runTaskInProcess(nextStart, task, user);
      } else {
        break;  // no process now: wait for a running one to end
      }
      ++nextStart;
    }
    // The map is sorted by index, so its first entry is the only candidate; a gap stops the
    // delivery until the missing task has ended.
    while (!ready.empty() && ready.begin()->first == nextDelivery) {
      deliver(nextDelivery, ready.begin()->second, user);
      ready.erase(ready.begin());
      ++nextDelivery;
    }
    // With nothing to poll, an endless poll on an empty set would never return.
    if (running.empty()) continue;

    std::vector<pollfd> fds;
    // owners[i] is the task behind fds[i]. The copy stays valid while finished children are erased
    // from running below.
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
      // One read per ready child and round, so that a child with much output does not hold up the
      // others; the rest is picked up at the next poll.
      char buffer[65536];
      ssize_t got = read(child.fd, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got > 0) {
        child.message.append(buffer, static_cast<std::size_t>(got));
        continue;
      }
      // Nothing more to read, or a read error: the child is finished either way, and the
      // completeness of its message decides the result.
      ready[owners[i]] = finishChild(child);
      running.erase(owners[i]);
    }
  }
}

bool stderrIsTerminal() { return isatty(STDERR_FILENO) == 1; }

// Compares device and inode after following links, so a symbolic or hard link to a file counts as
// the same file. A path that cannot be examined equals nothing, not even itself.
bool sameFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  if (stat(a.c_str(), &sa) != 0 || stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}
