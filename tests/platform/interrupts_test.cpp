// The work in progress undone by a fatal error: the worker stopped and
// waited for, the file being written and the unfinished task files removed,
// the outputs cut back to their last whole block with nothing of their
// buffers written after it. Each case runs in a child (a death test), as a
// real exit does; the parent looks at what it left.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

#include "platform/os/interrupts.h"
#include "platform/os/system.h"
#include "tests/support/fixtures.h"

namespace {

using fixtures::readFile;

// In the child: an output with one whole block and half of the next (part
// of it still buffered), a file in progress, task files, a worker; then a
// full disk.
[[noreturn]] void failInTheMiddle(const std::string& out, const std::string& tiff, const std::string& done,
                                  const std::string& later, const std::string& pidFile) {
  std::FILE* file = std::fopen(out.c_str(), "ab");
  protectOutput(file);
  protectOutput(stdin);  // not a regular file: left alone
  std::fputs("block 1\r\n", file);
  std::fflush(file);
  const char* tasks[] = {done.c_str(), "", later.c_str()};
  setTaskFiles(tasks, 3);
  markWholeBlocks(1);
  std::fputs("half of block 2, flushed; ", file);
  std::fflush(file);
  std::fputs("the rest, still in the buffer", file);
  setFileInProgress(tiff.c_str());
  pid_t worker = fork();
  if (worker == 0) {
    pause();
    _exit(0);
  }
  fixtures::writeFile(pidFile, std::to_string(worker));
  watchChild(worker);
  setRuntimeErrorForm("filum-batch", 3);
  runtimeError(ENOSPC, "summary file s.txt");
}

TEST(InterruptsDeathTest, AFatalErrorUndoesTheWorkInProgress) {
  fixtures::TempDir dir;
  const std::string out = dir.file("out.txt"), tiff = dir.file("now.tif"), pidFile = dir.file("pid.txt");
  const std::string done = dir.file("done.tif"), later = dir.file("later.tif");
  fixtures::writeFile(out, "header\r\n");
  for (const std::string& name : {tiff, done, later}) fixtures::writeFile(name, "II*");
  EXPECT_EXIT(failInTheMiddle(out, tiff, done, later, pidFile), ::testing::ExitedWithCode(3),
              "^filum-batch: summary file s.txt: No space left on device\n$");
  EXPECT_EQ(readFile(out), "header\r\nblock 1\r\n");
  EXPECT_FALSE(std::filesystem::exists(tiff));
  EXPECT_TRUE(std::filesystem::exists(done));  // finished before the error
  EXPECT_FALSE(std::filesystem::exists(later));
  // the worker was waited for: no such process is left
  pid_t worker = std::stoi(readFile(pidFile));
  EXPECT_EQ(kill(worker, 0), -1);
  EXPECT_EQ(errno, ESRCH);
}

}  // namespace
