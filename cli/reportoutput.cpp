#include "cli/reportoutput.h"

#include <chrono>

#include "core/state.h"
#include "report/overlay.h"

namespace {

// The thumbnails' long side: a few hundred pixels, a row of the table.
constexpr uint32_t thumbnailSide = 240;
constexpr uint32_t thumbnailGreySamples = 4;

double steadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool reporting(const ExtraOutputs& x) { return x.report.data != nullptr; }

}  // namespace

bool openReportOutput(ExtraOutputs& x, const BatchOptions& o, std::string* error) {
  x.started = steadySeconds();
  if (o.reportDir.empty()) return true;
  ReportRunFacts facts;
  facts.run = x.run;
  if (o.traits) facts.classEdges = o.classEdgeTexts;
  facts.profile = !o.profileFile.empty();
  facts.images = o.images.size();
  facts.partIndex = o.partIndex;
  facts.partCount = o.partCount;
  return openBatchReport(x.report, o.reportDir, facts, error);
}

void beginReportImage(ExtraOutputs& x, ReportSink& sink) {
  if (!reporting(x)) return;
  addReportWriter(sink, reportFactsWriter(x.facts));
  if (!x.drawing) {
    const ImageInfo& im = app.image;
    beginOverlay(x.picture, im.width, im.height, thumbnailSide, im.bitsPerSample, im.photometric);
    x.drawing = addReportWriter(sink, overlayWriter(x.picture));
    // 4 x 4 pixels of grey for each of the thumbnail's: on an A4 page a
    // fiftieth of what an overlay's grey reads
    sampleOverlayGrey(x.picture, thumbnailGreySamples);
  }
}

bool endReportImage(ExtraOutputs& x, std::size_t index, bool reported, bool overlayWritten,
                    void (*errorLine)(void* user, const std::string& text), void* user) {
  if (!reporting(x) || !reported) return true;
  if (overlayWritten && !x.overlays.names[index].empty())
    x.facts.overlay = absoluteDirectory(directoryOf(x.overlays.names[index])) + baseName(x.overlays.names[index]);
  if (x.profiling) {
    x.facts.bandHeight = x.depth.bandHeight;
    x.facts.bandLength = x.depth.length;
  }
  if (!x.drawing) return true;
  const std::string name = reportThumbnailName(x.options->images[index]);
  std::string error;
  if (!writeOverlayThumbnail(x.picture, thumbnailSide, x.report.dir + name, &x.facts.thumbWidth,
                             &x.facts.thumbHeight, &error)) {
    errorLine(user, error);
    return false;
  }
  x.facts.thumbnail = name;
  return true;
}

std::string reportCarriedLine(const ExtraOutputs& x, const std::string& manifestLine) {
  if (!reporting(x)) return manifestLine;
  return manifestLine + "\n" + reportImageLine(manifestLine, x.facts);
}

std::string deliverReportLine(ExtraOutputs& x, const std::string& manifestText) {
  const std::size_t end = manifestText.find('\n');
  const std::string manifestLine = manifestText.substr(0, end);
  if (reporting(x) && !manifestLine.empty())
    addReportImage(x.report,
                   end != std::string::npos ? manifestText.substr(end + 1)
                                            : reportImageLine(manifestLine, ReportImageFacts()),
                   steadySeconds() - x.started);
  return manifestLine;
}

bool closeReportOutput(ExtraOutputs& x) { return closeBatchReport(x.report, steadySeconds() - x.started); }
