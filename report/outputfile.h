// An output file of a run with its failure policy: what a write that fails
// (a full disk, a closed pipe) does to the run.
//
// - failureStopsRun: the summary, per-object and CSV files, whose blocks
//   belong together. The program ends with "Runtime error N (WHAT: reason)"
//   (writeOrDie); the batch tool's stop then cuts every output back to its
//   last whole image.
// - failureStopsOutput: the profile, the per-image table and the manifest
//   of filum-batch. The file is cut back to the end of its last whole write
//   (a profile row, an image's manifest line), gets its closing tail (the
//   manifest's, which says it is incomplete), and stops with a message on
//   standard error; the other outputs go on. A manifest that fails before
//   its head is whole is removed instead.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

enum OutputFailure : uint8_t { failureStopsRun = 0, failureStopsOutput = 1 };

struct OutputFile {
  std::FILE* file = nullptr;  // nullptr: the output is not wanted
  std::string what;           // "profile FILE", for messages
  OutputFailure onFailure = failureStopsRun;
  std::string tail;           // failureStopsOutput: written after the cut ('' none)
  bool stopped = false;       // a write failed: nothing more is written
  long long whole = 0;        // the file's length after its last whole write
  long long wholeBefore = 0;  // and after the one before: where a tail goes that does not fit after the last
  uint64_t bodyStart = 0;     // the length after its header line (a part's closing line counts from there)
  // failureStopsOutput: a file of the run's own (the manifest) that is
  // removed when a write fails before any of it is whole, since its tail
  // alone would be no document; '' none
  std::string removable;
};

// Writes text (nothing when the file is not wanted, has stopped or the
// text is empty) and, for failureStopsOutput, flushes it, so that whole is
// where the file's last whole write ends. false: the output has stopped.
bool writeOutput(OutputFile& output, const std::string& text);

// The file's position now becomes whole.
void markWhole(OutputFile& output);
