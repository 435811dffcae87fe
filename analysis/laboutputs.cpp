/*
 * Prepares the per-image outputs before an analysis and completes them after it. beginLabImage
 * opens the CSV files and settles whether traits can be measured, and traitsOn then steers how
 * rows, picture and skeleton are wired to the sink. During the run the writers fill the LabImage;
 * endLabImage turns its record, totals and picture into the last outputs. The LabImage holds
 * pointers to the settings and the pass, and its own members are handed out by address, so all
 * three must stay in place until endLabImage returns.
 */
#include "analysis/laboutputs.h"

#include <cerrno>
#include <cstdio>

#include "core/paths.h"
#include "core/settings.h"
#include "core/version.h"
#include "image/imagepass.h"
#include "platform/os/system.h"
#include "report/columns.h"
#include "report/reports.h"

// Traits and prune are stored before anything is parsed, so they are set even when this returns
// false. A largest diameter that does not read is found after the class edges were stored, and
// those are kept.
bool labTraitSettings(LabSettings* s, std::string* error) {
  const MoreSettings& m = moreSettings;
  s->traits = m.traits;
  // 1000 is kept, 1001 becomes 0, and startTraits takes 0 as pruning by radius.
  s->prune = m.prune <= 1000 ? m.prune : 0;
  std::string why;
  // Parsed into locals so that a list that fails to read leaves the edges already in s untouched.
  std::vector<double> edges;
  std::vector<std::string> texts;
  bool inMm = true;
  if (!parseDiameterEdges(m.diameterClasses, &edges, &inMm, &texts, &why)) {
    *error = "diameter classes " + m.diameterClasses + ": " + why;
    return false;
  }
  s->classEdges = edges;
  s->classEdgesInMm = inMm;
  s->classEdgeTexts = texts;
  s->largestDiameter = 0;
  if (!m.maxDiameter.empty() && !parseTraitLength(m.maxDiameter, &s->largestDiameter, &s->largestDiameterInMm)) {
    s->largestDiameter = 0;
    *error = "largest diameter " + m.maxDiameter + ": a diameter above 0, or one with mm";
    return false;
  }
  return true;
}

namespace {

// A CSV file for this image: appended to, its header line first when it is
// new or empty. A file that cannot be opened or written stops the program
// (the text files' rule).
void openCsv(OutputFile& out, const std::string& path, const std::string& what, const std::string& header) {
  // With no path the file stays null, which beginLabImage and closeCsv test for.
  if (path.empty()) return;
  // Cleared first so that an older error is not reported as this one's; EIO stands in when fopen
  // sets none.
  errno = 0;
  out.file = std::fopen(path.c_str(), "ab");
  if (out.file == nullptr) runtimeError(errno != 0 ? errno : EIO, what + " " + path);
  out.what = what + " " + path;
  out.onFailure = failureStopsRun;
  if (fileSize(out.file) == 0) writeOutput(out, header);
}

void closeCsv(OutputFile& out) {
  if (out.file == nullptr) return;
  flushOrDie(out.file, out.what);
  errno = 0;
  const int status = std::fclose(out.file);
  // After fclose the stream may not be used again, even when closing failed, so the pointer is
  // dropped before the status is looked at.
  out.file = nullptr;
  if (status != 0) runtimeError(errno != 0 ? errno : EIO, out.what);
}

// The traits' classes and largest diameter in the image's length unit, as
// filum-batch's --traits takes them. false (a warning kept): the image
// cannot have them.
bool startTraits(LabImage& lab) {
  const LabSettings& o = *lab.settings;
  const ImagePass& pass = *lab.pass;
  const bool calibrated = pass.image.resolutionUnit == "cm";
  const double perMm = calibrated ? 0.1 : 0;  // cm a millimetre
  // Without a resolution perMm is 0, so lengths in mm must be turned away here; otherwise every
  // edge would become 0.
  if (!calibrated && (o.classEdgesInMm || (o.largestDiameter > 0 && o.largestDiameterInMm))) {
    lab.warnings.push_back("no traits: an image without resolution needs diameter classes and a largest "
                           "diameter in pixels");
    return false;
  }
  TraitSettings s;
  // An edge of 0.5 mm becomes 0.05 cm; edges not in mm are already in the image's unit.
  for (double edge : o.classEdges) s.edges.push_back(o.classEdgesInMm ? edge * perMm : edge);
  // An unset diameter gives 0.5 cm, or 128 pixels without resolution; 2 mm gives 0.2 cm; a plain
  // number is taken as it is.
  s.largestDiameter = o.largestDiameter == 0 ? (calibrated ? 5 * perMm : 128)
                      : o.largestDiameterInMm ? o.largestDiameter * perMm
                                              : o.largestDiameter;
  s.pixelSize = 2 * pass.halfPixelWidth;
  s.prune = o.prune;
  s.pruneByRadius = o.prune == 0;  // filum-batch's default without --prune
  if (!beginTraitsReport(lab.traits, s, pass.image.width)) {
    lab.warnings.push_back("no traits: the largest diameter resolved takes more memory than there is");
    return false;
  }
  return true;
}

// The CSV rows: with the traits they wait for them; an image that cannot
// have them gets their columns empty.
void connectCsv(LabImage& lab, ReportSink& sink) {
  const LabSettings& o = *lab.settings;
  // The row writer is not added to the sink here: the traits report calls csvRowWithTraits with
  // lab.rows once an object's traits are done.
  if (lab.traitsOn) {
    lab.traits.objectDone = csvRowWithTraits;
    lab.traits.doneUser = &lab.rows;
    return;
  }
  // n edges bound n + 1 classes, so 3 edges need the empty cells of 4 classes to match the header.
  if (o.traits) lab.rows.emptyTraits = emptyTraitCells(int(o.classEdges.size()) + 1);
  addReportWriter(sink, csvRowWriter(lab.rows));
}

// The picture: the overlay PNG's, or one for the skeleton on the screen.
void startPicture(LabImage& lab, ReportSink& sink) {
  const LabSettings& o = *lab.settings;
  const ImageInfo& im = lab.pass->image;
  if (!o.overlayDir.empty()) {
    // Folder "out" and stem "a" give "out/a-overlay.png"; a folder already ending in a slash gets
    // no second one.
    lab.overlayName = o.overlayDir + (o.overlayDir.back() == '/' ? "" : "/") + imageStem(lab.pass->fileName) +
                      "-overlay.png";
    beginOverlay(lab.picture, im.width, im.height, o.overlaySize, im.bitsPerSample, im.photometric);
    lab.drawing = addReportWriter(sink, overlayWriter(lab.picture));
  } else if (o.keepSkeleton && lab.traitsOn) {
    const uint32_t longest = im.width > im.height ? im.width : im.height;
    beginOverlay(lab.picture, im.width, im.height, longest < maxOverlaySize ? longest : maxOverlaySize,
                 im.bitsPerSample, im.photometric);
  }
  // Both branches above have begun the picture by now, and the marks need one to go into.
  if (lab.traitsOn && (lab.drawing || o.keepSkeleton)) {
    beginOverlayMarks(lab.picture);
    lab.traits.picture = &lab.picture;
    lab.marking = true;
  }
}

void startRecord(LabImage& lab) {
  const LabSettings& o = *lab.settings;
  ManifestRun& run = lab.run;
  run.version = FILUM_VERSION;
  const Settings& inForce = lab.pass->settings;
  run.settings = inForce;
  // otsuByDefault is tested first because otsuPerImage may be set along with it and would hide it.
  run.thresholds = o.otsuByDefault ? "otsu, as none were given" : o.otsuPerImage ? "otsu" : "given";
  if (o.traits) run.traitClasses = classNames(o.classEdgeTexts);
  const ImageInfo& im = lab.pass->image;
  ManifestImage& m = lab.record;
  m.path = lab.pass->fileName;
  recordImageHeader(m, im, inForce);
  m.reader = recordReaderName(im);
  // the interactive program measures at the file's resolution when it has one
  m.resolutionFrom = im.resolutionUnit == "cm" ? "file" : "none";
}

}  // namespace

// The order matters: traitsOn must be known before the rows and the picture are connected, as both
// choose their wiring by it.
void beginLabImage(LabImage& lab, const LabSettings& o, ImagePass& pass, ReportSink& sink, bool otsuChosen) {
  lab.settings = &o;
  lab.pass = &pass;
  const std::vector<std::string> names = o.traits ? classNames(o.classEdgeTexts) : std::vector<std::string>();
  // The header follows o.traits, not traitsOn: an image refused its traits still writes to a file
  // with those columns, and connectCsv fills them with empty cells.
  openCsv(lab.rows.output, o.csvPath, "CSV file",
          csvHeaderLine(o.otsuPerImage, o.traits ? traitColumnsHeader(names) : ""));
  openCsv(lab.imagesCsv, o.imagesCsvPath, "per-image table", imagesCsvHeaderLine(names));
  lab.traitsOn = o.traits && startTraits(lab);
  if (lab.rows.output.file != nullptr) {
    lab.rows.imagePath = pass.fileName;
    lab.rows.withThresholds = o.otsuPerImage;
    lab.rows.thresholdsChosen = otsuChosen;
    connectCsv(lab, sink);
  }
  if (lab.traitsOn) addReportWriter(sink, traitsWriter(lab.traits));
  startPicture(lab, sink);
  startRecord(lab);
}

// A short file counts as reported, so it gets totals, a per-image row and a picture like a
// complete one. Any other outcome only closes the files and returns true, as no picture was due.
bool endLabImage(LabImage& lab, AnalysisOutcome outcome, const ImageResults& results, std::string* error) {
  ManifestImage& m = lab.record;
  const bool reported = outcome == analysisDone || outcome == analysisShortFile;
  m.rowsRead = lastAnalysisLines(*lab.pass);
  if (reported) {
    m.haveTotals = true;
    m.totals = results;
  }
  if (lab.traitsOn && reported) {
    m.haveTraits = true;
    m.traits = imageTraits(*lab.traits.traits);
  }
  m.outcome = outcome == analysisDone ? manifestAnalysed : outcome == analysisShortFile ? manifestCut : manifestFailed;
  if (outcome == analysisShortFile)
    m.reason = "the file ends after " + std::to_string(m.rowsRead) + " of " + std::to_string(m.height) + " rows";
  else if (!reported)
    m.reason = "analysis abandoned";
  closeCsv(lab.rows.output);
  // The row is made from the manifest's JSON line, so a field changed in manifestImageLine reaches
  // this table too.
  if (reported) writeOutput(lab.imagesCsv, imagesCsvRow(manifestImageLine(m), lab.run));
  closeCsv(lab.imagesCsv);
  if (!reported || !lab.drawing) return true;
  // The folder is made only now, so an abandoned image does not create it, and the CSV files are
  // already closed if this fails.
  if (!isDirectory(lab.settings->overlayDir) && !makeDirectories(lab.settings->overlayDir)) {
    *error = "cannot create the overlay folder " + lab.settings->overlayDir;
    return false;
  }
  return writeOverlayPng(lab.picture, lab.overlayName, overlayLegend(results.name, lab.picture), error);
}

std::vector<SkeletonMark> skeletonMarks(const LabImage& lab) {
  std::vector<SkeletonMark> marks;
  const OverlayPicture& p = lab.picture;
  if (!lab.marking || p.marks.empty() || p.width == 0 || p.height == 0) return marks;
  for (uint32_t y = 0; y < p.height; ++y)
    for (uint32_t x = 0; x < p.width; ++x) {
      const uint8_t mark = p.marks[std::size_t(y) * p.width + x];
      if (mark == markNone) continue;
      // The product is taken in 64 bits as it can exceed 32. With an image 10000 wide and a
      // picture 2000 wide, x = 3 gives 30000 / 2000 = 15, hence column 16.
      marks.push_back({uint32_t(uint64_t(x) * p.imageWidth / p.width) + 1,
                       uint32_t(uint64_t(y) * p.imageHeight / p.height) + 1, mark});
    }
  return marks;
}
