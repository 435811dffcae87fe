// The outputs of a filum-batch run in one list: opened with their headers
// before any image, an image's records delivered, cut back to whole images
// by a stop, closed with a part's closing lines.
#include "cli/runoutputs.h"

#include <cerrno>
#include <cstring>

#include "cli/outputs.h"
#include "cli/reportoutput.h"
#include "core/messages.h"
#include "platform/os/interrupts.h"
#include "platform/os/system.h"
#include "platform/os/workers.h"
#include "report/profile.h"
#include "report/reports.h"
#include "report/textreports.h"

namespace {

// The option of each output and the words that name its file in messages.
struct OutputKind {
  const char* option;
  const char* what;  // "summary file", followed by the name
  OutputFailure rule;
};

constexpr OutputKind kinds[outputCount] = {
    {"--objects", "per-object file", failureStopsRun},
    {"--summary", "summary file", failureStopsRun},
    {"--csv", "CSV file", failureStopsRun},
    {"--profile", "profile", failureStopsOutput},
    {"--images-csv", "per-image table", failureStopsOutput},
    {"--manifest", "manifest", failureStopsOutput},
    {"--tiff", "binary TIFF", failureFailsImage},
    {"--skeleton", "skeleton TIFF", failureFailsImage},
    {"--overlay", "overlay", failureFailsImage},
};

// Writes text to an output that stops alone when it fails.
void recordWrite(RunOutputs& out, OutputId id, const std::string& text) {
  if (!writeOutput(out[id].file, text)) out.failed = true;
}

// The output is named by the options: its option, its name and its words.
void nameOutputs(RunOutputs& out, const BatchOptions& o) {
  const std::string* names[outputCount] = {&o.objectFile,    &o.summaryFile,   &o.csvFile,
                                           &o.profileFile,   &o.imagesCsvFile, &o.manifestFile,
                                           &o.tiffPath,      &o.skeletonPath,  &o.overlayDir};
  for (int id = 0; id < outputCount; ++id) {
    RunOutput& output = out.list[std::size_t(id)];
    output.option = kinds[id].option;
    output.name = *names[id];
    output.file.what = std::string(kinds[id].what) + " " + output.name;
    output.file.onFailure = kinds[id].rule;
  }
}

// Opens one appended text output of the run. isNew: it gets its header.
bool openText(RunOutputs& out, OutputId id, bool* isNew, std::string* error) {
  OutputFile& f = out[id].file;
  f.file = openOutput(out[id].name, isNew, error);
  return f.file != nullptr;
}

// Opens the per-object or summary file; a new one gets its header, which
// writeHeader writes through the OutputFiles fields file and name.
bool openReport(RunOutputs& out, OutputId id, const std::string& fileName, std::FILE* OutputFiles::*file,
                std::string OutputFiles::*name, void (*writeHeader)(const OutputFiles&), std::string* error) {
  bool isNew = false;
  if (!openText(out, id, &isNew, error)) return false;
  if (isNew) {
    OutputFiles files;
    files.*file = fileOf(out, id);
    files.*name = fileName;
    writeHeader(files);
  }
  endHeader(fileOf(out, id), out[id].file.what);
  return true;
}

// The summary, per-object and CSV files with the headers of new ones, as
// the analysis dialog writes them when a name is given.
bool openReports(RunOutputs& out, const BatchOptions& o, std::string* error) {
  bool isNew = false;
  if (!o.objectFile.empty()) {
    if (!openReport(out, outputObjects, o.objectFile, &OutputFiles::objectFile, &OutputFiles::objectFileName,
                    writeObjectHeader, error))
      return false;
  }
  // once the per-object file exists, two spellings of its name are found equal too
  out.shared = !o.summaryFile.empty() && !o.objectFile.empty() &&
               (o.summaryFile == o.objectFile || sameFile(o.summaryFile, o.objectFile));
  if (!o.summaryFile.empty() && !out.shared) {
    if (!openReport(out, outputSummary, o.summaryFile, &OutputFiles::summaryFile, &OutputFiles::summaryFileName,
                    writeSummaryHeader, error))
      return false;
  }
  if (!o.csvFile.empty()) {
    if (!openText(out, outputCsv, &isNew, error)) return false;
    // an existing file has the columns of this run's rows (the checks of the
    // outputs refused any other)
    if (isNew) writeOrDie(fileOf(out, outputCsv), csvHeaderFor(o), out[outputCsv].file.what);
    endHeader(fileOf(out, outputCsv), out[outputCsv].file.what);
  }
  return true;
}

// The profile or the per-image table, with its header when new.
bool openTable(RunOutputs& out, OutputId id, const std::string& header, std::string* error) {
  bool isNew = false;
  OutputFile& f = out[id].file;
  if (!openText(out, id, &isNew, error)) return false;
  f.whole = f.file == stdout ? 0 : std::ftell(f.file);
  if (isNew) recordWrite(out, id, header);
  if (f.file != stdout) unlockFile(f.file);  // written and flushed, or stopped
  f.bodyStart = uint64_t(f.whole);
  return true;
}

// One run, one document: a manifest is never appended to or overwritten.
bool openManifest(RunOutputs& out, const std::string& name, std::string* error) {
  if (isDirectory(name)) {
    *error = "output file " + name + " is a directory";
    return false;
  }
  OutputFile& f = out[outputManifest].file;
  errno = 0;
  f.file = std::fopen(name.c_str(), "wbx");
  if (f.file == nullptr) {
    *error = errno == EEXIST ? "manifest " + name + " exists already; a manifest records one run"
                             : "cannot open output file " + name + ": " + std::strerror(errno);
    return false;
  }
  // a manifest cut back after its last image is closed as a document that
  // says it is incomplete
  f.tail = manifestIncompleteTail();
  f.removable = name;
  recordWrite(out, outputManifest, manifestHead(out.run));
  return true;
}

void closeFile(std::FILE* file, const std::string& what) {
  if (file == nullptr || file == stdout) return;
  flushOrDie(file, what);
  errno = 0;
  if (std::fclose(file) != 0) runtimeError(errno ? errno : EIO, what);
}

// A part's text outputs end with the line that --merge checks: the part,
// the run's digest, the bytes written after the header line and their
// digest.
void writeClosingLines(RunOutputs& out, const BatchOptions& o) {
  for (OutputId id : {outputSummary, outputObjects, outputCsv}) {
    std::FILE* file = fileOf(out, id);
    if (file == nullptr) continue;
    const OutputFile& f = out[id].file;
    RunPart part;
    part.index = o.partIndex;
    part.count = o.partCount;
    part.run = out.runDigest;
    part.images = o.images.size();
    part.bytes = uint64_t(std::ftell(file)) - f.bodyStart;
    flushOrDie(file, f.what);
    part.digest = partDigest(part, writtenDigest(out[id].name, f.bodyStart, part.bytes));
    writeOrDie(file, partClosingLine(part), f.what);
    flushOrDie(file, f.what);
  }
}

// The profile's and the per-image table's closing lines of a part, the
// manifest's tail; the three closed. false: one of them stopped.
bool closeRecords(RunOutputs& out, const BatchOptions& o) {
  RunPart part;
  part.index = o.partIndex;
  part.count = o.partCount;
  part.run = out.runDigest;
  part.images = o.images.size();
  for (OutputId id : {outputProfile, outputImagesCsv}) {
    OutputFile& f = out[id].file;
    if (o.partIndex != 0 && f.file != nullptr && !f.stopped) {
      part.bytes = uint64_t(f.whole) - f.bodyStart;
      part.digest = partDigest(part, writtenDigest(out[id].name, f.bodyStart, part.bytes));
      recordWrite(out, id, partClosingLine(part));
    }
  }
  OutputFile& manifest = out[outputManifest].file;
  if (o.partIndex != 0 && manifest.file != nullptr && !manifest.stopped) {
    // a manifest's part covers its bytes before the tail
    part.bytes = 0;
    part.digest = partDigest(part, writtenDigest(o.manifestFile, 0, uint64_t(manifest.whole)));
  }
  recordWrite(out, outputManifest, o.partIndex != 0 ? manifestPartTail(part) : manifestTail());
  for (OutputId id : {outputProfile, outputManifest, outputImagesCsv}) {
    OutputFile& f = out[id].file;
    if (f.file == nullptr) continue;
    if (f.file == stdout) {
      f.file = nullptr;  // flushed by the run's end, closed by the exit
      continue;
    }
    errno = 0;
    if (std::fclose(f.file) != 0 && !f.stopped) {
      sayBatchMessage("cannot write %s: %s\n", f.what.c_str(), std::strerror(errno ? errno : EIO));
      out.failed = true;
    }
    f.file = nullptr;
  }
  if (!closeReportOutput(out)) out.failed = true;
  return !out.failed;
}

}  // namespace

OutputFailure failureRule(OutputId id) { return kinds[id].rule; }

std::FILE* fileOf(const RunOutputs& out, OutputId id) { return out[id].file.file; }

bool openRunOutputs(RunOutputs& out, const BatchOptions& o, const ManifestRun& run, std::string* error) {
  nameOutputs(out, o);
  out.run = run;
  out.runDigest = runDigest(run);
  if (!openReports(out, o, error) || !planTiffTargets(o, &out[outputTiff].targets, error) ||
      !planSkeletonTargets(o, &out[outputSkeleton].targets, error) ||
      !planOverlayTargets(o, &out[outputOverlay].targets, error))
    return false;
  if (!o.profileFile.empty() && !openTable(out, outputProfile, profileHeaderLine(run.traitClasses) + "\r\n", error))
    return false;
  if (!o.imagesCsvFile.empty() && !openTable(out, outputImagesCsv, imagesCsvHeaderLine(run.traitClasses), error))
    return false;
  if (!o.manifestFile.empty() && !openManifest(out, o.manifestFile, error)) return false;
  if (!openReportOutput(out, o, error)) return false;
  // the headers reach the files now: a worker's start flushes every stream
  // and would swallow a write error (a full disk) without a word
  for (OutputId id : {outputObjects, outputSummary, outputCsv}) {
    OutputFile& f = out[id].file;
    if (f.file == nullptr) continue;
    flushOrDie(f.file, f.what);
    f.bodyStart = uint64_t(std::ftell(f.file));
  }
  return true;
}

void protectRunOutputs(RunOutputs& out, std::size_t images) {
  for (OutputId id : {outputSummary, outputObjects, outputCsv, outputProfile, outputImagesCsv})
    protectOutput(fileOf(out, id));
  protectOutput(stdout);
  // the manifest gets its closing lines after the cut: a JSON document of
  // the images done, which says that the run did not finish
  static const std::string manifestEnd = manifestIncompleteTail();
  protectOutput(fileOf(out, outputManifest), manifestEnd.c_str());
  protectOutput(out.report.data);
  static std::vector<const char*> taskFiles;
  taskFiles.clear();
  for (std::size_t i = 0; i < images; ++i)
    for (OutputId id : {outputTiff, outputOverlay, outputSkeleton}) taskFiles.push_back(out[id].targets.names[i].c_str());
  setTaskFiles(taskFiles.data(), images, 3);
  markWholeBlocks(0);
}

void flushRunOutputs(const RunOutputs& out) {
  for (OutputId id : {outputSummary, outputObjects, outputCsv})
    if (std::FILE* file = fileOf(out, id)) flushOrDie(file, out[id].file.what);
}

void deliverImageRecords(RunOutputs& out, const std::string& profileText, const std::string& carried) {
  const std::string manifestText = deliverReportLine(out, carried);
  recordWrite(out, outputProfile, profileText);
  // the image's row of the per-image table comes from its record
  if (!manifestText.empty() && fileOf(out, outputImagesCsv) != nullptr)
    recordWrite(out, outputImagesCsv, imagesCsvRow(manifestText, out.run));
  if (!manifestText.empty() && fileOf(out, outputManifest) != nullptr) {
    recordWrite(out, outputManifest, manifestSeparator(out.manifestImages) + manifestText);
    ++out.manifestImages;
  }
}

void removeImageFiles(const RunOutputs& out, std::size_t index) {
  for (OutputId id : {outputTiff, outputOverlay, outputSkeleton}) removeRegularFile(out[id].targets.names[index]);
}

bool closeRunOutputs(RunOutputs& out, const BatchOptions& o) {
  if (o.partIndex != 0) writeClosingLines(out, o);
  forgetWorkInProgress();
  for (OutputId id : {outputSummary, outputObjects, outputCsv}) {
    closeFile(fileOf(out, id), out[id].file.what);
    out[id].file.file = nullptr;
  }
  return closeRecords(out, o);
}
