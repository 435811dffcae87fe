#include "report/textreports.h"

#include <cstdio>

#include "core/state.h"
#include "platform/os/system.h"

namespace {

void blockStarted(void* user) { writeObjectBlockStart(*static_cast<TextReports*>(user)->files); }

void objectLine(void* user, const ObjectMeasures& object) {
  writeObjectLine(*static_cast<TextReports*>(user)->files, object);
}

void imageReported(void* user, const ImageResults& results) {
  const TextReports& r = *static_cast<TextReports*>(user);
  const OutputFiles& files = *r.files;
  if (files.summaryFileOpen && files.summaryFile != nullptr) flushOrDie(files.summaryFile, "summary file");
  if (files.objectFileOpen && files.objectFile != nullptr) flushOrDie(files.objectFile, "per-object file");
  writeImageReports(files, results, r.show, r.showUser);
}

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

void csvObject(void* user, const ObjectMeasures& object) {
  CsvRows& rows = *static_cast<CsvRows*>(user);
  writeOutput(rows.output, csvRow(rows, object));
}

}  // namespace

ReportWriter textReportWriter(TextReports& reports) {
  ReportWriter w;
  w.user = &reports;
  w.imageStarted = blockStarted;
  if (reports.files->objectFileOpen) w.objectAccepted = objectLine;
  w.imageReported = imageReported;
  return w;
}

std::string csvRow(const CsvRows& rows, const ObjectMeasures& m) {
  std::string row = csvField(currentImageName()) + "," + csvField(rows.imagePath);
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
  if (rows.withThresholds) {
    row += rows.thresholdsChosen ? "," + std::to_string(app.settings.lowerThreshold) + "," +
                                       std::to_string(app.settings.upperThreshold)
                                 : std::string(",,");
  }
  return row + "\r\n";
}

ReportWriter csvRowWriter(CsvRows& rows) {
  ReportWriter w;
  w.user = &rows;
  w.objectAccepted = csvObject;
  return w;
}
