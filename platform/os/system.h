// Operating-system services other than the console: the heap seam, the
// program's own path, file-system queries, atomic file replacement, the
// fatal run-time error and the clean-up that must run before any exit.
//
// Nothing outside platform/ talks to the operating system directly; the
// other modules use std::FILE for plain byte and text files and these
// functions for everything else.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

// ---- heap ---------------------------------------------------------------

// An allocation that can fail: nullptr means "the largest free block is too
// small". Blocks are zero-filled.
void* heapAllocate(std::size_t bytes);
void heapRelease(void* block);

// Tests: limit the bytes heapAllocate may hand out at once (0 = no limit),
// or fail the Nth allocation from now (0 = never).
void setHeapLimit(std::size_t bytes);
void failHeapAllocationAfter(unsigned count);

// ---- exits --------------------------------------------------------------

// Registers a function run before every exit (fatal or not), newest first:
// the terminal backend restores the terminal there. Up to 8.
void addExitCleanup(void (*cleanup)());

// Runs the clean-ups once, after undoWorkInProgress (platform/interrupts.h:
// the workers stopped, the file being written removed, the outputs cut back
// to their last whole block); later calls do nothing.
void runExitCleanups();

// Ends the program with the clean-ups and the exit code.
[[noreturn]] void exitWithCode(int code);

// A fatal I/O error: the clean-ups, then the line "Runtime error " and the
// error number on standard error (and, when what is given, a line saying
// what failed in words), and the error number as exit code.
[[noreturn]] void runtimeError(int errorNumber, const std::string& what = std::string());

// The fatal error in the form of a command-line tool: the line
// "PROGRAM: WHAT: REASON" on standard error and exitStatus, one of the
// tool's documented statuses, in place of the error number (an errno such
// as 28 would read as one of them, or as nothing a script knows).
// program nullptr: the form above.
void setRuntimeErrorForm(const char* program, int exitStatus);

// The status of that form, 0 when it is not in use.
int runtimeErrorStatus();

// Words put before what in the message of a fatal error, while the output
// written is a stand-in for the one named ("the temporary copy in /tmp
// of "); '' none.
void setRuntimeErrorContext(const std::string& context);

// Writes to a text or byte file and stops through runtimeError when it
// fails (a full disk, a removed medium): the design treats every output
// I/O error as fatal.
void writeOrDie(std::FILE* file, const void* data, std::size_t bytes, const std::string& what);
void writeOrDie(std::FILE* file, const std::string& text, const std::string& what);
void flushOrDie(std::FILE* file, const std::string& what);

// ---- paths and files ------------------------------------------------------

// Directory of the running program file, with a trailing "/".
std::string programDirectory();

// The directory for per-user settings: $XDG_CONFIG_HOME/filum/ or
// ~/.config/filum/, with a trailing "/" (not created).
std::string userConfigDirectory();

bool fileExists(const std::string& path);
bool isDirectory(const std::string& path);
bool directoryWritable(const std::string& path);
bool makeDirectories(const std::string& path);  // like mkdir -p
uint64_t fileSize(std::FILE* file);             // 0 when unknown

// Opens path for reading in binary mode, only when it is a regular file
// (after symbolic links): a FIFO, a device, a socket or a directory is
// refused at once, without waiting for a writer or reading a device that
// never ends. nullptr with *why (when given) saying why in words: "is a
// directory", "not a regular file", or the system's words for the cause
// ("No such file or directory", "Too many levels of symbolic links"), and
// errno the system's error (0 for a directory or another kind of file).
std::FILE* openRegularFile(const std::string& path, std::string* why);

// Something has this name: a file, a directory or a symbolic link, even
// one that points nowhere.
bool nameTaken(const std::string& path);

// Creates path as a new file for writing in binary mode: never a file that
// exists, nor through a symbolic link (O_EXCL, O_NOFOLLOW), so that two
// runs never write one file and a link never takes the bytes elsewhere.
// nullptr with *error = errno (EEXIST: the name is taken).
std::FILE* createNewFile(const std::string& path, int* error);

// An advisory lock on an open file (flock) held while a run decides, with
// others appending to the same file at once, whether the file is new and
// gets the header line. Waits for the lock; a file system without locks
// (ENOLCK) goes unlocked. unlockFile lets it go.
void lockFile(std::FILE* file);
void unlockFile(std::FILE* file);

// Removes path when it is a regular file (a symbolic link is not
// followed): a device or anything else named as an output is never
// deleted. false when nothing was removed.
bool removeRegularFile(const std::string& path);

// path names the null device (/dev/null under any name), which reads as an
// empty file: scripts name it for "no settings file".
bool isNullDevice(const std::string& path);

// Writes text to path through a temporary file beside it and a rename, so
// that a failure never leaves a half-written or empty file. Returns 0 or
// the errno of the failed step.
int replaceFileAtomically(const std::string& path, const std::string& text);

// A new file written a piece at a time through a temporary file beside it:
// it appears under its name whole, only when finished, and never in place of
// a file that exists by then. The temporary file is the file in progress
// (platform/interrupts.h) while it is written, so a stop signal removes it.
struct NewFile {
  int fd = -1;
  std::string path, temp;
  int error = 0;  // errno of the first failed step, 0 none
};

// false: the temporary file cannot be made (file.error says why).
bool beginNewFile(NewFile& file, const std::string& path);
// false once a write has failed; later writes do nothing.
bool writeNewFile(NewFile& file, const void* data, std::size_t bytes);
// Makes the file appear under its name. Returns 0, EEXIST when the name
// was taken meanwhile, or the errno of the failed step; the temporary file
// is gone in every case.
int finishNewFile(NewFile& file);
// Removes the temporary file.
void abandonNewFile(NewFile& file);

// ---- directories -----------------------------------------------------------

// The process's current directory with a trailing "/"; '' when it cannot be
// told (it was removed).
std::string currentDirectory();

// Changes the current directory; false with *error = errno when it fails.
bool changeDirectory(const std::string& path, int* error);

// The user's home directory without a trailing "/" ($HOME, else the
// password entry); '' when there is none.
std::string homeDirectory();

// One entry of a directory, with what stat tells of it (links followed; an
// entry whose target cannot be read is neither a directory nor a file).
struct DirectoryEntry {
  std::string name;
  bool isDirectory = false;
  bool isFile = false;  // a regular file
  uint64_t size = 0;    // bytes; 0 for a directory
  int64_t mtime = 0;    // last modification, seconds since 1970
};

// Calls visit for every entry of dir ("." and ".." included, in the order
// the file system gives them) until it returns false. Memory stays that of
// one entry, whatever the size of the directory. False with *error = errno
// when dir cannot be read.
bool scanDirectory(const std::string& dir, const std::function<bool(const DirectoryEntry&)>& visit, int* error);

// Number of processors available to this process.
unsigned processorCount();
