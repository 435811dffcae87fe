/*
 * Carries each image's results into the run's report, and passes everything through unchanged when
 * no report is open. The report is opened once; then, for each image, the writers join the pass,
 * the thumbnail and facts are completed after it, and the report's line travels behind the
 * manifest line as one text. deliverReportLine parts the two again and adds the image to the
 * report, which is closed last.
 */
#include "cli/reportoutput.h"

#include <chrono>

#include "core/state.h"
#include "report/overlay.h"

namespace {

// The thumbnails' long side: a few hundred pixels, a row of the table.
constexpr uint32_t thumbnailSide = 240;
constexpr uint32_t thumbnailGreySamples = 2;

double steadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool reporting(const RunOutputs& out) { return out.report.data != nullptr; }

}  // namespace

bool openReportOutput(RunOutputs& out, const BatchOptions& o, std::string* error) {
  // Set even without a report, since closeReportOutput subtracts it in either case.
  out.started = steadySeconds();
  if (o.reportDir.empty()) return true;
  ReportRunFacts facts;
  facts.run = out.run;
  if (o.traits) facts.classEdges = o.classEdgeTexts;
  facts.profile = !o.profileFile.empty();
  facts.images = o.images.size();
  facts.partIndex = o.partIndex;
  facts.partCount = o.partCount;
  return openBatchReport(out.report, o.reportDir, facts, error);
}

void beginReportImage(ImageRecords& x, ReportSink& sink) {
  if (!reporting(*x.outputs)) return;
  addReportWriter(sink, reportFactsWriter(x.facts));
  // When the overlay already draws the picture, the thumbnail is made from that one and no second
  // drawing is set up.
  if (!x.drawing) {
    const ImageInfo& im = app.image;
    beginOverlay(x.picture, im.width, im.height, thumbnailSide, im.bitsPerSample, im.photometric);
    x.drawing = addReportWriter(sink, overlayWriter(x.picture));
    // 2 x 2 pixels of grey for each of the thumbnail's: on an A4 page a
    // two-hundredth of what an overlay's grey reads
    sampleOverlayGrey(x.picture, thumbnailGreySamples);
  }
}

bool endReportImage(ImageRecords& x, std::size_t index, bool reported) {
  if (!reporting(*x.outputs) || !reported) return true;
  const std::string& overlay = (*x.outputs)[outputOverlay].targets.names[index];
  if (x.pictureWritten && !overlay.empty())
    x.facts.overlay = absoluteDirectory(directoryOf(overlay)) + baseName(overlay);
  if (x.profiling) {
    x.facts.bandHeight = x.depth.bandHeight;
    x.facts.bandLength = x.depth.length;
  }
  if (!x.drawing) return true;
  // The name must come from the image's path as given: --merge derives it again from the path in
  // the image's line and refuses a part where the two differ.
  const std::string name = reportThumbnailName(x.options->images[index]);
  std::string error;
  if (!writeOverlayThumbnail(x.picture, thumbnailSide, x.outputs->report.dir + name, &x.facts.thumbWidth,
                             &x.facts.thumbHeight, &error)) {
    x.messages.push_back(error);
    return false;
  }
  // Set only after the file is written, so a failed thumbnail is not named in the facts.
  x.facts.thumbnail = name;
  return true;
}

std::string reportCarriedLine(const ImageRecords& x, const std::string& manifestLine) {
  if (!reporting(*x.outputs)) return manifestLine;
  return manifestLine + "\n" + reportImageLine(manifestLine, x.facts);
}

std::string deliverReportLine(RunOutputs& out, const std::string& manifestText) {
  // The first line end is the border, so the manifest line itself must hold none. Without one, the
  // whole text is the manifest line and the report gets a line made with default facts; an empty
  // manifest line adds nothing to the report.
  const std::size_t end = manifestText.find('\n');
  const std::string manifestLine = manifestText.substr(0, end);
  if (reporting(out) && !manifestLine.empty())
    addReportImage(out.report,
                   end != std::string::npos ? manifestText.substr(end + 1)
                                            : reportImageLine(manifestLine, ReportImageFacts()),
                   steadySeconds() - out.started);
  return manifestLine;
}

bool closeReportOutput(RunOutputs& out) { return closeBatchReport(out.report, steadySeconds() - out.started); }
