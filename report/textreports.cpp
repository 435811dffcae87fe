/*
 * Turns the sink's events into text output, through two independent writers: one for the
 * per-object block and image summary, one for CSV rows. Both keep only a pointer to the caller's
 * record, which must therefore outlive the pass. CSV rows are built in one place from the object
 * and the global current image, then gain their trait columns just before the line end.
 */
#include "report/textreports.h"

#include <cstdio>

#include "core/state.h"
#include "platform/os/system.h"
#include "image/imagepass.h"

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

void csvObject(void* user, const ObjectMeasures& object) {
  CsvRows& rows = *static_cast<CsvRows*>(user);
  std::string row = csvRow(rows, object);
  // The row ends in CR LF, so size() - 2 is the end of its last cell: a 40-character row gets the
  // empty columns at index 38.
  if (!rows.emptyTraits.empty()) row.insert(row.size() - 2, rows.emptyTraits);
  writeOutput(rows.output, row);
}

}  // namespace

ReportWriter textReportWriter(TextReports& reports) {
  ReportWriter w;
  w.user = &reports;
  w.imageStarted = blockStarted;
  // Tested once, when the writer is built, so the file must be open by then; otherwise this writer
  // asks for no object details.
  if (reports.files->objectFileOpen) w.objectAccepted = objectLine;
  w.imageReported = imageReported;
  return w;
}

std::string csvRow(const CsvRows& rows, const ObjectMeasures& m) {
  const std::string name = currentImageName();
  ObjectRow row;
  row.object = &m;
  row.imageName = name;
  row.imagePath = rows.imagePath;
  row.unit = currentImage().image.resolutionUnit;
  const Settings& inForce = currentImage().settings;
  row.lowerThreshold = inForce.lowerThreshold;
  row.upperThreshold = inForce.upperThreshold;
  row.positionColumns = app.settings.positionColumns;
  row.slopeColumns = app.settings.slopeColumns;
  row.withThresholds = rows.withThresholds;
  row.thresholdsChosen = rows.thresholdsChosen;
  row.polarity = rows.polarity;
  row.region = rows.region;
  return objectCells(row) + "\r\n";
}

// Writes a whole row itself, so an object also sent through csvObject would appear twice.
void csvRowWithTraits(void* user, const ObjectMeasures& object, const Traits& traits) {
  CsvRows& rows = *static_cast<CsvRows*>(user);
  std::string row = csvRow(rows, object);
  row.resize(row.size() - 2);  // before its CR LF
  writeOutput(rows.output, row + traitColumns(traits) + "\r\n");
}

ReportWriter csvRowWriter(CsvRows& rows) {
  ReportWriter w;
  w.user = &rows;
  w.objectAccepted = csvObject;
  return w;
}
