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
};

void errorLine(ImageTask& t, const std::string& text) {
  channelWrite(t.run->progress, t.channels[channelErr],
               batchMessage(lineSafeName(t.path) + ": " + text + "\n"), "standard error");
}

void errorLineOf(void* user, const std::string& text) { errorLine(*static_cast<ImageTask*>(user), text); }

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
  ManifestImage& record = t.run->extras.record;
  record.warnings.push_back(text);
  if (std::find(record.flags.begin(), record.flags.end(), flag) == record.flags.end()) record.flags.push_back(flag);
}

void imageWarning(ImageTask& t, const ImageWarning& warning) {
  if (!warning.text.empty()) imageWarning(t, warning.text, warning.flag);
}

// Why the image's file cannot be analysed before its header is read: its
// binary TIFF would overwrite a file, or it is missing, a directory or
// unreadable. '' when it can be opened.
std::string fileRefusal(const BatchRun& b, std::size_t index) {
  const std::string& path = b.options->images[index];
  if (!b.tiffs.refusals[index].empty()) return b.tiffs.refusals[index];
  if (!b.skeletons.refusals[index].empty()) return b.skeletons.refusals[index];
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
      // this image's own output: the image fails, the batch goes on
      errorLine(t, "cannot write the binary TIFF " + t.run->tiffs.names[t.index] + ": " +
                       std::strerror(lastTiffError()) + "; not analysed");
      return imageDropped;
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
}

// In the interactive program the user confirms a questionable header in
// the image information dialog. Here nobody does, so an image whose rows
// cannot be read as they stand is refused rather than measured as noise.
// false: refused (said, and recorded).
bool openImage(ImageTask& t) {
  ExtraOutputs& extras = t.run->extras;
  if (std::string refusal = fileRefusal(*t.run, t.index); !refusal.empty()) {
    errorLine(t, refusal);
    closeImageRecord(extras, manifestFailed, refusal);
    return false;
  }
  ImageOpenRules rules;
  rules.strict = true;
  ImageOpening opening = openImageForAnalysis(rules);
  if (opening.result == imageReady) return true;
  errorLine(t, openingRefusal(opening));
  closeImageRecord(extras, opening.result == imageNoMemory ? manifestFailed : manifestRefused,
                   openingRefusal(opening));
  closeImageForAnalysis();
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
    closeImageRecord(t.run->extras, manifestRefused, refusal);
    return false;
  }
  if (o.haveRegionFile && t.region == nullptr)
    imageWarning(t, "no row of the --roi-file names this image: measured whole", "no_region");
  t.masked = t.region != nullptr || !o.excluded.empty();
  if (!t.masked) return true;
  const ImageInfo& im = app.image;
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
  closeImageRecord(t.run->extras, manifestRefused, refusal);
  return false;
}

// The polarity, the resolution, the region and the thresholds of this
// image, with the warnings of a resolution no scanner writes and of a
// doubtful split. false: the region cannot be (said and recorded).
bool settleImage(ImageTask& t) {
  const BatchOptions& o = *t.run->options;
  applyInvertSetting();
  ImageWarning resolution;
  t.resolutionFrom = settleResolution(o, &resolution);
  imageWarning(t, resolution);
  if (!settleMask(t)) return false;
  thresholdsForDepth(app.image.bitsPerSample, &app.settings.upperThreshold, &app.settings.lowerThreshold);
  if (o.otsu && chooseOtsuThresholds(o, &t.otsu, t.masked ? &t.mask : nullptr)) {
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
  f.summaryFileOpen = b.summary;
  f.summaryFileName = b.options->summaryFile;
  f.objectFileName = b.options->objectFile;
  f.summaryFile = b.summary && !b.shared ? t.channels[channelSummary] : nullptr;
  f.objectFileOpen = b.objects;
  f.objectFile = b.objects ? t.channels[channelObjects] : nullptr;
  f.sharedOutputFile = b.shared;
  if (!b.tiffs.names[t.index].empty()) {
    f.tiffFileName = b.tiffs.names[t.index];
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
  if (b.csv) {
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
  if (t.traitsOn) addReportWriter(t.sink, traitsWriter(t.traits));
}

// --traits: the classes and the largest diameter in the image's length
// unit. false (said): the image cannot have them.
bool settleTraits(ImageTask& t) {
  const BatchOptions& o = *t.run->options;
  const bool calibrated = app.image.resolutionUnit == "cm";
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
  s.pixelSize = 2 * app.halfPixelWidth;
  s.prune = o.prune;
  if (!beginTraitsReport(t.traits, s, app.image.width)) {
    imageWarning(t, "no traits: the largest diameter resolved takes more memory than there is", "no_traits");
    return false;
  }
  const std::string& skeleton = t.run->skeletons.names[t.index];
  if (!skeleton.empty()) beginSkeletonFile(t.traits, skeleton);  // a failure is told after the pass
  return true;
}

// The pass, with the warnings of thresholds that cannot select a pixel and
// of an object over half the image.
AnalysisOutcome analyse(ImageTask& t, ImageResults* results) {
  const bool grey = app.image.bitsPerSample > 1;
  const Settings& s = app.settings;
  if (t.otsu.chosen && t.otsu.polarity.empty())
    imageWarning(t, "the image has one grey level: Otsu's method has nothing to split and no pixel is selected",
                 "nothing_selected");
  else if (grey && s.lowerThreshold > s.upperThreshold)
    imageWarning(t, "the lower threshold " + std::to_string(s.lowerThreshold) + " is above the upper " +
                        std::to_string(s.upperThreshold) + ": no pixel can be selected",
                 "nothing_selected");
  AnalysisHooks hooks;
  hooks.sink = &t.sink;
  hooks.mask = t.masked ? &t.mask : nullptr;
  AnalysisOutcome outcome = analyzeImage(&hooks, results);
  if (outcome != analysisDone && outcome != analysisShortFile) return outcome;
  const int64_t selected = results->objectPixelTotal + results->ignoredPixels;
  if (grey && s.lowerThreshold <= s.upperThreshold && selected == 0)
    imageWarning(t, "the thresholds " + thresholdText() + " select no pixel of this image (its " +
                        std::to_string(app.image.bitsPerSample) + "-bit scale is 0 to " +
                        std::to_string(thresholdMaximum(app.image.bitsPerSample)) + ")",
                 "nothing_selected");
  const uint64_t pixels = t.masked ? keptPixels(t.mask, app.image.width, lastAnalysisLines())
                                   : uint64_t(app.image.width) * lastAnalysisLines();
  imageWarning(t, largeObjectWarning(selected, pixels, t.region == nullptr ? "image" : "region"));
  return outcome;
}

// Everything of one image is released, whatever happened.
void endImage() {
  closeImageForAnalysis();
  app.noticeHook = nullptr;
  app.noticeHookUser = nullptr;
  setLibtiffMessageHook(nullptr);
}

}  // namespace

int analyseImage(std::size_t index, std::FILE* const channels[workerChannels], BatchRun& b) {
  ImageTask t;
  t.run = &b;
  t.index = index;
  t.channels = channels;
  t.path = b.options->images[index];
  takeImage(t);
  startImageRecord(b.extras, index);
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
  beginImageExtras(b.extras, index, t.sink, errorLineOf, &t);
  b.extras.record.resolutionFrom = t.resolutionFrom;
  b.extras.record.polarity = t.otsu.polarity;
  b.extras.record.polarityFrom = t.otsu.polarity.empty() ? "" : t.otsu.from;
  if (t.region != nullptr) {
    b.extras.record.regionName = t.region->name;
    const PixelRect& keep = t.mask.keep;
    const uint32_t region[4] = {keep.left, keep.top, keep.width, keep.height};
    std::copy(region, region + 4, b.extras.record.region);
  }
  b.extras.record.excluded = uint32_t(t.mask.excluded.size());
  if (t.region != nullptr && b.extras.drawing)
    overlayFrame(b.extras.picture, t.mask.keep.left, t.mask.keep.top, t.mask.keep.width, t.mask.keep.height);
  if (t.traitsOn && b.extras.drawing) {
    // the skeleton measured on the picture
    beginOverlayMarks(b.extras.picture);
    t.traits.picture = &b.extras.picture;
  }
  if (b.options->traits) b.extras.depth.classNames = classNames(b.options->classEdgeTexts);
  if (t.traitsOn && b.extras.profiling) traitsByBand(t.traits, b.extras.depth);
  ImageResults results;
  const AnalysisOutcome outcome = analyse(t, &results);
  const uint32_t refused = t.traitsOn ? imageTraits(*t.traits.traits).refusedObjects : 0;
  if (refused > 0)
    imageWarning(t, std::to_string(refused) +
                        (refused == 1 ? " object is" : " objects are") +
                        " thicker than the largest diameter resolved (--max-diameter): no traits for it or them, "
                        "nor for the image",
                 "objects_refused");
  if (t.traitsOn && (outcome == analysisDone || outcome == analysisShortFile)) {
    b.extras.record.haveTraits = true;
    b.extras.record.traits = imageTraits(*t.traits.traits);
    if (b.extras.profiling && !b.extras.record.traits.refused)
      b.extras.depth.classLength = bandClassLengths(*t.traits.traits);
  }
  bool skeletonMade = true;
  if (t.traitsOn && t.traits.skeletonError != 0) {
    errorLine(t, "cannot write the skeleton TIFF " + b.skeletons.names[index] + ": " +
                     std::strerror(t.traits.skeletonError));
    skeletonMade = false;
  }
  const bool extrasMade = endImageExtras(b.extras, index, outcome, results, errorLineOf, &t) && skeletonMade;
  if (b.csv) flushOrDie(channels[channelCsv], "CSV file");
  flushOrDie(channels[channelOut], "standard output");
  endImage();
  const int status = outcomeStatus(t, outcome);
  return status == imageAnalysed && !extrasMade ? imageFailed : status;
}
