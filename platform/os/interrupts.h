// What a run that stops early must undo, and stopping on SIGINT, SIGTERM
// and SIGHUP; SIGXFSZ ignored.
//
// The work in progress is registered as it starts: the file being written
// (a binary TIFF), the files of a list of tasks not yet finished, the
// output files with the length of their last whole block, and the worker
// processes. When the run stops early (a signal, a fatal error, a quit key
// in the middle of an image), undoWorkInProgress stops and waits for the
// workers, removes the files of unfinished work and cuts every output back
// to its last whole block, so that the next run appends after whole
// records. Everything is kept in static storage and read with async-signal-
// safe calls only, because a signal handler runs it.
#pragma once

#include <cstddef>
#include <cstdio>

// ---- the work in progress --------------------------------------------------------

// The one file being written, removed when the run stops early; nullptr:
// none. The text must stay unchanged while it is set.
void setFileInProgress(const char* path);

// The files of a list of tasks, perTask to a task (task k's are
// paths[k * perTask] onwards; an entry may be '' or nullptr: no file). Those
// of tasks from `done` on belong to unfinished work and are removed when the
// run stops early. The array and its texts must stay unchanged while they
// are set; count 0 forgets them.
void setTaskFiles(const char* const* paths, std::size_t count, std::size_t perTask = 1);

// An output whose end is cut back to its last whole block when the run
// stops early. Only regular files can be cut; anything else (a terminal, a
// pipe, /dev/null) is left alone, and so is a file standard error writes
// to as well (its messages stay). Up to 8; the mark starts at the file's
// present length. tail, when given, is written after the cut when the run
// stops, so that a document (a JSON manifest) ends whole; it must stay
// unchanged while the file is protected.
void protectOutput(std::FILE* file, const char* tail = nullptr);

// The output is no longer cut or given its tail when the run stops: it
// was finished another way (an output that stopped on its own).
void releaseOutput(std::FILE* file);

// Every protected output has been flushed and ends after a whole block: its
// length becomes its mark, and the first `tasksDone` task files are
// finished, both at once (no signal comes between).
void markWholeBlocks(std::size_t tasksDone);

// Discards what the protected outputs got since their marks, written or
// still buffered: an image that failed in the middle of its block leaves
// nothing in them. An output that is not a regular file keeps what it got.
void cutOutputsToMarks();

// A worker process to stop (SIGTERM) and wait for; up to 1024 at once.
void watchChild(int pid);
void forgetChild(int pid);

// Forgets everything registered: in a worker just started (its parent's
// work is not its own), and at the end of a run before the outputs close.
void forgetWorkInProgress();

// Stops and waits for the workers, removes the file in progress and the
// unfinished task files and cuts the protected outputs back to their marks,
// after discarding what their buffers hold (it lies after the mark, and an
// exit would flush it). Runs once. fromSignal: called by a signal handler,
// which ends the process without flushing; the buffers are left alone and
// only async-signal-safe calls are made. The exits of system.h run it first.
void undoWorkInProgress(bool fromSignal = false);

// ---- signals ------------------------------------------------------------------------

// SIGINT, SIGTERM and SIGHUP end the program the way they do by default
// (status 128 + the signal for a shell), after undoWorkInProgress and the
// line "PROGRAM: stopped by signal N; ..." on standard error. A signal the
// caller set to be ignored (nohup) stays ignored. The message comes from the
// process that installed the handlers, not from its workers. SIGXFSZ is
// ignored, in the workers too: a file that reaches the file-size limit
// (ulimit -f) fails its write with EFBIG, which the outputs handle as a
// full disk.
void stopOnSignals(const char* program);

// Signals blocked while registrations change together (a fork and the
// child's registration), then let through again.
void holdSignals();
void releaseSignals();
