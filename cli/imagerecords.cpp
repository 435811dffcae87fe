/*
 * Builds the run's manifest record and, image by image, the manifest record, overlay picture and
 * depth profile rows. For an analysed image the calls go startImageRecord, beginImageRecords, the
 * analysis pass, endImageRecords, all sharing one ImageRecords whose per-image state the first
 * call resets. The begin step hangs writers on the sink, so the picture and the profile are fed by
 * the same pass. Each ending goes through closeImageRecord, which turns the record into text;
 * failImageRecord can close it once more as failed.
 */
#include "cli/imagerecords.h"
#include "cli/reportoutput.h"

#include "core/names.h"
#include "core/version.h"
#include "core/state.h"
#include "image/imagepass.h"
#include "image/linereader.h"
#include "platform/os/system.h"
#include "report/textreports.h"

namespace {

// The image's record is made for the manifest and for the per-image table.
bool recordWanted(const ImageRecords& x) {
  return fileOf(*x.outputs, outputManifest) != nullptr || fileOf(*x.outputs, outputImagesCsv) != nullptr ||
         x.outputs->report.data != nullptr;
}

const ImageTargets& pictures(const ImageRecords& x) { return (*x.outputs)[outputOverlay].targets; }

const OutputFile& profileFile(const ImageRecords& x) { return (*x.outputs)[outputProfile].file; }

}  // namespace

ManifestRun runRecord(const BatchOptions& o, const Settings& configured) {
  ManifestRun run;
  run.version = FILUM_VERSION;
  // Without a named settings file, the pair is put in after the first argument: "a b" becomes "a
  // --settings path b". The command line must therefore hold at least one entry, or begin() + 1 is
  // out of range.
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
  // Zero means the default size; beginImageRecords makes the same substitution, and the two must
  // agree for the record to tell the size drawn.
  run.overlaySize = o.overlaySize != 0 ? o.overlaySize : defaultOverlaySize;
  // The order matters: otsuByDefault is tested first, so an Otsu choice nobody asked for is told
  // apart from a requested one.
  run.thresholds = o.otsuByDefault ? "otsu, as none were given" : o.otsu ? "otsu" : "given";
  run.channel = channelName(o.channel);
  if (o.traits) run.traitClasses = classNames(o.classEdgeTexts);
  // Pruning by radius wins over a pixel count. Otherwise prune = 0 gives "none" and prune = 5
  // gives "terminal branches up to 5 pixels".
  if (o.traits)
    run.pruning = o.pruneByRadius ? "terminal branches up to sqrt(2) radii at their branch point and 2 pixels"
                  : o.prune == 0  ? "none"
                                  : "terminal branches up to " + std::to_string(o.prune) + " pixels";
  if (o.haveRegionFile) {
    // the recorded command reads the regions from that file: its digest
    // tells whether it still holds them
    run.regionFile = o.regionFile;
    run.regionFileDigest = digestOfFile(o.regionFile);
  }
  return run;
}

void startImageRecord(ImageRecords& x, std::size_t index) {
  x.record = ManifestImage();
  x.profileText.clear();
  x.manifestText.clear();
  x.messages.clear();
  x.drawing = x.profiling = x.pictureWritten = false;
  x.facts = ReportImageFacts();
  const std::string& path = x.options->images[index];
  x.record.path = path;
  // The path is already recorded here, so an image that is missing or a directory still gets a
  // named record, only without a size.
  if (!recordWanted(x) || !fileExists(path) || isDirectory(path)) return;
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    x.record.size = fileSize(f);
    x.record.sized = true;
    std::fclose(f);
  }
}

void beginImageRecords(ImageRecords& x, std::size_t index, ReportSink& sink) {
  const ImageInfo& im = currentImage().image;
  ManifestImage& m = x.record;
  recordImageHeader(m, im, currentImage().settings);

  // An empty name means this image gets no picture; drawing then stays false and endImageRecords
  // skips the writing.
  if (!pictures(x).names[index].empty()) {
    const uint32_t size = x.options->overlaySize != 0 ? x.options->overlaySize : defaultOverlaySize;
    beginOverlay(x.picture, im.width, im.height, size, im.bitsPerSample, im.photometric);
    x.drawing = addReportWriter(sink, overlayWriter(x.picture));
  }
  beginReportImage(x, sink);
  if (profileFile(x).file != nullptr && !profileFile(x).stopped) {
    std::string error;
    if (beginProfile(x.depth, im.height, im.yResolution, im.resolutionUnit, currentImage().halfPixelWidth,
                     currentImage().halfPixelHeight, x.options->bandHeight, &error))
      x.profiling = addReportWriter(sink, profileWriter(x.depth));
    else
      x.messages.push_back(error);
  }
  if (recordWanted(x)) {
    // the report has no use for the digest
    requestImageDigest(currentImage(),
                       fileOf(*x.outputs, outputManifest) != nullptr || fileOf(*x.outputs, outputImagesCsv) != nullptr);
    m.reader = recordReaderName(im);
  }
}

bool endImageRecords(ImageRecords& x, std::size_t index, AnalysisOutcome outcome, const ImageResults& results,
                     std::string* fileFailure) {
  ManifestImage& m = x.record;
  if (recordWanted(x)) {
    // the size is that of the bytes the digest covers, so that the two
    // describe the same bytes even when the file changed during the pass
    uint64_t bytes = 0;
    // On success this size replaces the one startImageRecord took; on failure the earlier size
    // stays and only the digest is emptied.
    if (finishImageDigest(currentImage(), &m.sha256, &bytes)) {
      m.size = bytes;
      m.sized = true;
    } else {
      m.sha256.clear();
    }
    requestImageDigest(currentImage(), false);
  }
  // A file cut short still has results for the rows it did deliver, so it keeps totals, picture
  // and profile rows like a complete one.
  const bool reported = outcome == analysisDone || outcome == analysisShortFile;
  m.rowsRead = lastAnalysisLines(currentImage());
  if (reported) {
    m.haveTotals = true;
    m.totals = results;
  }
  // A failed picture only sets *fileFailure; the switch below still closes the record by outcome.
  // It takes failImageRecord to turn that line into a failure.
  if (reported && x.drawing && fileFailure->empty() && !pictures(x).names[index].empty()) {
    std::string error;
    x.pictureWritten = writeOverlayPng(x.picture, pictures(x).names[index], overlayLegend(results.name, x.picture), &error);
    if (!x.pictureWritten) *fileFailure = error + "; not analysed";
  }
  if (reported && x.profiling)
    x.profileText =
        profileRows(x.depth, results.name, x.options->images[index], results.unit, results.totalArea, results.totalLength,
                    m.regionName);
  // the report's line, made with the record, names the thumbnail
  const bool thumbnailMade = endReportImage(x, index, reported);
  switch (outcome) {
    case analysisDone: closeImageRecord(x, manifestAnalysed, ""); break;
    case analysisShortFile:
      // With 700 rows read of 1000, the reason is "the file ends after 700 of 1000 rows".
      closeImageRecord(x, manifestCut, "the file ends after " + std::to_string(m.rowsRead) + " of " +
                                           std::to_string(m.height) + " rows");
      break;
    case analysisNotOpened: closeImageRecord(x, manifestFailed, "cannot be opened for reading"); break;
    case analysisTiffFailed: closeImageRecord(x, manifestFailed, "cannot write the binary TIFF"); break;
    case analysisStackFull: closeImageRecord(x, manifestFailed, "too many objects side by side"); break;
    default: closeImageRecord(x, manifestFailed, "analysis abandoned"); break;
  }
  // A profile that is not wanted or has stopped does not count against the image; one still being
  // written does when profiling never began.
  return thumbnailMade && (profileFile(x).file == nullptr || profileFile(x).stopped || x.profiling);
}

void failImageRecord(ImageRecords& x, const std::string& reason) {
  x.profileText.clear();
  // The flags must be cleared before closing, because closeImageRecord makes the line from the
  // record at once.
  x.record.haveTotals = x.record.haveTraits = false;
  closeImageRecord(x, manifestFailed, reason);
}

void closeImageRecord(ImageRecords& x, ManifestOutcome outcome, const std::string& reason) {
  x.record.outcome = outcome;
  x.record.reason = reason;
  // The text is assigned, not appended, so closing a second time replaces the earlier line. When
  // no record is wanted it stays empty.
  if (recordWanted(x)) x.manifestText = reportCarriedLine(x, manifestImageLine(x.record));
}
