// The text reports of an analysis as writers of the report sink: the
// summary and per-object files of an OutputFiles record with the screen
// summary, and the per-object CSV rows of filum-batch.
#pragma once

#include <cstdio>
#include <string>

#include "files/outputfiles.h"
#include "report/outputfile.h"
#include "report/reports.h"
#include "report/sink.h"
#include "traits/roottraits.h"

// The per-object block (its first line when the image starts, a line for
// every accepted object) and, when the image is reported, the screen
// summary, the summary line and the end of the block (writeImageReports).
struct TextReports {
  const OutputFiles* files = nullptr;
  SummaryLinesHook show = nullptr;  // where the screen summary goes; nullptr: standard output
  void* showUser = nullptr;
};

// The writer of reports; it takes the objects' measures only when the
// per-object file is open.
ReportWriter textReportWriter(TextReports& reports);

// The rows of the per-object CSV file, one an accepted object: the image's
// name and path, the measures at full precision, the pixel count and the
// unit, and with withThresholds the image's thresholds (empty when it has
// none). A failed write ends the run (failureStopsRun).
struct CsvRows {
  OutputFile output;      // the CSV file, "CSV file NAME"
  std::string imagePath;  // as given
  bool withThresholds = false;  // the columns of a run whose thresholds are each image's own
  bool thresholdsChosen = false;  // the image has thresholds (a bilevel image has none)
  // the empty root traits' columns of an image that cannot have them, in
  // a file that has their columns ('' none)
  std::string emptyTraits;
};

// One object's row with its CR LF, for the settings and image in force.
std::string csvRow(const CsvRows& rows, const ObjectMeasures& object);

ReportWriter csvRowWriter(CsvRows& rows);

// ---- the root traits' columns --------------------------------------------------

// The names of the diameter classes from their edges as written
// ("0.25mm", "0.5mm"): below_0.25mm, 0.25mm_to_0.5mm, ..., from_2mm.
std::vector<std::string> classNames(const std::vector<std::string>& edges);

// ",skeleton_length,tips,branch_points,mean_diameter,largest_diameter",
// then length_CLASS for every class, and area_, surface_ and volume_ the
// same way, then median_diameter, total_surface, total_volume,
// branching_frequency, crossings and untraced_objects, untraced_area,
// untraced_length.
std::string traitColumnsHeader(const std::vector<std::string>& classNames);

// The values of those columns (empty for traits refused, but for what was
// not traced), at full precision.
std::string traitColumns(const Traits& traits);

// An object's row with its traits, written to rows.output: the
// ObjectTraitsHook of the root traits when the CSV file has their columns.
void csvRowWithTraits(void* user, const ObjectMeasures& object, const Traits& traits);
