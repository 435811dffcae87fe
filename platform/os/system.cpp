/*
 * Wraps the Linux calls the program uses for memory, exits, files and directories. Output errors
 * meet in runtimeError, which, like exitWithCode, runs the clean-ups before the process ends; the
 * other functions hand failure back as a null, a false or an errno. File contents are published by
 * writing a temporary file in the target's own directory and then giving it the final name, either
 * over an old file (replaceFileAtomically) or beside existing ones (beginNewFile, writeNewFile,
 * then finishNewFile or abandonNewFile). The heap limits, the clean-up list and the error form are
 * plain static state without locks.
 */
#include "platform/os/system.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/os/interrupts.h"

// ---- heap ---------------------------------------------------------------

static std::size_t heapLimit = 0;
static unsigned heapFailCountdown = 0;

// The limit applies to each request, not to the total handed out, and a request it refuses does
// not use up the countdown. With a countdown of 3, two calls pass (3 to 2, 2 to 1), the third
// reaches 0 and fails, and 0 then means off.
void* heapAllocate(std::size_t bytes) {
  if (heapLimit != 0 && bytes > heapLimit) return nullptr;
  if (heapFailCountdown != 0 && --heapFailCountdown == 0) return nullptr;
  // calloc of zero bytes may return nullptr, which callers would take for a full heap, so one byte
  // is asked for instead.
  return std::calloc(bytes == 0 ? 1 : bytes, 1);
}

void heapRelease(void* block) { std::free(block); }

void setHeapLimit(std::size_t bytes) { heapLimit = bytes; }
void failHeapAllocationAfter(unsigned count) { heapFailCountdown = count; }

// ---- exits --------------------------------------------------------------

static void (*cleanups[8])();
static int cleanupCount = 0;
static bool cleanupsRun = false;

void addExitCleanup(void (*cleanup)()) {
  if (cleanupCount < 8) cleanups[cleanupCount++] = cleanup;
}

void runExitCleanups() {
  if (cleanupsRun) return;
  // Set before anything runs: a clean-up that itself ends in runtimeError or exitWithCode comes
  // back here and must not start the list again.
  cleanupsRun = true;
  // an exit in the middle of the work leaves no half-written file behind
  undoWorkInProgress();
  // Newest first, so a clean-up can still rely on what was registered before it.
  for (int i = cleanupCount - 1; i >= 0; --i) cleanups[i]();
}

void exitWithCode(int code) {
  runExitCleanups();
  std::fflush(stdout);
  std::exit(code);
}

static const char* errorProgram = nullptr;
static int errorStatus = 0;
static std::string errorContext;

// Keeps the pointer, not a copy: the program text must live until the process ends.
void setRuntimeErrorForm(const char* program, int exitStatus) {
  errorProgram = program;
  errorStatus = exitStatus;
}

// finishChild in workers.cpp compares a worker's exit status with this to recognise an output
// failure the worker has already reported; 0 tells it there is no such status.
int runtimeErrorStatus() { return errorProgram != nullptr ? errorStatus : 0; }

void setRuntimeErrorContext(const std::string& context) { errorContext = context; }

// The error number comes in by value, so the clean-ups may change errno without spoiling the
// message. They run before the flush and the message, so what they do to the terminal is done by
// the time the text appears.
void runtimeError(int errorNumber, const std::string& what) {
  runExitCleanups();
  std::fflush(stdout);
  if (errorProgram != nullptr) {
    std::fprintf(stderr, "%s: %s%s: %s\n", errorProgram, errorContext.c_str(), what.empty() ? "output" : what.c_str(),
                 std::strerror(errorNumber));
    std::fflush(stderr);
    std::exit(errorStatus);
  }
  std::fprintf(stderr, "Runtime error %d\n", errorNumber);
  if (!what.empty()) std::fprintf(stderr, "(%s%s: %s)\n", errorContext.c_str(), what.c_str(), std::strerror(errorNumber));
  std::fflush(stderr);
  // exit codes are 8 bits; an error number that is a multiple of 256 must not read as success
  std::exit(errorNumber % 256 == 0 ? 1 : errorNumber);
}

void writeOrDie(std::FILE* file, const void* data, std::size_t bytes, const std::string& what) {
  if (bytes == 0) return;
  // Cleared so that an old errno is not reported as the cause; a short write that sets none is
  // reported as EIO.
  errno = 0;
  if (file == nullptr || std::fwrite(data, 1, bytes, file) != bytes) runtimeError(errno ? errno : EIO, what);
}

void writeOrDie(std::FILE* file, const std::string& text, const std::string& what) {
  writeOrDie(file, text.data(), text.size(), what);
}

void flushOrDie(std::FILE* file, const std::string& what) {
  errno = 0;
  if (file == nullptr || std::fflush(file) != 0) runtimeError(errno ? errno : EIO, what);
}

// ---- paths and files ------------------------------------------------------

std::string programDirectory() {
  char buffer[PATH_MAX + 1];
  // readlink adds no terminating zero, hence the extra byte in the buffer and the zero stored at
  // n. A result of "/opt/bin/prog" is cut after its last slash to "/opt/bin/".
  ssize_t n = readlink("/proc/self/exe", buffer, PATH_MAX);
  if (n <= 0) return "./";
  buffer[n] = '\0';
  std::string path(buffer);
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

std::string userConfigDirectory() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME is passed over, as the XDG specification asks, and HOME is tried
  // next.
  if (xdg != nullptr && xdg[0] == '/') {
    std::string dir(xdg);
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return dir + "/filum/";
  }
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] != '\0') return std::string(home) + "/.config/filum/";
  return "./";
}

bool fileExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

bool isDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool directoryWritable(const std::string& path) {
  // Creating a file in a directory takes both write and search permission; an empty path stands
  // for the current directory.
  return access(path.empty() ? "." : path.c_str(), W_OK | X_OK) == 0;
}

// Grows the path a character at a time and makes a directory at each slash and at the end: "a/b"
// makes "a", then "a/b". The empty prefix before a leading slash is skipped.
bool makeDirectories(const std::string& path) {
  std::string partial;
  for (std::size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/') {
      if (!partial.empty() && !isDirectory(partial)) {
        // EEXIST is accepted because another process may have made the directory since the check;
        // if the name is a plain file instead, the final isDirectory returns false.
        if (mkdir(partial.c_str(), 0755) != 0 && errno != EEXIST) return false;
      }
    }
    if (i < path.size()) partial += path[i];
  }
  return isDirectory(path);
}

// Counts what has reached the descriptor; bytes still in the stdio buffer are not in it, so flush
// first where they matter.
uint64_t fileSize(std::FILE* file) {
  struct stat st;
  if (file == nullptr || fstat(fileno(file), &st) != 0) return 0;
  return static_cast<uint64_t>(st.st_size);
}

bool nameTaken(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

std::FILE* createNewFile(const std::string& path, int* error) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) {
    *error = errno;
    return nullptr;
  }
  std::FILE* file = fdopen(fd, "wb");
  if (file == nullptr) {
    *error = errno;
    close(fd);
    // The open above created this file, so removing it cannot hit somebody else's.
    unlink(path.c_str());
  }
  return file;
}

void lockFile(std::FILE* file) {
  if (file == nullptr) return;
  // A signal can interrupt the wait, which is then taken up again; any other error ends the loop
  // without the lock.
  while (flock(fileno(file), LOCK_EX) != 0 && errno == EINTR) {
  }
}

void unlockFile(std::FILE* file) {
  // Unlocking does not flush the stdio buffer: flush before it, or the text may land after another
  // run has taken the lock.
  if (file != nullptr) flock(fileno(file), LOCK_UN);
}

bool removeRegularFile(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && unlink(path.c_str()) == 0;
}

std::FILE* openRegularFile(const std::string& path, std::string* why) {
  auto refuse = [why](const char* reason, int error = 0) -> std::FILE* {
    if (why != nullptr) *why = reason;
    // Set last, since assigning the text to *why may change errno.
    errno = error;
    return nullptr;
  };
  auto failed = [&refuse](int error) {
    return refuse(std::strerror(error), error);
  };
  struct stat st;
  // Checked before the open because merely opening some devices has effects; the fstat below then
  // judges the file really opened.
  if (stat(path.c_str(), &st) != 0) return failed(errno);
  if (S_ISDIR(st.st_mode)) return refuse("is a directory");
  if (!S_ISREG(st.st_mode)) return refuse("not a regular file");
  // O_NONBLOCK: should the name have become a FIFO since, the open does not
  // wait for a writer; the check after it refuses it
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return failed(errno);
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return refuse("not a regular file");
  }
  int flags = fcntl(fd, F_GETFL);
  // O_NONBLOCK was there for the open alone; reads get ordinary blocking behaviour back.
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  std::FILE* file = fdopen(fd, "rb");
  if (file == nullptr) {
    int error = errno;
    close(fd);
    return failed(error);
  }
  return file;
}

bool isNullDevice(const std::string& path) {
  struct stat st, null;
  // Compares device numbers, not names, so a link or another node for the same device counts too.
  return stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode) && stat("/dev/null", &null) == 0 &&
         st.st_rdev == null.st_rdev;
}

namespace {

// The pattern of a temporary file beside path for mkstemp: its name with
// ".tmp-XXXXXX", the name cut so that the whole stays within the longest
// name a directory takes (a name of 250 bytes would not fit otherwise).
std::string temporaryBeside(const std::string& path) {
  const std::string suffix = ".tmp-XXXXXX";
  const std::size_t slash = path.rfind('/');
  const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  // The suffix has 11 bytes and NAME_MAX is 255, so 244 bytes of the name are kept: a 250-byte
  // name loses its last 6. The directory part is left whole, as a rename or a hard link cannot
  // cross file systems.
  const std::size_t room = NAME_MAX - suffix.size();
  const std::size_t length = path.size() - nameStart < room ? path.size() - nameStart : room;
  return path.substr(0, nameStart + length) + suffix;
}

}  // namespace

int replaceFileAtomically(const std::string& path, const std::string& text) {
  std::string temp = temporaryBeside(path);
  // mkstemp replaces the X's in temp itself, so temp holds the real name from here on.
  int fd = mkstemp(temp.data());
  if (fd < 0) return errno;
  const char* p = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    ssize_t n = write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Saved first, since close and unlink may overwrite errno.
      int e = errno;
      close(fd);
      unlink(temp.c_str());
      return e;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  // The data must be on disk before the rename, or a crash could leave the new name on an empty
  // file. mkstemp creates with mode 0600, hence the fchmod.
  if (fsync(fd) != 0 || fchmod(fd, 0644) != 0) {
    int e = errno;
    close(fd);
    unlink(temp.c_str());
    return e;
  }
  if (close(fd) != 0) {
    int e = errno;
    unlink(temp.c_str());
    return e;
  }
  if (rename(temp.c_str(), path.c_str()) != 0) {
    int e = errno;
    unlink(temp.c_str());
    return e;
  }
  return 0;
}

bool beginNewFile(NewFile& file, const std::string& path) {
  file = NewFile();
  file.path = path;
  file.temp = temporaryBeside(path);
  file.fd = mkstemp(file.temp.data());
  if (file.fd < 0) {
    file.error = errno;
    file.temp.clear();
    return false;
  }
  // The registration points into file.temp, so the NewFile must not be moved, copied over or have
  // temp changed until finishNewFile or abandonNewFile has run.
  setFileInProgress(file.temp.c_str());
  return true;
}

bool writeNewFile(NewFile& file, const void* data, std::size_t bytes) {
  if (file.fd < 0 || file.error != 0) return false;
  const char* p = static_cast<const char*>(data);
  while (bytes > 0) {
    ssize_t n = write(file.fd, p, bytes);
    if (n < 0) {
      if (errno == EINTR) continue;
      file.error = errno;
      return false;
    }
    p += n;
    bytes -= static_cast<std::size_t>(n);
  }
  return true;
}

void abandonNewFile(NewFile& file) {
  if (file.fd >= 0) close(file.fd);
  file.fd = -1;
  if (!file.temp.empty()) {
    // Unregistered before temp is cleared, as the registered pointer is temp's own text.
    setFileInProgress(nullptr);
    unlink(file.temp.c_str());
    file.temp.clear();
  }
}

int finishNewFile(NewFile& file) {
  // Reached when beginNewFile failed, which gives its error, or when the file was already finished
  // or abandoned.
  if (file.fd < 0) return file.error != 0 ? file.error : EBADF;
  if (file.error == 0 && (fsync(file.fd) != 0 || fchmod(file.fd, 0644) != 0)) file.error = errno;
  if (close(file.fd) != 0 && file.error == 0) file.error = errno;
  file.fd = -1;
  // link, unlike rename, never takes the place of a file of that name
  if (file.error == 0 && link(file.temp.c_str(), file.path.c_str()) != 0) {
    file.error = errno;
    // a file system without hard links: a rename, after a last look
    struct stat st;
    // EEXIST is not among these errors, so a name taken meanwhile is reported and its file is
    // kept.
    if ((file.error == EPERM || file.error == ENOTSUP || file.error == EMLINK) && lstat(file.path.c_str(), &st) != 0)
      file.error = rename(file.temp.c_str(), file.path.c_str()) == 0 ? 0 : errno;
  }
  const int error = file.error;
  // After a link the file has two names and this drops the temporary one; after a rename that name
  // is already gone and the unlink does nothing.
  abandonNewFile(file);
  return error;
}

// ---- directories -----------------------------------------------------------

std::string currentDirectory() {
  char buffer[PATH_MAX + 1];
  if (getcwd(buffer, sizeof buffer) == nullptr) return std::string();
  std::string dir(buffer);
  // The root is already "/" and gets no second slash.
  if (dir.empty() || dir.back() != '/') dir += '/';
  return dir;
}

bool changeDirectory(const std::string& path, int* error) {
  if (chdir(path.c_str()) == 0) return true;
  *error = errno;
  return false;
}

std::string homeDirectory() {
  const char* home = std::getenv("HOME");
  std::string dir;
  if (home != nullptr && home[0] != '\0') {
    dir = home;
  } else {
    const struct passwd* entry = getpwuid(getuid());
    if (entry != nullptr && entry->pw_dir != nullptr) dir = entry->pw_dir;
  }
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

bool scanDirectory(const std::string& dir, const std::function<bool(const DirectoryEntry&)>& visit, int* error) {
  const std::string base = dir.empty() ? std::string("./") : dir.back() == '/' ? dir : dir + "/";
  DIR* handle = opendir(base.c_str());
  if (handle == nullptr) {
    *error = errno;
    return false;
  }
  DirectoryEntry entry;
  for (;;) {
    errno = 0;
    const struct dirent* found = readdir(handle);
    if (found == nullptr) break;
    // One entry is reused for the whole scan: a visitor that wants to keep it must copy it.
    entry.name = found->d_name;
    struct stat st;
    // Names from readdir are relative to the scanned directory, so base goes before them; if stat
    // fails, size and mtime stay 0.
    bool known = stat((base + entry.name).c_str(), &st) == 0;
    entry.isDirectory = known && S_ISDIR(st.st_mode);
    entry.isFile = known && S_ISREG(st.st_mode);
    entry.size = entry.isFile ? static_cast<uint64_t>(st.st_size) : 0;
    entry.mtime = known ? static_cast<int64_t>(st.st_mtime) : 0;
    if (!visit(entry)) break;
  }
  closedir(handle);
  return true;
}

unsigned processorCount() {
  cpu_set_t set;
  // The affinity mask comes first because a process confined to 2 of 8 processors should count 2;
  // the system-wide number is the fallback, and the result is at least 1.
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    int n = CPU_COUNT(&set);
    if (n > 0) return static_cast<unsigned>(n);
  }
  long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? static_cast<unsigned>(n) : 1u;
}
