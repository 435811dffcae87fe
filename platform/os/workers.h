// Worker processes for filum-batch: several images analysed at once.
//
// The program state is one global record, so images cannot share a process
// through threads; each task runs in a forked child instead, with its
// output channels (standard output, standard error and the output files)
// written into temporary files that have no name (they vanish with their
// last descriptor, whatever ends the run). The child tells the parent
// through a pipe that it has finished; the parent hands the channels over
// strictly in task order, so that the bytes written are those of running
// the tasks one after another.
//
// Memory: the parent holds no output, whatever its size; the channels take
// room in the temporary directory ($TMPDIR, else /tmp) instead, until they
// are delivered. Descriptors: a task in flight holds one per channel and
// its pipe, and the number in flight is kept within the process's limit.
//
// Also the few terminal and file queries the batch tool needs.
#pragma once

#include <array>
#include <cstddef>
#include <cstdio>
#include <string>

// ---- worker processes ---------------------------------------------------------

constexpr int workerChannels = 7;  // standard output and error, five output files

struct WorkerResult {
  int status = 0;        // the task's return value
  bool completed = false;  // false: the child died before it finished
  std::string failure;   // how it died, in words, when not completed
  // the child could not store its output and has said so: the run ends
  // when this result's turn comes, after the tasks before it are delivered
  bool outputFailed = false;
  // what the task wrote to each channel, read from its start; the files are
  // closed once the delivery returns
  std::array<std::FILE*, workerChannels> channels{};
};

// A task writes to its channels and returns a status.
using WorkerTask = int (*)(std::size_t index, std::FILE* const channels[workerChannels], void* user);
// Receives the result of task index; called in index order, in the parent.
using WorkerDelivery = void (*)(std::size_t index, WorkerResult& result, void* user);

// Runs task 0 to count - 1, at most jobs at a time in child processes, and
// delivers every result in index order. Where no process can be started, the
// task runs in this process with the same channels, so nothing is skipped.
// Standard streams are flushed before each child starts. Every child is
// registered with platform/interrupts.h, so a stop signal or a fatal error
// stops and waits for it. A channel that cannot be made or written (a full
// temporary directory) is an output failure: runtimeError, in the child as
// in the parent, ends the run.
void runWorkers(std::size_t count, unsigned jobs, WorkerTask task, WorkerDelivery deliver, void* user);

// Writes the whole of a channel (from its start) to `to`; an error on
// either side is fatal (runtimeError with what).
void copyChannel(std::FILE* channel, std::FILE* to, const std::string& what);

// The whole of a channel as text, for the channels that hold a few lines.
std::string channelText(std::FILE* channel);

// ---- queries --------------------------------------------------------------------

// Standard error is a terminal (the progress bar is drawn only then).
bool stderrIsTerminal();

// Two paths name the same existing file.
bool sameFile(const std::string& a, const std::string& b);

// Two paths name one file, existing or not: the same file, or the same name
// in the same directory however the directory is spelt ("a.txt", "./a.txt",
// "sub/../a.txt", a directory not made yet), or a link to it (even one
// whose target does not exist yet).
bool namesOneFile(const std::string& a, const std::string& b);

// The form of a path that two spellings of one name share, existing or
// not: its directories resolved (realpath; of directories not made yet, the
// deepest that exists, then the names as given without "." and ".."), links
// in its last name followed.
std::string resolvedPath(const std::string& path);
