// The task of one image in a filum-batch run: its file checked, opened
// strictly, its thresholds settled, analysed through the report sink into
// the task's channels, and released.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "analysis/autothreshold.h"
#include "analysis/driver.h"
#include "binary/thresholds.h"
#include "cli/outputs.h"
#include "cli/run.h"
#include "core/messages.h"
#include "core/names.h"
#include "core/paths.h"
#include "core/state.h"
#include "image/imagepass.h"
#include "image/libtiffreader.h"
#include "platform/os/system.h"
#include "report/binarytiff.h"
#include "report/columns.h"
#include "report/textreports.h"
#include "report/traitsreport.h"

namespace {

// Everything of the image being analysed; the notice and libtiff hooks get
// it as their user.
struct ImageTask {
  BatchRun* run = nullptr;
  std::size_t index = 0;
  std::FILE* const* channels = nullptr;
  std::string path;         // as given
  bool otsuChosen = false;  // --threshold otsu found thresholds (a bilevel image has none)
  OutputFiles files;        // the image's reports go to the task's channels
  BinaryTiff tiff;
  TextReports text;
  CsvRows csv;
  bool traitsOn = false;  // --traits, and the image can have them
  TraitsReport traits;
  ReportSink sink;
};

void errorLine(ImageTask& t, const std::string& text) {
  channelWrite(t.run->progress, t.channels[channelErr],
               batchMessage(lineSafeName(t.path) + ": " + text + "\n"), "standard error");
}

void errorLineOf(void* user, const std::string& text) { errorLine(*static_cast<ImageTask*>(user), text); }

// What the image's picture, profile and record had to say.
void sayRecordMessages(ImageTask& t) {
  for (const std::string& text : t.run->records.messages) errorLine(t, text);
  t.run->records.messages.clear();
}

void taskNotice(NoticeCode code, uint32_t a, uint32_t b, void* user) { errorLineOf(user, noticeText(code, a, b)); }

void libtiffMessage(bool, const std::string& text, void* user) {
  errorLineOf(user, text);  // the text names its library
}

std::string thresholdText() {
  return std::to_string(app.settings.lowerThreshold) + " to " + std::to_string(app.settings.upperThreshold);
}

void summaryToChannel(const std::vector<std::string>& lines, void* user) {
  ImageTask& t = *static_cast<ImageTask*>(user);
  std::string text;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    // the chosen thresholds follow the last measure, before the closing empty line
    if (t.otsuChosen && k + 1 == lines.size()) text += "  Thresholds (Otsu) = " + thresholdText() + "\n";
    text += lines[k] + "\n";
  }
  channelWrite(t.run->progress, t.channels[channelOut], text, "standard output");
}

void summaryNowhere(const std::vector<std::string>&, void*) {}

// A warning about an image's numbers: on standard error and in its manifest record.
void imageWarning(ImageTask& t, const std::string& text) {
  errorLine(t, "warning: " + text);
  t.run->records.record.warnings.push_back(text);
}

// Why the image's file cannot be analysed before its header is read: one
// of the files made for it would overwrite a file or cannot be made, or it
// is missing, a directory or unreadable. '' when it can be opened.
std::string fileRefusal(const BatchRun& b, std::size_t index) {
  const std::string& path = b.options->images[index];
  for (OutputId id : {outputTiff, outputSkeleton, outputOverlay})
    if (!b.outputs[id].targets.refusals[index].empty()) return b.outputs[id].targets.refusals[index];
  std::string why;
  std::FILE* probe = openRegularFile(path, &why);
  if (probe != nullptr) {
    std::fclose(probe);
    return "";
  }
  if (errno == ENOENT) return "no such file";
  if (why == "not a regular file") return why;
  if (why == "is a directory") return "is a directory, not an image";
  return "cannot be read: " + why;
}

// The message of an image that opening refused.
std::string openingRefusal(const ImageOpening& opening) {
  switch (opening.result) {
    case imageNotTiff: return "not a TIFF file; not analysed";
    case imageColour: return std::string("not analysed: ") + colourRefusal;
    case imageTooWide: return "not analysed: too wide";
    case imageTooHigh: return "not analysed: too high";
    case imageEmpty: return "not analysed: an image of no pixels (width or height 0)";
    case imageUndecodable:
      return "not analysed: its rows cannot be read (" + opening.undecodable + ")";
    case imageNoMemory: return "not enough memory for the line buffers; not analysed";
    default: return "the TIFF header cannot be used; not analysed";
  }
}

// The status of an analysed image, with the message of a failure.
int outcomeStatus(ImageTask& t, AnalysisOutcome outcome) {
  switch (outcome) {
    case analysisDone:
      return imageAnalysed;
    case analysisShortFile:
      return imageFailed;  // reported, and notice 2 says the file is cut short
    case analysisNotOpened:
      errorLine(t, "cannot be opened for reading; not analysed");
      return imageFailed;
    case analysisTiffFailed:
      return imageDropped;  // a file of the image (fileFailure): the image fails, the batch goes on
    case analysisStackFull:
      errorLine(t, "too many objects side by side; not analysed");
      return imageDropped;
    default:
      errorLine(t, "analysis abandoned");
      return imageFailed;
  }
}

// The image stands alone as the file list, with the run's settings.
void takeImage(ImageTask& t) {
  app.noticeHook = taskNotice;
  app.noticeHookUser = &t;
  setLibtiffMessageHook(libtiffMessage, &t);
  app.imageFileName = t.path;
  app.fileList.assign(1, FileEntry{baseName(t.path), 0, 0});
  app.fileListDir = directoryOf(t.path);
  app.fileIndex = 1;
  app.fileCount = 1;
  app.settings = t.run->configured;
}

// In the interactive program the user confirms a questionable header in
// the image information dialog. Here nobody does, so an image whose rows
// cannot be read as they stand is refused rather than measured as noise.
// false: refused (said, and recorded).
bool openImage(ImageTask& t) {
  ImageRecords& records = t.run->records;
  if (std::string refusal = t.run->readHeader != nullptr ? "" : fileRefusal(*t.run, t.index); !refusal.empty()) {
    errorLine(t, refusal);
    closeImageRecord(records, manifestFailed, refusal);
    return false;
  }
  ImageOpenRules rules;
  rules.strict = true;
  rules.readHeader = t.run->readHeader;
  ImageOpening opening = openImageForAnalysis(rules);
  if (opening.result == imageReady) return true;
  errorLine(t, openingRefusal(opening));
  closeImageRecord(records, opening.result == imageNoMemory ? manifestFailed : manifestRefused,
                   openingRefusal(opening));
  closeImageForAnalysis();
  return false;
}

// The polarity, --dpi and the thresholds of this image.
void settleImage(ImageTask& t) {
  const BatchOptions& o = *t.run->options;
  applyInvertSetting();
  if (o.dpi > 0 && app.image.resolutionUnit == "pixel") {
    // --dpi: the resolution the file does not give, in pixels per cm
    app.image.resolutionUnit = "cm";
    app.image.xResolution = app.image.yResolution = o.dpi / 2.54;
    app.halfPixelWidth = 0.5 / app.image.xResolution;
    app.halfPixelHeight = 0.5 / app.image.yResolution;
  }
  thresholdsForDepth(app.image.bitsPerSample, &app.settings.upperThreshold, &app.settings.lowerThreshold);
  t.otsuChosen = o.otsu && otsuThresholdsOfImage(&app.settings.lowerThreshold, &app.settings.upperThreshold);
}

// The writers of the image's reports, in the order their lines were always
// written: the binary TIFF, the text files and the screen summary, then the
// CSV rows, then the picture and the profile.
void connectWriters(ImageTask& t) {
  const BatchRun& b = *t.run;
  OutputFiles& f = t.files;
  const bool summary = !b.options->summaryFile.empty(), objects = !b.options->objectFile.empty();
  f.summaryFileOpen = summary;
  f.summaryFileName = b.options->summaryFile;
  f.objectFileName = b.options->objectFile;
  f.summaryFile = summary && !b.outputs.shared ? t.channels[channelSummary] : nullptr;
  f.objectFileOpen = objects;
  f.objectFile = objects ? t.channels[channelObjects] : nullptr;
  f.sharedOutputFile = b.outputs.shared;
  if (!b.outputs[outputTiff].targets.names[t.index].empty()) {
    f.tiffFileName = b.outputs[outputTiff].targets.names[t.index];
    f.tiffOutput = f.tiffFileCreated = true;
  }
  t.tiff.files = &f;
  t.tiff.newFile = true;
  addReportWriter(t.sink, binaryTiffWriter(t.tiff));
  t.text.files = &f;
  // standard output that carries a CSV output carries nothing else
  t.text.show = outputOnStandardOutput(*b.options) ? summaryNowhere : summaryToChannel;
  t.text.showUser = &t;
  addReportWriter(t.sink, textReportWriter(t.text));
  if (!b.options->csvFile.empty()) {
    t.csv.output.file = t.channels[channelCsv];
    t.csv.output.what = "CSV file " + b.options->csvFile;
    t.csv.imagePath = t.path;
    t.csv.withThresholds = b.options->otsu;
    t.csv.thresholdsChosen = t.otsuChosen;
    // with the traits, the rows wait for them
    if (t.traitsOn) {
      t.traits.objectDone = csvRowWithTraits;
      t.traits.doneUser = &t.csv;
    } else {
      if (b.options->traits) t.csv.emptyTraits = emptyTraitCells(int(b.options->classEdges.size()) + 1);
      addReportWriter(t.sink, csvRowWriter(t.csv));
    }
  }
  if (t.traitsOn && b.options->csvFile.empty() && b.objectTraits != nullptr) {
    t.traits.objectDone = b.objectTraits;
    t.traits.doneUser = b.objectTraitsUser;
  }
  if (t.traitsOn) addReportWriter(t.sink, traitsWriter(t.traits));
}

// --traits: the classes and the largest diameter in the image's length
// unit. false (said): the image cannot have them.
bool settleTraits(ImageTask& t) {
  const BatchOptions& o = *t.run->options;
  const bool calibrated = app.image.resolutionUnit == "cm";
  const double perMm = calibrated ? 0.1 : 0;  // cm a millimetre
  if (!calibrated && (o.classEdgesInMm || (o.largestDiameter > 0 && o.largestDiameterInMm))) {
    imageWarning(t, "no traits: an image without resolution needs --diameter-classes and --max-diameter in pixels");
    return false;
  }
  TraitSettings s;
  for (std::size_t k = 0; k < o.classEdges.size(); ++k)
    s.edges.push_back(o.classEdgesInMm ? o.classEdges[k] * perMm : o.classEdges[k]);
  s.largestDiameter = o.largestDiameter == 0 ? (calibrated ? 5 * perMm : 128)
                      : o.largestDiameterInMm ? o.largestDiameter * perMm
                                              : o.largestDiameter;
  s.pixelSize = 2 * app.halfPixelWidth;
  s.prune = o.prune;
  s.pruneByRadius = o.pruneByRadius;
  if (!beginTraitsReport(t.traits, s, app.image.width)) {
    imageWarning(t, "no traits: the largest diameter resolved takes more memory than there is");
    return false;
  }
  const std::string& skeleton = t.run->outputs[outputSkeleton].targets.names[t.index];
  if (!skeleton.empty()) beginSkeletonFile(t.traits, skeleton);  // a failure is told after the pass
  return true;
}

// The pass, with the warnings of thresholds that cannot select a pixel.
AnalysisOutcome analyse(ImageTask& t, ImageResults* results) {
  const bool grey = app.image.bitsPerSample > 1;
  const Settings& s = app.settings;
  if (grey && s.lowerThreshold > s.upperThreshold)
    imageWarning(t, "the lower threshold " + std::to_string(s.lowerThreshold) + " is above the upper " +
                        std::to_string(s.upperThreshold) + ": no pixel can be selected");
  AnalysisHooks hooks;
  hooks.sink = &t.sink;
  AnalysisOutcome outcome = analyzeImage(&hooks, results);
  if (grey && (outcome == analysisDone || outcome == analysisShortFile) && s.lowerThreshold <= s.upperThreshold &&
      results->objectPixelTotal + results->ignoredPixels == 0)
    imageWarning(t, "the thresholds " + thresholdText() + " select no pixel of this image (its " +
                        std::to_string(app.image.bitsPerSample) + "-bit scale is 0 to " +
                        std::to_string(thresholdMaximum(app.image.bitsPerSample)) + ")");
  return outcome;
}

// Why the binary or skeleton TIFF of the image could not be written, ''
// when they could (or are not wanted): it fails the image.
std::string fileFailureOf(const ImageTask& t, AnalysisOutcome outcome) {
  const RunOutputs& out = t.run->outputs;
  if (outcome == analysisTiffFailed)
    return "cannot write the binary TIFF " + out[outputTiff].targets.names[t.index] + ": " +
           std::strerror(lastTiffError()) + "; not analysed";
  if (t.traitsOn && t.traits.skeletonError != 0)
    return "cannot write the skeleton TIFF " + out[outputSkeleton].targets.names[t.index] + ": " +
           std::strerror(t.traits.skeletonError) + "; not analysed";
  return "";
}

// The image is dropped: the files it made go, so that a run over the
// failed images makes them again (a name that was taken is not its own,
// and stays).
void removeMadeFiles(const ImageTask& t, AnalysisOutcome outcome) {
  const RunOutputs& out = t.run->outputs;
  if (outcome == analysisDone || outcome == analysisShortFile) removeRegularFile(out[outputTiff].targets.names[t.index]);
  if (t.traitsOn && t.traits.skeletonError == 0) removeRegularFile(out[outputSkeleton].targets.names[t.index]);
  if (t.run->records.pictureWritten) removeRegularFile(out[outputOverlay].targets.names[t.index]);
}

// Everything of one image is released, whatever happened.
void endImage() {
  closeImageForAnalysis();
  app.noticeHook = nullptr;
  app.noticeHookUser = nullptr;
  setLibtiffMessageHook(nullptr);
}

}  // namespace

int analyseImage(std::size_t index, std::FILE* const* channels, BatchRun& b) {
  ImageTask t;
  t.run = &b;
  t.index = index;
  t.channels = channels;
  t.path = b.options->images[index];
  takeImage(t);
  startImageRecord(b.records, index);
  if (!openImage(t)) {
    endImage();
    return imageFailed;
  }
  settleImage(t);
  t.traitsOn = b.options->traits && settleTraits(t);
  connectWriters(t);
  beginImageRecords(b.records, index, t.sink);
  sayRecordMessages(t);
  if (t.traitsOn && b.records.drawing) {
    // the skeleton measured on the picture
    beginOverlayMarks(b.records.picture);
    t.traits.picture = &b.records.picture;
  }
  if (b.options->traits) b.records.depth.classNames = classNames(b.options->classEdgeTexts);
  if (t.traitsOn && b.records.profiling) traitsByBand(t.traits, b.records.depth);
  ImageResults results;
  const AnalysisOutcome outcome = analyse(t, &results);
  const uint32_t untraced = t.traitsOn ? imageTraits(*t.traits.traits).untracedObjects : 0;
  b.records.facts.untraced = untraced;
  if (untraced > 0)
    imageWarning(t, std::to_string(untraced) + (untraced == 1 ? " object is" : " objects are") +
                        " not traced (thicker than --max-diameter, or thinned unfinished): no traits for it or "
                        "them; the image's traits are the other objects' sums, and its untraced columns count them");
  if (t.traitsOn && (outcome == analysisDone || outcome == analysisShortFile)) {
    b.records.record.haveTraits = true;
    b.records.record.traits = imageTraits(*t.traits.traits);
    if (b.records.profiling) b.records.depth.classLength = bandClassLengths(*t.traits.traits);
  }
  std::string fileFailure = fileFailureOf(t, outcome);
  const bool profileMade = endImageRecords(b.records, index, outcome, results, &fileFailure);
  sayRecordMessages(t);
  if (!b.options->csvFile.empty()) flushOrDie(channels[channelCsv], "CSV file");
  flushOrDie(channels[channelOut], "standard output");
  endImage();
  int status = outcomeStatus(t, outcome);
  if (!fileFailure.empty()) {
    errorLine(t, fileFailure);
    failImageRecord(b.records, fileFailure);
    status = imageDropped;
  }
  if (status == imageDropped) removeMadeFiles(t, outcome);
  return status == imageAnalysed && !profileMade ? imageFailed : status;
}
