// filum-batch's run over a list of images: the output files opened and
// protected, every image's task run in order or in workers, each image's
// block delivered into the outputs, the parts' closing lines.
//
// After each image every output ends after a whole block, and that is
// where a stop signal or a fatal error cuts it back to.
#include <cerrno>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "cli/commands.h"
#include "cli/imagerecords.h"
#include "cli/outputs.h"
#include "cli/run.h"
#include "cli/runoutputs.h"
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
int workerTask(std::size_t index, std::FILE* const* channels, void* user) {
  BatchRun& b = *static_cast<BatchRun*>(user);
  const int status = analyseImage(index, channels, b);
  writeOrDie(channels[channelProfile], b.records.profileText, "profile " + b.options->profileFile);
  writeOrDie(channels[channelManifest], b.records.manifestText, "the image's record");
  return status;
}

// An image's block is written and flushed everywhere: the outputs end after
// whole images, and the image's own files are finished.
void wholeImageDone(BatchRun& b, std::size_t imagesDone) {
  flushOrDie(stdout, "standard output");
  flushRunOutputs(b.outputs);
  markWholeBlocks(imagesDone);
}

void deliverImage(std::size_t index, WorkerResult& result, void* user) {
  BatchRun& b = *static_cast<BatchRun*>(user);
  const RunOutputs& out = b.outputs;
  eraseProgress(b.progress);
  // one job writes an image's messages before its screen summary (notices
  // are raised during the pass, the summary comes at its end), so the same
  // order keeps a shared terminal or a 2>&1 log byte-identical; a worker
  // that died left its channels cut anywhere, and none of them is used
  if (result.completed) copyChannel(result.channels[channelErr], stderr, "standard error");
  if (result.completed && result.status != imageDropped) {
    copyChannel(result.channels[channelOut], stdout, "standard output");
    const std::pair<Channel, OutputId> texts[] = {
        {channelSummary, outputSummary}, {channelObjects, outputObjects}, {channelCsv, outputCsv}};
    for (const auto& [channel, id] : texts)
      if (std::FILE* file = fileOf(out, id)) copyChannel(result.channels[channel], file, out[id].file.what);
  }
  std::string manifestLine, profileRows;
  if (result.completed) {
    manifestLine = channelText(result.channels[channelManifest]);
    profileRows = channelText(result.channels[channelProfile]);
  } else {
    sayBatchMessage("%s: analysis failed: %s\n", b.options->images[index].c_str(), result.failure.c_str());
    // and its files, if it began them, are unfinished
    removeImageFiles(out, index);
    // the manifest still accounts for the image
    startImageRecord(b.records, index);
    closeImageRecord(b.records, manifestFailed, "analysis failed: " + result.failure);
    manifestLine = b.records.manifestText;
  }
  deliverImageRecords(b.outputs, profileRows, manifestLine);
  wholeImageDone(b, index + 1);
  if (!result.completed || result.status != 0) ++b.failed;
  ++b.done;
  drawProgress(b.progress, b.done, b.options->images.size());
}

// Every image, one after the other into the real streams, or in workers.
void runImages(BatchRun& b) {
  unsigned jobs = b.options->jobs != 0 ? b.options->jobs : processorCount();
  const std::size_t count = b.options->images.size();
  drawProgress(b.progress, b.done, count);
  if (jobs <= 1 || count <= 1) {
    const RunOutputs& out = b.outputs;
    std::FILE* channels[channelCount] = {stdout, stderr, fileOf(out, outputSummary), fileOf(out, outputObjects),
                                         fileOf(out, outputCsv), nullptr, nullptr};
    for (std::size_t i = 0; i < count; ++i) {
      int status = analyseImage(i, channels, b);
      // as the workers' channels of such an image are never copied out
      if (status == imageDropped) cutOutputsToMarks();
      deliverImageRecords(b.outputs, b.records.profileText, b.records.manifestText);
      wholeImageDone(b, i + 1);
      if (status != 0) ++b.failed;
      ++b.done;
      drawProgress(b.progress, b.done, count);
    }
  } else {
    runWorkers(count, jobs, channelCount, workerTask, deliverImage, &b);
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
  if (!checked || !openRunOutputs(b.outputs, o, runRecord(o, b.configured), &error)) {
    sayBatchMessage("%s\n", error.c_str());
    return exitUsage;
  }
  b.records.options = &o;
  b.records.outputs = &b.outputs;
  protectRunOutputs(b.outputs, o.images.size());

  runImages(b);

  // every block is whole: nothing is left to undo when the files close
  wholeImageDone(b, o.images.size());
  const bool recordsWritten = closeRunOutputs(b.outputs, o);
  flushOrDie(stdout, "standard output");
  return b.failed == 0 && recordsWritten ? exitSuccess : exitSomeFailed;
}
