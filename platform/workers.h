// Worker processes for filum-batch: several images analysed at once.
//
// The program state is one global record, so images cannot share a process
// through threads; each task runs in a forked child instead, with its
// output channels (standard output, standard error and the output files)
// captured in memory. The parent receives every child's channels through a
// pipe and hands them over strictly in task order, so that the bytes
// written are those of running the tasks one after another.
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
  bool completed = false;  // false: the child died before handing its output over
  std::string failure;   // how it died, in words, when not completed
  std::array<std::string, workerChannels> channels;
};

// A task writes to its channels (memory files) and returns a status.
using WorkerTask = int (*)(std::size_t index, std::FILE* const channels[workerChannels], void* user);
// Receives the result of task index; called in index order, in the parent.
using WorkerDelivery = void (*)(std::size_t index, WorkerResult& result, void* user);

// Runs task 0 to count - 1, at most jobs at a time in child processes, and
// delivers every result in index order. Where no process can be started, the
// task runs in this process with the same memory channels, so nothing is
// skipped. Standard streams are flushed before each child starts.
void runWorkers(std::size_t count, unsigned jobs, WorkerTask task, WorkerDelivery deliver, void* user);

// Runs one task here with memory channels (the fallback of runWorkers).
WorkerResult runTaskInProcess(std::size_t index, WorkerTask task, void* user);

// ---- queries --------------------------------------------------------------------

// Standard error is a terminal (the progress bar is drawn only then).
bool stderrIsTerminal();

// Two paths name the same existing file.
bool sameFile(const std::string& a, const std::string& b);
