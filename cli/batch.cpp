// filum-batch's analysis of a list of images.
//
// Each image runs as one task with seven output channels: standard output
// (the screen summary), standard error (errors and notices, each naming the
// file), the summary file, the per-object file, the CSV file, the profile
// and the manifest. With one job the channels are the real streams (the
// profile rows and the manifest line of an image are written when it is
// done); with several, each task runs in a worker process with temporary
// files for channels and the parent copies them out in the order the images
// were given, so the bytes are those of one job. After each image every
// output ends after a whole block, and that is where a stop signal or a
// fatal error cuts it back to.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "analysis/autothreshold.h"
#include "analysis/driver.h"
#include "analysis/imagepass.h"
#include "analysis/reports.h"
#include "core/paths.h"
#include "core/state.h"
#include "binary/thresholds.h"
#include "cli/cli.h"
#include "cli/extras.h"
#include "cli/outputs.h"
#include "image/libtiffreader.h"
#include "measure/measures.h"
#include "platform/interrupts.h"
#include "platform/system.h"
#include "platform/workers.h"

namespace {

enum Channel {
  channelOut = 0,
  channelErr = 1,
  channelSummary = 2,
  channelObjects = 3,
  channelCsv = 4,
  channelProfile = 5,   // with one job the rows stay in the extras until the image is done
  channelManifest = 6,
};

struct BatchRun {
  const BatchOptions* options = nullptr;
  Settings configured;  // the settings file and the options, before the per-image thresholds
  bool summary = false, objects = false, shared = false, csv = false;
  std::FILE* summaryFile = nullptr;
  std::FILE* objectFile = nullptr;
  std::FILE* csvFile = nullptr;
  // each text output's length after its header line, where a part's
  // closing line starts counting
  long summaryBody = 0, objectBody = 0, csvBody = 0;
  std::vector<std::string> tiffTargets;  // per image; '' none
  std::vector<std::string> tiffRefusals;  // per image; why its TIFF cannot be written, '' none
  ExtraOutputs extras;  // overlay pictures, profile, manifest
  std::vector<const char*> taskFiles;  // each image's binary TIFF and picture, for an interrupted run
  std::size_t done = 0;
  std::size_t failed = 0;
  bool progress = false;
};

// ---- progress bar ---------------------------------------------------------------

bool progressShown = false;

void eraseProgress() {
  if (!progressShown) return;
  std::fputs("\r\033[K", stderr);
  std::fflush(stderr);
  progressShown = false;
}

void drawProgress(const BatchRun& b) {
  if (!b.progress) return;
  const std::size_t total = b.options->images.size();
  const int barWidth = 30;
  int filled = total == 0 ? barWidth : static_cast<int>(b.done * barWidth / total);
  std::string bar(static_cast<std::size_t>(filled), '#');
  bar.append(static_cast<std::size_t>(barWidth - filled), '.');
  std::fprintf(stderr, "\rfilum-batch [%s] %zu/%zu", bar.c_str(), b.done, total);
  std::fflush(stderr);
  progressShown = true;
}

// Writes to a channel; a real terminal stream first loses the progress bar.
void channelWrite(std::FILE* channel, const std::string& text, const char* what) {
  if (channel == stderr || channel == stdout) eraseProgress();
  writeOrDie(channel, text, what);
}

// ---- the task of one image -------------------------------------------------------

std::FILE* errorChannel = stderr;
std::string currentPath;

void errorLine(const std::string& text) {
  channelWrite(errorChannel, "filum-batch: " + lineSafeName(currentPath) + ": " + text + "\n", "standard error");
}

void batchNotice(NoticeCode code, uint32_t a, uint32_t b) { errorLine(noticeText(code, a, b)); }

void libtiffMessage(bool error, const std::string& text) { errorLine((error ? "libtiff: " : "libtiff warning: ") + text); }

// --threshold otsu: the thresholds of the current image, and whether it has
// any (a bilevel image has none)
bool otsuRun = false;
bool otsuChosen = false;

std::string thresholdText() {
  return std::to_string(app.settings.lowerThreshold) + " to " + std::to_string(app.settings.upperThreshold);
}

void summaryToChannel(const std::vector<std::string>& lines, void* user) {
  std::FILE* out = static_cast<std::FILE*>(user);
  std::string text;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    // the chosen thresholds follow the last measure, before the closing empty line
    if (otsuChosen && k + 1 == lines.size()) text += "  Thresholds (Otsu) = " + thresholdText() + "\n";
    text += lines[k] + "\n";
  }
  channelWrite(out, text, "standard output");
}

void summaryNowhere(const std::vector<std::string>&, void*) {}

std::string fullPrecision(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.17g", value);
  return buffer;
}

std::string fullPrecision(float value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.9g", double(value));
  return buffer;
}

// The CSV file's header lines: with --threshold otsu each row also says the
// thresholds it was found with.
const std::string csvHeader = csvHeaderLine(false);
const std::string csvOtsuHeader = csvHeaderLine(true);

// The CSV file's name, for a failed write's message.
std::string csvName;

void csvRow(const ObjectMeasures& m, void* user) {
  std::FILE* out = static_cast<std::FILE*>(user);
  std::string row = csvField(currentImageName()) + "," + csvField(currentPath);
  row += "," + std::to_string(m.number);
  for (double v : {m.perimeter, m.area, m.length, m.width}) row += "," + fullPrecision(v);
  if (app.settings.positionColumns) {
    for (double v : {m.top, m.end, m.left, m.right}) row += "," + fullPrecision(v);
  } else {
    row += ",,,,";
  }
  if (app.settings.slopeColumns && m.hasFit) {
    for (float v : {m.slope, m.intercept, m.r2}) row += "," + fullPrecision(v);
  } else {
    row += ",,,";
  }
  row += "," + std::to_string(m.pixelCount) + "," + csvField(app.image.resolutionUnit);
  if (otsuRun) {
    row += otsuChosen ? "," + std::to_string(app.settings.lowerThreshold) + "," +
                            std::to_string(app.settings.upperThreshold)
                      : std::string(",,");
  }
  row += "\r\n";
  writeOrDie(out, row, "CSV file " + csvName);
}

// A warning about an image's numbers: on standard error and in its manifest record.
void imageWarning(BatchRun& b, const std::string& text) {
  errorLine("warning: " + text);
  b.extras.record.warnings.push_back(text);
}

// Everything of one image is released, whatever happened.
void endImage() {
  closeImageForAnalysis();
  app.summaryFile = nullptr;
  app.objectFile = nullptr;
  app.summaryFileOpen = app.objectFileOpen = app.sharedOutputFile = false;
  app.objectHook = nullptr;
  app.objectHookUser = nullptr;
  app.tiffOutput = app.tiffFileCreated = false;
  app.tiffFileName.clear();
  app.tiffFile = nullptr;
}

// Why the image's file cannot be analysed before its header is read: its
// binary TIFF would overwrite a file, or it is missing, a directory or
// unreadable. '' when it can be opened.
std::string fileRefusal(const BatchRun& b, std::size_t index) {
  const std::string& path = b.options->images[index];
  if (!b.tiffRefusals[index].empty()) return b.tiffRefusals[index];
  std::string why;
  std::FILE* probe = openRegularFile(path, &why);
  if (probe != nullptr) {
    std::fclose(probe);
    return "";
  }
  if (why == std::strerror(ENOENT)) return "no such file";
  if (why == "not a regular file") return why;
  if (why == "is a directory") return "is a directory, not an image";
  return "cannot be read: " + why;
}

// The message of an image that opening refused.
std::string openingRefusal(const ImageOpening& opening) {
  switch (opening.result) {
    case imageNotTiff: return "not a TIFF file; not analysed";
    case imageColour: return "not analysed: a colour image (--channel luma, red, green or blue reads it as grey)";
    case imageTooWide: return "not analysed: too wide";
    case imageTooHigh: return "not analysed: too high";
    case imageEmpty: return "not analysed: an image of no pixels (width or height 0)";
    case imageUndecodable:
      return "not analysed: its rows cannot be read (" + opening.undecodable + ")";
    case imageNoMemory: return "not enough memory for the line buffers; not analysed";
    default: return "the TIFF header cannot be used; not analysed";
  }
}

// The image's reports go to the task's channels.
void routeOutputs(const BatchRun& b, std::size_t index, std::FILE* const channels[workerChannels]) {
  app.summaryFileOpen = b.summary;
  app.summaryFileName = b.options->summaryFile;
  app.objectFileName = b.options->objectFile;
  app.summaryFile = b.summary && !b.shared ? channels[channelSummary] : nullptr;
  app.objectFileOpen = b.objects;
  app.objectFile = b.objects ? channels[channelObjects] : nullptr;
  app.sharedOutputFile = b.shared;
  if (b.csv) {
    app.objectHook = csvRow;
    app.objectHookUser = channels[channelCsv];
    csvName = b.options->csvFile;
  }
  if (!b.tiffTargets[index].empty()) {
    app.tiffFileName = b.tiffTargets[index];
    app.tiffOutput = app.tiffFileCreated = true;
  }
}

// The status of an image's task.
enum ImageStatus : int {
  imageAnalysed = 0,
  imageFailed = 1,
  // failed in the middle of its pass: what it wrote to the output files (the
  // start of its per-object block, objects, CSV rows) is dropped
  imageDropped = 2,
};

// The status of an analysed image, with the message of a failure.
int outcomeStatus(AnalysisOutcome outcome, const BatchRun& b, std::size_t index) {
  switch (outcome) {
    case analysisDone:
      return imageAnalysed;
    case analysisShortFile:
      return imageFailed;  // reported, and notice 2 says the file is cut short
    case analysisNotOpened:
      errorLine(std::string("cannot be opened for reading; not analysed"));
      return imageFailed;
    case analysisTiffFailed:
      // this image's own output: the image fails, the batch goes on
      errorLine("cannot write the binary TIFF " + b.tiffTargets[index] + ": " + std::strerror(lastTiffError()) +
                "; not analysed");
      return imageDropped;
    case analysisStackFull:
      errorLine("too many objects side by side; not analysed");
      return imageDropped;
    default:
      errorLine("analysis abandoned");
      return imageFailed;
  }
}

int analyseImage(std::size_t index, std::FILE* const channels[workerChannels], BatchRun& b) {
  const std::string& path = b.options->images[index];
  currentPath = path;
  errorChannel = channels[channelErr];
  app.noticeHook = batchNotice;
  app.imageFileName = path;
  app.fileList.assign(1, FileEntry{baseName(path), 0, 0});
  app.fileListDir = directoryOf(path);
  app.fileIndex = 1;
  app.fileCount = 1;
  app.settings = b.configured;
  startImageRecord(b.extras, index);

  std::string refusal = fileRefusal(b, index);
  if (!refusal.empty()) {
    errorLine(refusal);
    closeImageRecord(b.extras, manifestFailed, refusal);
    return 1;
  }
  // In the interactive program the user confirms a questionable header in
  // the image information dialog. Here nobody does, so an image whose rows
  // cannot be read as they stand is refused rather than measured as noise.
  ImageOpenRules rules;
  rules.strict = true;
  ImageOpening opening = openImageForAnalysis(rules);
  if (opening.result != imageReady) {
    errorLine(openingRefusal(opening));
    closeImageRecord(b.extras, opening.result == imageNoMemory ? manifestFailed : manifestRefused,
                     openingRefusal(opening));
    endImage();
    return 1;
  }
  applyInvertSetting();
  if (b.options->dpi > 0 && app.image.resolutionUnit == "pixel") {
    // --dpi: the resolution the file does not give, in pixels per cm
    app.image.resolutionUnit = "cm";
    app.image.xResolution = app.image.yResolution = b.options->dpi / 2.54;
    app.halfPixelWidth = 0.5 / app.image.xResolution;
    app.halfPixelHeight = 0.5 / app.image.yResolution;
  }
  thresholdsForDepth(app.image.bitsPerSample, &app.settings.upperThreshold, &app.settings.lowerThreshold);
  otsuChosen = b.options->otsu &&
               otsuThresholdsOfImage(&app.settings.lowerThreshold, &app.settings.upperThreshold);
  routeOutputs(b, index, channels);

  AnalysisHooks hooks;
  hooks.user = channels[channelOut];
  // standard output that carries a CSV output carries nothing else
  hooks.showSummary = outputOnStandardOutput(*b.options) ? summaryNowhere : summaryToChannel;
  beginImageExtras(b.extras, index, hooks, errorLine);
  const bool grey = app.image.bitsPerSample > 1;
  const Settings& s = app.settings;
  if (grey && s.lowerThreshold > s.upperThreshold)
    imageWarning(b, "the lower threshold " + std::to_string(s.lowerThreshold) + " is above the upper " +
                        std::to_string(s.upperThreshold) + ": no pixel can be selected");
  ImageResults results;
  AnalysisOutcome outcome = analyzeImage(&hooks, &results);
  if (grey && (outcome == analysisDone || outcome == analysisShortFile) && s.lowerThreshold <= s.upperThreshold &&
      results.objectPixelTotal + results.ignoredPixels == 0)
    imageWarning(b, "the thresholds " + thresholdText() + " select no pixel of this image (its " +
                        std::to_string(app.image.bitsPerSample) + "-bit scale is 0 to " +
                        std::to_string(thresholdMaximum(app.image.bitsPerSample)) + ")");
  const bool extrasMade = endImageExtras(b.extras, index, outcome, results, errorLine);
  if (b.csv) flushOrDie(channels[channelCsv], "CSV file");
  flushOrDie(channels[channelOut], "standard output");
  endImage();
  const int status = outcomeStatus(outcome, b, index);
  return status == imageAnalysed && !extrasMade ? imageFailed : status;
}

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
  eraseProgress();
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
    std::fprintf(stderr, "filum-batch: %s: analysis failed: %s\n", b.options->images[index].c_str(),
                 result.failure.c_str());
    // and its binary TIFF and picture, if it began them, are unfinished
    removeRegularFile(b.tiffTargets[index]);
    removeRegularFile(b.extras.overlayTargets[index]);
    // the manifest still accounts for the image
    startImageRecord(b.extras, index);
    closeImageRecord(b.extras, manifestFailed, "analysis failed: " + result.failure);
    manifestLine = b.extras.manifestText;
  }
  deliverExtras(b.extras, profileRows, manifestLine);
  wholeImageDone(b, index + 1);
  if (!result.completed || result.status != 0) ++b.failed;
  ++b.done;
  drawProgress(b);
}

}  // namespace

namespace {

void closeOutput(std::FILE* file, const std::string& what) {
  if (file == nullptr || file == stdout) return;
  flushOrDie(file, what);
  errno = 0;
  if (std::fclose(file) != 0) runtimeError(errno ? errno : EIO, what);
}

// The TIFF name of each image; an image whose TIFF would overwrite a file
// (or the TIFF of an earlier image) is refused. false: a usage error.
bool planTiffOutputs(BatchRun& b, std::string* error) {
  const BatchOptions& o = *b.options;
  const std::size_t count = o.images.size();
  b.tiffTargets.assign(count, std::string());
  b.tiffRefusals.assign(count, std::string());
  if (o.tiffPath.empty()) return true;
  bool intoDirectory = count > 1 || isDirectory(o.tiffPath);
  std::string dir = o.tiffPath;
  if (count > 1) {
    if (fileExists(dir) && !isDirectory(dir)) {
      *error = "--tiff " + dir + ": several images need a directory for their binary TIFFs";
      return false;
    }
    if (!isDirectory(dir) && !makeDirectories(dir)) {
      *error = "--tiff " + dir + ": cannot create the directory";
      return false;
    }
  }
  if (intoDirectory && dir.back() != '/') dir += '/';
  std::set<std::string> planned;
  const std::vector<std::string> stems = fileStems(o.images);
  for (std::size_t i = 0; i < count; ++i) {
    std::string target = o.tiffPath;
    if (intoDirectory) target = dir + stems[i] + "-binary.tif";
    std::string targetDir = directoryOf(target);
    if (planned.count(target) != 0) {
      b.tiffRefusals[i] = "binary TIFF " + target + " is the binary TIFF of an earlier image; not overwritten, not analysed";
    } else if (fileExists(target)) {
      b.tiffRefusals[i] = "binary TIFF " + target + " exists already and is never overwritten; not analysed";
    } else if (!isDirectory(targetDir.empty() ? "." : targetDir) || !directoryWritable(targetDir)) {
      b.tiffRefusals[i] = "cannot write the binary TIFF " + target + " (no writable directory); not analysed";
    } else {
      b.tiffTargets[i] = target;
    }
    planned.insert(target);
  }
  return true;
}

// The first line of a file with its line end, '' when it cannot be read.
std::string firstLine(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return "";
  char line[512] = {};
  bool read = std::fgets(line, sizeof line, file) != nullptr;
  std::fclose(file);
  return read ? line : "";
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
      app.objectFile = b.objectFile;
      writeObjectHeader();
    }
  }
  // once the per-object file exists, two spellings of its name are found equal too
  b.shared = b.summary && b.objects &&
             (o.summaryFile == o.objectFile || sameFile(o.summaryFile, o.objectFile));
  if (b.summary && !b.shared) {
    b.summaryFile = openOutput(o.summaryFile, &isNew, error);
    if (b.summaryFile == nullptr) return false;
    if (isNew) {
      app.summaryFile = b.summaryFile;
      writeSummaryHeader();
    }
  }
  if (b.csv) {
    b.csvFile = openOutput(o.csvFile, &isNew, error);
    if (b.csvFile == nullptr) return false;
    const std::string& header = o.otsu ? csvOtsuHeader : csvHeader;
    if (isNew) {
      writeOrDie(b.csvFile, header, "CSV file " + o.csvFile);
    } else if (firstLine(o.csvFile) == (o.otsu ? csvHeader : csvOtsuHeader)) {
      // rows of the other form would not fit the columns the file has
      *error = "--csv " + o.csvFile + " has the columns of a run " + (o.otsu ? "without" : "with") +
               " --threshold otsu; name another file";
      return false;
    }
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
  const std::size_t count = b.options->images.size();
  b.taskFiles.clear();
  for (std::size_t i = 0; i < count; ++i) {
    b.taskFiles.push_back(b.tiffTargets[i].c_str());
    b.taskFiles.push_back(b.extras.overlayTargets[i].c_str());
  }
  setTaskFiles(b.taskFiles.data(), count, 2);
  markWholeBlocks(0);
}

// A part's text outputs end with the line that --merge checks: the part,
// the run's digest and the bytes written after the header line.
void writeClosingLines(BatchRun& b) {
  const BatchOptions& o = *b.options;
  struct Text {
    std::FILE* file;
    long body;
    std::string what;
  };
  const Text texts[] = {{b.summaryFile, b.summaryBody, "summary file " + o.summaryFile},
                        {b.objectFile, b.objectBody, "per-object file " + o.objectFile},
                        {b.csvFile, b.csvBody, "CSV file " + o.csvFile}};
  for (const Text& t : texts) {
    if (t.file == nullptr) continue;
    RunPart part;
    part.index = o.partIndex;
    part.count = o.partCount;
    part.run = b.extras.runDigest;
    part.images = o.images.size();
    part.bytes = uint64_t(std::ftell(t.file) - t.body);
    writeOrDie(t.file, partClosingLine(part), t.what);
    flushOrDie(t.file, t.what);
  }
}

// Every image, one after the other into the real streams, or in workers.
void runImages(BatchRun& b) {
  unsigned jobs = b.options->jobs != 0 ? b.options->jobs : processorCount();
  const std::size_t count = b.options->images.size();
  drawProgress(b);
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
      drawProgress(b);
    }
  } else {
    runWorkers(count, jobs, workerTask, deliverImage, &b);
  }
  eraseProgress();
}

}  // namespace

int runBatch(const BatchOptions& o) {
  BatchRun b;
  b.options = &o;
  b.configured = app.settings;
  b.progress = !o.quiet && stderrIsTerminal();
  app.colorChannel = o.channel;
  otsuRun = o.otsu;

  std::string error;
  const bool checked = checkGivenThresholds(o, &error) && checkOutputNames(o, &error);
  setLibtiffMessageHook(libtiffMessage);  // the checks read the headers quietly
  if (!checked || !openOutputs(b, &error) || !planTiffOutputs(b, &error) ||
      !openExtraOutputs(b.extras, o, b.configured, &error)) {
    std::fprintf(stderr, "filum-batch: %s\n", error.c_str());
    return exitUsage;
  }
  app.summaryFile = app.objectFile = nullptr;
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
  app.noticeHook = nullptr;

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
