// filum-batch's run over a list of images: the output files opened and
// protected, every image's task run in order or in workers, each image's
// block delivered into the outputs, the parts' closing lines.
//
// After each image every output ends after a whole block, and that is
// where a stop signal or a fatal error cuts it back to.
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/extras.h"
#include "cli/outputs.h"
#include "cli/run.h"
#include "cli/targets.h"
#include "core/messages.h"
#include "core/state.h"
#include "image/libtiffreader.h"
#include "platform/os/interrupts.h"
#include "platform/os/system.h"
#include "platform/os/workers.h"
#include "report/reports.h"

namespace {

// The task of a worker: the image's profile rows and manifest line go to
// their memory channels with the rest.
int workerTask(std::size_t index, std::FILE* const channels[workerChannels], void* user) {
  BatchRun& b = *static_cast<BatchRun*>(user);
  const int status = analyseImage(index, channels, b);
  writeOrDie(channels[channelProfile], b.extras.profileText, "profile " + b.options->profileFile);
  writeOrDie(channels[channelManifest], b.extras.manifestText, "the image's record");
  return status;
}

// An image's block is written and flushed everywhere: the outputs end after
// whole images, and the image's own files are finished.
void wholeImageDone(BatchRun& b, std::size_t imagesDone) {
  flushOrDie(stdout, "standard output");
  if (b.summaryFile != nullptr) flushOrDie(b.summaryFile, "summary file " + b.options->summaryFile);
  if (b.objectFile != nullptr) flushOrDie(b.objectFile, "per-object file " + b.options->objectFile);
  if (b.csvFile != nullptr) flushOrDie(b.csvFile, "CSV file " + b.options->csvFile);
  markWholeBlocks(imagesDone);
}

void deliverImage(std::size_t index, WorkerResult& result, void* user) {
  BatchRun& b = *static_cast<BatchRun*>(user);
  eraseProgress(b.progress);
  // one job writes an image's messages before its screen summary (notices
  // are raised during the pass, the summary comes at its end), so the same
  // order keeps a shared terminal or a 2>&1 log byte-identical; a worker
  // that died left its channels cut anywhere, and none of them is used
  if (result.completed) copyChannel(result.channels[channelErr], stderr, "standard error");
  if (result.completed && result.status != imageDropped) {
    copyChannel(result.channels[channelOut], stdout, "standard output");
    if (b.summaryFile != nullptr)
      copyChannel(result.channels[channelSummary], b.summaryFile, "summary file " + b.options->summaryFile);
    if (b.objectFile != nullptr)
      copyChannel(result.channels[channelObjects], b.objectFile, "per-object file " + b.options->objectFile);
    if (b.csvFile != nullptr) copyChannel(result.channels[channelCsv], b.csvFile, "CSV file " + b.options->csvFile);
  }
  std::string manifestLine, profileRows;
  if (result.completed) {
    manifestLine = channelText(result.channels[channelManifest]);
    profileRows = channelText(result.channels[channelProfile]);
  } else {
    sayBatchMessage("%s: analysis failed: %s\n", b.options->images[index].c_str(), result.failure.c_str());
    // and its binary TIFF and picture, if it began them, are unfinished
    removeRegularFile(b.tiffs.names[index]);
    removeRegularFile(b.extras.overlays.names[index]);
    removeRegularFile(b.skeletons.names[index]);
    // the manifest still accounts for the image
    startImageRecord(b.extras, index);
    closeImageRecord(b.extras, manifestFailed, "analysis failed: " + result.failure);
    manifestLine = b.extras.manifestText;
  }
  deliverExtras(b.extras, profileRows, manifestLine);
  wholeImageDone(b, index + 1);
  if (!result.completed || result.status != 0) ++b.failed;
  ++b.done;
  drawProgress(b.progress, b.done, b.options->images.size());
}

void closeOutput(std::FILE* file, const std::string& what) {
  if (file == nullptr || file == stdout) return;
  flushOrDie(file, what);
  errno = 0;
  if (std::fclose(file) != 0) runtimeError(errno ? errno : EIO, what);
}

// Opens the output files and writes the headers of new ones, before any
// image, as the analysis dialog does when a name is given. false: a usage
// error, described in *error.
bool openOutputs(BatchRun& b, std::string* error) {
  const BatchOptions& o = *b.options;
  bool isNew = false;
  b.summary = !o.summaryFile.empty();
  b.objects = !o.objectFile.empty();
  b.csv = !o.csvFile.empty();
  if (b.objects) {
    b.objectFile = openOutput(o.objectFile, &isNew, error);
    if (b.objectFile == nullptr) return false;
    if (isNew) {
      OutputFiles files;
      files.objectFile = b.objectFile;
      files.objectFileName = o.objectFile;
      writeObjectHeader(files);
    }
    endHeader(b.objectFile, "per-object file " + o.objectFile);
  }
  // once the per-object file exists, two spellings of its name are found equal too
  b.shared = b.summary && b.objects &&
             (o.summaryFile == o.objectFile || sameFile(o.summaryFile, o.objectFile));
  if (b.summary && !b.shared) {
    b.summaryFile = openOutput(o.summaryFile, &isNew, error);
    if (b.summaryFile == nullptr) return false;
    if (isNew) {
      OutputFiles files;
      files.summaryFile = b.summaryFile;
      files.summaryFileName = o.summaryFile;
      writeSummaryHeader(files);
    }
    endHeader(b.summaryFile, "summary file " + o.summaryFile);
  }
  if (b.csv) {
    b.csvFile = openOutput(o.csvFile, &isNew, error);
    if (b.csvFile == nullptr) return false;
    // an existing file has the columns of this run's rows (the checks of the
    // outputs refused any other)
    if (isNew) writeOrDie(b.csvFile, csvHeaderFor(o), "CSV file " + o.csvFile);
    endHeader(b.csvFile, "CSV file " + o.csvFile);
  }
  return true;
}

// From here on a stop signal or a fatal error cuts every text output back
// to the end of its last whole image (the manifest then gets its end) and
// removes the binary TIFFs and
// pictures of the images not finished (none of them existed before: such a
// name is refused).
void protectOutputs(BatchRun& b) {
  for (std::FILE* file : {b.summaryFile, b.objectFile, b.csvFile, b.extras.profile.file, b.extras.imagesCsv.file, stdout})
    protectOutput(file);
  // the manifest gets its closing lines after the cut: a JSON document of
  // the images done, which says that the run did not finish
  static const std::string manifestEnd = manifestIncompleteTail();
  protectOutput(b.extras.manifest.file, manifestEnd.c_str());
  protectOutput(b.extras.report.data);
  const std::size_t count = b.options->images.size();
  b.taskFiles.clear();
  for (std::size_t i = 0; i < count; ++i) {
    b.taskFiles.push_back(b.tiffs.names[i].c_str());
    b.taskFiles.push_back(b.extras.overlays.names[i].c_str());
    b.taskFiles.push_back(b.skeletons.names[i].c_str());
  }
  setTaskFiles(b.taskFiles.data(), count, 3);
  markWholeBlocks(0);
}

// A part's text outputs end with the line that --merge checks: the part,
// the run's digest and the bytes written after the header line.
void writeClosingLines(BatchRun& b) {
  const BatchOptions& o = *b.options;
  struct Text {
    std::FILE* file;
    long body;
    const std::string& name;
    std::string what;
  };
  const Text texts[] = {{b.summaryFile, b.summaryBody, o.summaryFile, "summary file " + o.summaryFile},
                        {b.objectFile, b.objectBody, o.objectFile, "per-object file " + o.objectFile},
                        {b.csvFile, b.csvBody, o.csvFile, "CSV file " + o.csvFile}};
  for (const Text& t : texts) {
    if (t.file == nullptr) continue;
    RunPart part;
    part.index = o.partIndex;
    part.count = o.partCount;
    part.run = b.extras.runDigest;
    part.images = o.images.size();
    part.bytes = uint64_t(std::ftell(t.file) - t.body);
    flushOrDie(t.file, t.what);
    part.digest = partDigest(part, writtenDigest(t.name, uint64_t(t.body), part.bytes));
    writeOrDie(t.file, partClosingLine(part), t.what);
    flushOrDie(t.file, t.what);
  }
}

// Every image, one after the other into the real streams, or in workers.
void runImages(BatchRun& b) {
  unsigned jobs = b.options->jobs != 0 ? b.options->jobs : processorCount();
  const std::size_t count = b.options->images.size();
  drawProgress(b.progress, b.done, count);
  if (jobs <= 1 || count <= 1) {
    std::FILE* channels[workerChannels] = {stdout, stderr, b.summaryFile, b.objectFile, b.csvFile, nullptr, nullptr};
    for (std::size_t i = 0; i < count; ++i) {
      int status = analyseImage(i, channels, b);
      // as the workers' channels of such an image are never copied out
      if (status == imageDropped) cutOutputsToMarks();
      deliverExtras(b.extras, b.extras.profileText, b.extras.manifestText);
      wholeImageDone(b, i + 1);
      if (status != 0) ++b.failed;
      ++b.done;
      drawProgress(b.progress, b.done, count);
    }
  } else {
    runWorkers(count, jobs, workerTask, deliverImage, &b);
  }
  eraseProgress(b.progress);
}

}  // namespace

int runBatch(const BatchOptions& o) {
  BatchRun b;
  b.options = &o;
  b.configured = app.settings;
  b.progress.enabled = !o.quiet && stderrIsTerminal();
  app.colorChannel = o.channel;

  std::string error;
  const bool checked = checkGivenThresholds(o, &error) && checkOutputNames(o, &error);
  setLibtiffMessageHook(nullptr);  // the checks read the headers quietly; each task names its image
  if (!checked || !openOutputs(b, &error) || !planTiffTargets(o, &b.tiffs, &error) ||
      !planSkeletonTargets(o, &b.skeletons, &error) ||
      !openExtraOutputs(b.extras, o, b.configured, &error)) {
    sayBatchMessage("%s\n", error.c_str());
    return exitUsage;
  }
  // the headers reach the files now: a worker's start flushes every stream
  // and would swallow a write error (a full disk) without a word
  if (b.objectFile != nullptr) flushOrDie(b.objectFile, "per-object file " + o.objectFile);
  if (b.summaryFile != nullptr) flushOrDie(b.summaryFile, "summary file " + o.summaryFile);
  if (b.csvFile != nullptr) flushOrDie(b.csvFile, "CSV file " + o.csvFile);
  b.objectBody = b.objectFile != nullptr ? std::ftell(b.objectFile) : 0;
  b.summaryBody = b.summaryFile != nullptr ? std::ftell(b.summaryFile) : 0;
  b.csvBody = b.csvFile != nullptr ? std::ftell(b.csvFile) : 0;
  protectOutputs(b);

  runImages(b);

  // every block is whole: nothing is left to undo when the files close
  wholeImageDone(b, o.images.size());
  if (o.partIndex != 0) writeClosingLines(b);
  forgetWorkInProgress();
  closeOutput(b.summaryFile, "summary file " + o.summaryFile);
  closeOutput(b.objectFile, "per-object file " + o.objectFile);
  closeOutput(b.csvFile, "CSV file " + o.csvFile);
  const bool extrasWritten = closeExtraOutputs(b.extras);
  flushOrDie(stdout, "standard output");
  return b.failed == 0 && extrasWritten ? exitSuccess : exitSomeFailed;
}
