/*
 * Produces what a run can write beside its measurements: overlay pictures, profile rows, a
 * per-image table and a manifest. openExtraOutputs prepares them once; then an image goes through
 * startImageRecord, beginImageExtras when its header is known, endImageExtras after its pass, and
 * deliverExtras, which writes the texts made on the way; closeExtraOutputs ends the files. The
 * state shared between these steps lives in ExtraOutputs, above all the record that the steps fill
 * in and closeImageRecord turns into text. A failed write does not end the run here: it is
 * remembered in x.failed and comes back as the result of closeExtraOutputs.
 */
#include "cli/extras.h"
#include "cli/outputs.h"
#include "cli/targets.h"

#include <cerrno>
#include <cstring>
#include <set>

#include "core/messages.h"
#include "core/names.h"
#include "core/state.h"
#include "core/version.h"
#include "image/linereader.h"
#include "platform/os/interrupts.h"
#include "platform/os/system.h"
#include "report/columns.h"
#include "report/textreports.h"

namespace {

// The image's record is made for the manifest and for the per-image table.
bool recordWanted(const ExtraOutputs& x) { return x.manifest.file != nullptr || x.imagesCsv.file != nullptr; }

// Writes text to an output that stops alone when it fails.
void extraWrite(ExtraOutputs& x, OutputFile& f, const std::string& text) {
  // The flag is only ever set here, not cleared by a later write that succeeds, so one failure
  // decides what closeExtraOutputs returns.
  if (!writeOutput(f, text)) x.failed = true;
}

}  // namespace

// Describes the run from its options, the configured settings passed in and app.settingsPath,
// which must therefore be set before the call. The settings are the run's own, not those in force
// for one image, which beginImageExtras records.
ManifestRun runRecord(const BatchOptions& o, const Settings& configured) {
  ManifestRun run;
  run.version = FILUM_VERSION;
  run.arguments = o.commandLine;
  // the settings that came from the program's own settings file belong to
  // the run as much as the options do: the recorded command names that
  // file (or none), and its digest tells whether it still holds them
  if (o.settingsFile.empty())
    run.arguments.insert(run.arguments.begin() + 1,
                         {"--settings", app.settingsPath.empty() ? "/dev/null" : app.settingsPath});
  run.settings = configured;
  run.settingsFile = app.settingsPath;
  if (!app.settingsPath.empty() && !isNullDevice(app.settingsPath)) run.settingsDigest = digestOfFile(app.settingsPath);
  run.bandHeight = o.bandHeight;
  // An overlay size of 0 means none was given; the record holds the size actually used, the same
  // choice beginImageExtras makes.
  run.overlaySize = o.overlaySize != 0 ? o.overlaySize : defaultOverlaySize;
  run.thresholds = o.otsuByDefault ? "otsu, as none were given" : o.otsu ? "otsu" : "given";
  run.channel = channelName(o.channel);
  if (o.traits) run.traitClasses = classNames(o.classEdgeTexts);
  if (o.haveRegionFile) {
    // the recorded command reads the regions from that file: its digest
    // tells whether it still holds them
    run.regionFile = o.regionFile;
    run.regionFileDigest = digestOfFile(o.regionFile);
  }
  return run;
}

bool openExtraOutputs(ExtraOutputs& x, const BatchOptions& o, const Settings& configured, std::string* error) {
  x.options = &o;
  x.run = runRecord(o, configured);
  const ManifestRun& run = x.run;
  x.runDigest = runDigest(run);
  // Planned before the files below are opened, so a run refused here has not created or touched
  // them.
  if (!planOverlayTargets(*x.options, &x.overlays, error)) return false;
  if (!o.profileFile.empty()) {
    bool isNew = false;
    x.profile.file = openOutput(o.profileFile, &isNew, error);
    if (x.profile.file == nullptr) return false;
    x.profile.what = "profile " + o.profileFile;
    x.profile.whole = std::ftell(x.profile.file);
    x.profile.onFailure = failureStopsOutput;
    // The header goes only into a file that openOutput reports as new; rows appended to an
    // existing one follow without a second header.
    if (isNew) extraWrite(x, x.profile, profileHeaderLine(x.run.traitClasses) + "\r\n");
    if (x.profile.file != stdout) unlockFile(x.profile.file);  // written and flushed, or stopped
    // Taken after the header's write: closeExtraOutputs counts a part's bytes from here.
    x.profile.bodyStart = uint64_t(x.profile.whole);
  }
  if (!o.imagesCsvFile.empty()) {
    bool isNew = false;
    x.imagesCsv.file = openOutput(o.imagesCsvFile, &isNew, error);
    if (x.imagesCsv.file == nullptr) return false;
    x.imagesCsv.what = "per-image table " + o.imagesCsvFile;
    // Standard output may be a pipe, where ftell fails with -1, so its count starts from 0
    // instead.
    x.imagesCsv.whole = x.imagesCsv.file == stdout ? 0 : std::ftell(x.imagesCsv.file);
    x.imagesCsv.onFailure = failureStopsOutput;
    if (isNew) extraWrite(x, x.imagesCsv, imagesCsvHeaderLine(x.run.traitClasses));
    if (x.imagesCsv.file != stdout) unlockFile(x.imagesCsv.file);
    x.imagesCsv.bodyStart = uint64_t(x.imagesCsv.whole);
  }
  if (!o.manifestFile.empty()) {
    if (isDirectory(o.manifestFile)) {
      *error = "output file " + o.manifestFile + " is a directory";
      return false;
    }
    // one run, one document: a manifest is never appended to or overwritten
    errno = 0;
    // The x mode makes the test for an existing file and the creation one step: a file already
    // there is left as it is and the open fails with EEXIST, which selects the first message
    // below.
    x.manifest.file = std::fopen(o.manifestFile.c_str(), "wbx");
    if (x.manifest.file == nullptr) {
      *error = errno == EEXIST ? "manifest " + o.manifestFile + " exists already; a manifest records one run"
                               : "cannot open output file " + o.manifestFile + ": " + std::strerror(errno);
      return false;
    }
    x.manifest.what = "manifest " + o.manifestFile;
    x.manifest.onFailure = failureStopsOutput;
    // a manifest cut back after its last image is closed as a document
    // that says it is incomplete
    x.manifest.tail = manifestIncompleteTail();
    x.manifest.removable = o.manifestFile;
    extraWrite(x, x.manifest, manifestHead(run));
  }
  return true;
}

// Has to come before the other steps of an image. It clears what the image before left behind,
// drawing and profiling included, so that an image failing before beginImageExtras cannot write
// its predecessor's picture or rows.
void startImageRecord(ExtraOutputs& x, std::size_t index) {
  x.record = ManifestImage();
  x.profileText.clear();
  x.manifestText.clear();
  x.drawing = x.profiling = false;
  const std::string& path = x.options->images[index];
  x.record.path = path;
  // A path that is missing or a directory still has its record, with the path but no size.
  if (!recordWanted(x) || !fileExists(path) || isDirectory(path)) return;
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    x.record.size = fileSize(f);
    x.record.sized = true;
    std::fclose(f);
  }
}

// Needs app.image and app.settings as they stand for this image, and has to run before the pass,
// since it adds the overlay's and the profile's writers to the sink that the pass feeds.
void beginImageExtras(ExtraOutputs& x, std::size_t index, ReportSink& sink,
                      void (*errorLine)(void* user, const std::string& text), void* user) {
  const ImageInfo& im = app.image;
  ManifestImage& m = x.record;
  m.headerRead = true;
  m.width = im.width;
  m.height = im.height;
  m.bitsPerSample = im.bitsPerSample;
  m.unit = im.resolutionUnit;
  m.xResolution = im.xResolution;
  m.yResolution = im.yResolution;
  m.applied = true;
  m.lowerThreshold = app.settings.lowerThreshold;
  m.upperThreshold = app.settings.upperThreshold;
  m.binaryOperation = app.settings.binaryOperation;
  m.coefficient = app.settings.testCoefficient;
  m.inverted = app.settings.invertImage;

  if (!x.overlays.refusals[index].empty()) errorLine(user, x.overlays.refusals[index]);
  if (!x.overlays.names[index].empty()) {
    const uint32_t size = x.options->overlaySize != 0 ? x.options->overlaySize : defaultOverlaySize;
    beginOverlay(x.picture, im.width, im.height, size, im.bitsPerSample, im.photometric);
    // Remembers whether the sink took the writer; endImageExtras writes a picture only if it did.
    x.drawing = addReportWriter(sink, overlayWriter(x.picture));
  }
  // If beginProfile refuses the image, profiling stays false: the pass goes on without profile
  // rows, and endImageExtras returns false for it.
  if (x.profile.file != nullptr && !x.profile.stopped) {
    std::string error;
    if (beginProfile(x.depth, im.height, im.yResolution, im.resolutionUnit, app.halfPixelWidth,
                     app.halfPixelHeight, x.options->bandHeight, &error))
      x.profiling = addReportWriter(sink, profileWriter(x.depth));
    else
      errorLine(user, error);
  }
  if (recordWanted(x)) {
    // Asked for before the pass and collected by endImageExtras, which also switches the request
    // off again.
    requestImageDigest(true);
    // "strips": filum's own reader
    m.reader = im.reader == readerLibtiff ? "libtiff"
               : im.reader == readerRaster ? (im.readerReason.rfind("PNG", 0) == 0 ? "libpng" : "libjpeg")
                                           : "strips";
  }
}

// Returns whether the extras asked for were made, not whether the analysis succeeded. The record
// is closed for every outcome, but totals, picture and profile rows are kept only for an image
// that was reported.
bool endImageExtras(ExtraOutputs& x, std::size_t index, AnalysisOutcome outcome, const ImageResults& results,
                    void (*errorLine)(void* user, const std::string& text), void* user) {
  ManifestImage& m = x.record;
  if (recordWanted(x)) {
    // the size is that of the bytes the digest covers, so that the two
    // describe the same bytes even when the file changed during the pass
    uint64_t bytes = 0;
    if (finishImageDigest(&m.sha256, &bytes)) {
      m.size = bytes;
      m.sized = true;
    } else {
      // Without a digest, the size measured by startImageRecord stays in the record.
      m.sha256.clear();
    }
    requestImageDigest(false);
  }
  // A file that ends early counts as reported: what was read of it still gives totals, a picture
  // and profile rows.
  const bool reported = outcome == analysisDone || outcome == analysisShortFile;
  m.rowsRead = lastAnalysisLines();
  if (reported) {
    m.haveTotals = true;
    m.totals = results;
  }
  bool pictureWritten = true;
  if (reported && x.drawing) {
    std::string error;
    pictureWritten = writeOverlayPng(x.picture, x.overlays.names[index], overlayLegend(results.name, x.picture), &error);
    if (!pictureWritten) errorLine(user, error);
  }
  if (reported && x.profiling)
    x.profileText =
        profileRows(x.depth, results.name, x.options->images[index], results.unit, results.totalArea, results.totalLength,
                    m.regionName);
  switch (outcome) {
    case analysisDone: closeImageRecord(x, manifestAnalysed, ""); break;
    case analysisShortFile:
      // A 1200-row image that stops after 900 rows is recorded as "the file ends after 900 of 1200
      // rows".
      closeImageRecord(x, manifestCut, "the file ends after " + std::to_string(m.rowsRead) + " of " +
                                           std::to_string(m.height) + " rows");
      break;
    case analysisNotOpened: closeImageRecord(x, manifestFailed, "cannot be opened for reading"); break;
    case analysisTiffFailed: closeImageRecord(x, manifestFailed, "cannot write the binary TIFF"); break;
    case analysisStackFull: closeImageRecord(x, manifestFailed, "too many objects side by side"); break;
    default: closeImageRecord(x, manifestFailed, "analysis abandoned"); break;
  }
  const bool pictureMade = pictureWritten && x.overlays.refusals[index].empty();
  // An open profile that has not stopped must have had its writer in the sink; a stopped one is
  // not held against the image.
  return pictureMade && (x.profile.file == nullptr || x.profile.stopped || x.profiling);
}

// Makes the text only when a manifest or per-image table is open. Otherwise manifestText stays
// empty, as startImageRecord left it, and deliverExtras skips both outputs.
void closeImageRecord(ExtraOutputs& x, ManifestOutcome outcome, const std::string& reason) {
  x.record.outcome = outcome;
  x.record.reason = reason;
  if (recordWanted(x)) x.manifestText = manifestImageLine(x.record);
}

void deliverExtras(ExtraOutputs& x, const std::string& profileText, const std::string& manifestText) {
  extraWrite(x, x.profile, profileText);
  // the image's row of the per-image table comes from its record
  if (!manifestText.empty() && x.imagesCsv.file != nullptr) extraWrite(x, x.imagesCsv, imagesCsvRow(manifestText, x.run));
  if (!manifestText.empty() && x.manifest.file != nullptr) {
    // The separator depends on how many images were delivered before, so the order of the calls is
    // the order of the images in the manifest.
    extraWrite(x, x.manifest, manifestSeparator(x.manifestImages) + manifestText);
    ++x.manifestImages;
  }
}

// Call it once, after the last image is delivered. The closing lines and tails have to be written
// before the files are closed, and the file pointers are null afterwards.
bool closeExtraOutputs(ExtraOutputs& x) {
  const BatchOptions& o = *x.options;
  RunPart part;
  part.index = o.partIndex;
  part.count = o.partCount;
  part.run = x.runDigest;
  part.images = o.images.size();
  for (OutputFile* f : {&x.profile, &x.imagesCsv})
    if (o.partIndex != 0 && f->file != nullptr && !f->stopped) {
      // Measured before the closing line is written, so that line is not counted: a body starting
      // at 120 in a file whole to 4120 gives 4000 bytes.
      part.bytes = uint64_t(f->whole) - f->bodyStart;
      part.digest = partDigest(part, writtenDigest(f == &x.profile ? o.profileFile : o.imagesCsvFile, f->bodyStart,
                                                   part.bytes));
      extraWrite(x, *f, partClosingLine(part));
    }
  if (o.partIndex != 0 && x.manifest.file != nullptr && !x.manifest.stopped) {
    // a manifest's part covers its bytes before the tail
    part.bytes = 0;
    // The loop above may have left a table's byte count in part, hence the reset to 0; the digest
    // itself runs from the manifest's first byte to its last whole one.
    part.digest = partDigest(part, writtenDigest(o.manifestFile, 0, uint64_t(x.manifest.whole)));
  }
  extraWrite(x, x.manifest, o.partIndex != 0 ? manifestPartTail(part) : manifestTail());
  for (OutputFile* f : {&x.profile, &x.manifest, &x.imagesCsv}) {
    if (f->file == nullptr) continue;
    if (f->file == stdout) {
      f->file = nullptr;  // flushed by the run's end, closed by the exit
      continue;
    }
    errno = 0;
    // fclose writes out what is still buffered, so a full disk may show only here. An output that
    // has already stopped gets no second message.
    if (std::fclose(f->file) != 0 && !f->stopped) {
      sayBatchMessage("cannot write %s: %s\n", f->what.c_str(), std::strerror(errno ? errno : EIO));
      x.failed = true;
    }
    f->file = nullptr;
  }
  return !x.failed;
}
