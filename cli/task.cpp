// The task of one image in a filum-batch run: its file checked, opened
// strictly, its thresholds settled, analysed through the report sink into
// the task's channels, and released.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "analysis/autothreshold.h"
#include "analysis/driver.h"
#include "binary/thresholds.h"
#include "cli/imagechecks.h"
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
  OtsuChoice otsu;          // --threshold otsu: the thresholds found (a bilevel image has none) and their side
  const char* resolutionFrom = "";
  const RegionSpec* region = nullptr;  // --roi, or the image's row of --roi-file; nullptr none
  std::size_t regionRows = 0;          // the rows of --roi-file for this image
  bool masked = false;  // a region or --exclude: only the pixels of mask count
  RowMask mask;
  OutputFiles files;        // the image's reports go to the task's channels
  BinaryTiff tiff;
  TextReports text;
  CsvRows csv;
  bool traitsOn = false;  // --traits, and the image can have them
  TraitsReport traits;
  ReportSink sink;
  bool librarySaidError = false;  // an image library's error was said since the pass was asked for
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

void libtiffMessage(bool error, const std::string& text, void* user) {
  if (error) static_cast<ImageTask*>(user)->librarySaidError = true;
  errorLineOf(user, text);  // the text names its library
}

std::string thresholdText() {
  const Settings& s = currentImage().settings;
  return std::to_string(s.lowerThreshold) + " to " + std::to_string(s.upperThreshold);
}

void summaryToChannel(const std::vector<std::string>& lines, void* user) {
  ImageTask& t = *static_cast<ImageTask*>(user);
  std::string text;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    // the chosen thresholds follow the last measure, before the closing empty line
    if (t.otsu.chosen && k + 1 == lines.size())
      text += polarityLine(t.otsu) + "  Thresholds (Otsu) = " + thresholdText() + "\n";
    text += lines[k] + "\n";
  }
  channelWrite(t.run->progress, t.channels[channelOut], text, "standard output");
}

void summaryNowhere(const std::vector<std::string>&, void*) {}

// A warning about an image's numbers: on standard error and in its manifest
// record, its flag in the per-image table.
void imageWarning(ImageTask& t, const std::string& text, const char* flag) {
  errorLine(t, "warning: " + text);
  ManifestImage& record = t.run->records.record;
  record.warnings.push_back(text);
  if (std::find(record.flags.begin(), record.flags.end(), flag) == record.flags.end()) record.flags.push_back(flag);
}

void imageWarning(ImageTask& t, const ImageWarning& warning) {
  if (!warning.text.empty()) imageWarning(t, warning.text, warning.flag);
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
      // a library that failed to begin the rows (libjpeg starting to
      // decompress, say) has said why in its own words
      if (!t.librarySaidError) errorLine(t, "cannot be opened for reading; not analysed");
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
  app.imageFileName = currentImage().fileName = t.path;
  const BatchOptions& o = *t.run->options;
  if (!o.regions.empty()) t.region = &o.regions[0];
  if (o.haveRegionFile) {
    const std::vector<std::size_t> rows = regionRowsOf(o.regionRows, t.path);
    t.regionRows = rows.size();
    if (rows.size() == 1) t.region = &o.regionRows[rows[0]].region;
  }
  // a region's results are named after it: "scan.tif [roi1]"
  app.fileList.assign(1, FileEntry{baseName(t.path) + (t.region == nullptr ? "" : " [" + t.region->name + "]"), 0, 0});
  app.fileListDir = directoryOf(t.path);
  app.fileIndex = 1;
  app.fileCount = 1;
  app.settings = t.run->configured;
  currentImage().settings = t.run->configured;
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
  ImageOpening opening = openImageForAnalysis(currentImage(), rules);
  if (opening.result == imageReady) return true;
  errorLine(t, openingRefusal(opening));
  closeImageRecord(records, opening.result == imageNoMemory ? manifestFailed : manifestRefused,
                   openingRefusal(opening));
  closeImageForAnalysis(currentImage());
  return false;
}

// The region and the rectangles excluded in pixels of this image, once its
// resolution is settled. false (said and recorded): one cannot be.
bool settleMask(ImageTask& t) {
  const BatchOptions& o = *t.run->options;
  if (t.regionRows > 1) {
    const std::string refusal = "not analysed: " + std::to_string(t.regionRows) +
                                " rows of the --roi-file name this image, and one run measures one region of it";
    errorLine(t, refusal);
    closeImageRecord(t.run->records, manifestRefused, refusal);
    return false;
  }
  if (o.haveRegionFile && t.region == nullptr)
    imageWarning(t, "no row of the --roi-file names this image: measured whole", "no_region");
  t.masked = t.region != nullptr || !o.excluded.empty();
  if (!t.masked) return true;
  const ImageInfo& im = currentImage().image;
  const bool calibrated = im.resolutionUnit == "cm";
  t.mask = RowMask();
  t.mask.keep = PixelRect{0, 0, im.width, im.height};
  std::string why;
  bool ok = t.region == nullptr ||
            regionPixels(*t.region, im.xResolution, im.yResolution, calibrated, im.width, im.height, &t.mask.keep, &why);
  for (std::size_t k = 0; ok && k < o.excluded.size(); ++k) {
    t.mask.excluded.emplace_back();
    ok = regionPixels(o.excluded[k], im.xResolution, im.yResolution, calibrated, im.width, im.height,
                      &t.mask.excluded.back(), &why);
  }
  if (ok) return true;
  const std::string refusal = "not analysed: the rectangle " + why;
  errorLine(t, refusal);
  closeImageRecord(t.run->records, manifestRefused, refusal);
  return false;
}

// The polarity, the resolution, the region and the thresholds of this
// image, with the warnings of a resolution no scanner writes and of a
// doubtful split. false: the region cannot be (said and recorded).
bool settleImage(ImageTask& t) {
  const BatchOptions& o = *t.run->options;
  ImagePass& pass = currentImage();
  Settings& s = pass.settings;
  applyInvertSetting(pass, s);
  ImageWarning resolution;
  t.resolutionFrom = settleResolution(pass, o, &resolution);
  imageWarning(t, resolution);
  if (!settleMask(t)) return false;
  thresholdsForDepth(pass.image.bitsPerSample, &s.upperThreshold, &s.lowerThreshold);
  if (o.otsu && chooseOtsuThresholds(pass, o, &t.otsu, t.masked ? &t.mask : nullptr)) {
    imageWarning(t, closeClassesWarning(t.otsu));
    imageWarning(t, borderWarning(t.otsu));
  }
  return true;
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
    t.csv.thresholdsChosen = t.otsu.chosen;
    t.csv.polarity = t.otsu.polarity;
    if (t.region != nullptr) t.csv.region = t.region->name;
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
  const bool calibrated = currentImage().image.resolutionUnit == "cm";
  const double perMm = calibrated ? 0.1 : 0;  // cm a millimetre
  if (!calibrated && (o.classEdgesInMm || (o.largestDiameter > 0 && o.largestDiameterInMm))) {
    imageWarning(t, "no traits: an image without resolution needs --diameter-classes and --max-diameter in pixels",
                 "no_traits");
    return false;
  }
  TraitSettings s;
  for (std::size_t k = 0; k < o.classEdges.size(); ++k)
    s.edges.push_back(o.classEdgesInMm ? o.classEdges[k] * perMm : o.classEdges[k]);
  s.largestDiameter = o.largestDiameter == 0 ? (calibrated ? 5 * perMm : 128)
                      : o.largestDiameterInMm ? o.largestDiameter * perMm
                                              : o.largestDiameter;
  s.pixelSize = 2 * currentImage().halfPixelWidth;
  s.prune = o.prune;
  s.pruneByRadius = o.pruneByRadius;
  if (!beginTraitsReport(t.traits, s, currentImage().image.width)) {
    imageWarning(t, "no traits: the largest diameter resolved takes more memory than there is", "no_traits");
    return false;
  }
  const std::string& skeleton = t.run->outputs[outputSkeleton].targets.names[t.index];
  if (!skeleton.empty()) beginSkeletonFile(t.traits, skeleton);  // a failure is told after the pass
  return true;
}

// The pass, with the warnings of thresholds that cannot select a pixel and
// of an object over half the image.
AnalysisOutcome analyse(ImageTask& t, ImageResults* results) {
  const bool grey = currentImage().image.bitsPerSample > 1;
  const Settings& s = currentImage().settings;
  if (t.otsu.chosen && t.otsu.polarity.empty())
    imageWarning(t, "the image has one grey level: Otsu's method has nothing to split and no pixel is selected",
                 "nothing_selected");
  else if (grey && s.lowerThreshold > s.upperThreshold)
    imageWarning(t, "the lower threshold " + std::to_string(s.lowerThreshold) + " is above the upper " +
                        std::to_string(s.upperThreshold) + ": no pixel can be selected",
                 "nothing_selected");
  AnalysisHooks hooks;
  hooks.sink = &t.sink;
  t.librarySaidError = false;
  hooks.mask = t.masked ? &t.mask : nullptr;
  AnalysisOutcome outcome = analyzeImage(currentImage(), &hooks, results);
  if (outcome != analysisDone && outcome != analysisShortFile) return outcome;
  const ImageInfo& image = currentImage().image;
  const int64_t selected = results->objectPixelTotal + results->ignoredPixels;
  if (grey && s.lowerThreshold <= s.upperThreshold && selected == 0)
    imageWarning(t, "the thresholds " + thresholdText() + " select no pixel of this image (its " +
                        std::to_string(image.bitsPerSample) + "-bit scale is 0 to " +
                        std::to_string(thresholdMaximum(image.bitsPerSample)) + ")",
                 "nothing_selected");
  const uint64_t pixels = t.masked ? keptPixels(t.mask, image.width, lastAnalysisLines(currentImage()))
                                   : uint64_t(image.width) * lastAnalysisLines(currentImage());
  imageWarning(t, largeObjectWarning(selected, pixels, t.region == nullptr ? "image" : "region"));
  return outcome;
}

// Why the binary or skeleton TIFF of the image could not be written, ''
// when they could (or are not wanted): it fails the image.
std::string fileFailureOf(const ImageTask& t, AnalysisOutcome outcome) {
  const RunOutputs& out = t.run->outputs;
  if (outcome == analysisTiffFailed)
    return "cannot write the binary TIFF " + out[outputTiff].targets.names[t.index] + ": " +
           std::strerror(lastTiffError(currentImage())) + "; not analysed";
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
  closeImageForAnalysis(currentImage());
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
  if (!settleImage(t)) {
    endImage();
    return imageFailed;
  }
  t.traitsOn = b.options->traits && settleTraits(t);
  connectWriters(t);
  beginImageRecords(b.records, index, t.sink);
  sayRecordMessages(t);
  ManifestImage& record = b.records.record;
  record.resolutionFrom = t.resolutionFrom;
  record.polarity = t.otsu.polarity;
  record.polarityFrom = t.otsu.polarity.empty() ? "" : t.otsu.from;
  if (t.region != nullptr) {
    record.regionName = t.region->name;
    const PixelRect& keep = t.mask.keep;
    const uint32_t region[4] = {keep.left, keep.top, keep.width, keep.height};
    std::copy(region, region + 4, record.region);
  }
  record.excluded = uint32_t(t.mask.excluded.size());
  if (t.region != nullptr && b.records.drawing)
    overlayFrame(b.records.picture, t.mask.keep.left, t.mask.keep.top, t.mask.keep.width, t.mask.keep.height);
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
                        "them; the image's traits are the other objects' sums, and its untraced columns count them",
                 "objects_untraced");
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
