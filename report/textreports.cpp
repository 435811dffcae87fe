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
  std::string row = csvRow(rows, object);
  if (!rows.emptyTraits.empty()) row.insert(row.size() - 2, rows.emptyTraits);
  writeOutput(rows.output, row);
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

std::vector<std::string> classNames(const std::vector<std::string>& edges) {
  std::vector<std::string> names;
  if (edges.empty()) return {"all"};
  names.push_back("below_" + edges.front());
  for (std::size_t k = 1; k < edges.size(); ++k) names.push_back(edges[k - 1] + "_to_" + edges[k]);
  names.push_back("from_" + edges.back());
  return names;
}

std::string traitColumnsHeader(const std::vector<std::string>& names) {
  std::string header = ",skeleton_length,tips,branch_points,mean_diameter,largest_diameter";
  for (const char* measure : {"length_", "area_", "surface_", "volume_"})
    for (const std::string& name : names) header += "," + csvField(measure + name);
  return header +
         ",median_diameter,total_surface,total_volume,branching_frequency,crossings,untraced_objects,untraced_area,"
         "untraced_length";
}

std::string traitColumns(const Traits& t) {
  // what was not traced: empty where nothing could be (no traits for the image)
  const std::string untraced = t.refused && t.untracedObjects == 0
                                   ? ",,,"
                                   : "," + std::to_string(t.untracedObjects) + "," + fullPrecision(t.untracedArea) +
                                         "," + fullPrecision(t.untracedLength);
  if (t.refused) return std::string(std::size_t(5 + 4 * t.classes + 5), ',') + untraced;
  std::string row;
  row += "," + fullPrecision(t.skeletonLength) + "," + std::to_string(t.tips) + "," + std::to_string(t.branchPoints);
  row += "," + fullPrecision(t.meanDiameter) + "," + fullPrecision(t.largestDiameter);
  for (const auto* values : {&t.length, &t.area, &t.surface, &t.volume})
    for (int k = 0; k < t.classes; ++k) row += "," + fullPrecision((*values)[std::size_t(k)]);
  const TraitTotals totals = traitTotals(t);
  row += "," + fullPrecision(t.medianDiameter) + "," + fullPrecision(totals.surface) + "," + fullPrecision(totals.volume) + "," +
         fullPrecision(totals.branchingFrequency) + "," + std::to_string(t.crossings);
  return row + untraced;
}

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
