// The outputs of a filum-batch run, in one list: the text reports (the
// summary and per-object files), the CSV files (the per-object rows and the
// per-image table), the profile, the manifest, and the files made for each
// image (its binary TIFF, skeleton TIFF and overlay picture). Each is one
// record of the list, named by its option, with one rule for a write that
// fails (failureRule):
//
// - failureStopsRun: the summary, per-object and CSV files, whose blocks
//   belong together. The run ends with status 3 and the file's name and the
//   system's reason; every output is cut back after its last whole image.
// - failureStopsOutput: the profile, the per-image table and the manifest.
//   That output alone stops, cut back after its last whole write (the
//   manifest closed as incomplete, or removed when nothing of it is whole);
//   the others go on, and the run ends with status 1.
// - failureFailsImage: the files of an image. The image fails: standard
//   error and its manifest record say which file and why, its lines are
//   left out of the other outputs and its other files are removed, so that
//   a run over the failed images completes the outputs; the batch goes on.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

#include "cli/options.h"
#include "cli/targets.h"
#include "report/batchreport.h"
#include "report/manifest.h"
#include "report/outputfile.h"

enum OutputId : uint8_t {
  outputObjects = 0,
  outputSummary,
  outputCsv,
  outputProfile,
  outputImagesCsv,
  outputManifest,
  outputTiff,      // the files of each image from here on
  outputSkeleton,
  outputOverlay,
  outputCount,
};

// What a failed write of the output does to the run (see above).
OutputFailure failureRule(OutputId id);

struct RunOutput {
  const char* option = "";  // "--csv"
  std::string name;         // as given; '' not wanted
  OutputFile file;          // an output of the whole run, once open: the file, its name in messages, its lengths
  ImageTargets targets;     // a file of each image: the names and the refusals, per image
};

struct RunOutputs {
  std::array<RunOutput, outputCount> list;
  bool shared = false;              // the summary is written into the per-object file
  ManifestRun run;                  // the run's record, for the rows of the per-image table
  std::string runDigest;            // the run's digest, for the closing lines of a part
  std::size_t manifestImages = 0;   // image lines written to the manifest so far
  bool failed = false;              // an output stopped (failureStopsOutput)
  // --report DIR, an output of the run that stops alone (failureStopsOutput),
  // and when the run started (seconds of the steady clock)
  BatchReport report;
  double started = 0;
  RunOutput& operator[](OutputId id) { return list[id]; }
  const RunOutput& operator[](OutputId id) const { return list[id]; }
};

// The open file of an output of the run; nullptr when it is not wanted (or
// is the summary written into the per-object file).
std::FILE* fileOf(const RunOutputs& outputs, OutputId id);

// Opens the outputs of the run and writes the headers of new ones, before
// any image, and plans the files of each image. false: a usage error in
// *error.
bool openRunOutputs(RunOutputs& outputs, const BatchOptions& options, const ManifestRun& run, std::string* error);

// From here on a stop signal or a fatal error cuts every output back to
// the end of its last whole image (the manifest then gets its end) and
// removes the files of the images not finished.
void protectRunOutputs(RunOutputs& outputs, std::size_t images);

// An image's block is written to the text outputs: each is flushed.
void flushRunOutputs(const RunOutputs& outputs);

// Writes an image's profile rows and manifest line (with its row of the
// per-image table) to their files.
void deliverImageRecords(RunOutputs& outputs, const std::string& profileText, const std::string& manifestText);

// The files the image began are removed: it failed.
void removeImageFiles(const RunOutputs& outputs, std::size_t index);

// Ends the run's outputs: a part's closing lines (the text outputs', the
// profile's and the per-image table's) or the manifest's tail, and closes
// every file. false: an output stopped on the way.
bool closeRunOutputs(RunOutputs& outputs, const BatchOptions& options);
