// The text reports of an analysis as writers of the report sink: the
// summary and per-object files of an OutputFiles record with the screen
// summary, and the per-object CSV rows of filum-batch.
#pragma once

#include <cstdio>
#include <string>

#include "files/outputfiles.h"
#include "report/columns.h"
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
  std::string polarity;           // their object's side, "dark" or "light"; '' none
  std::string region;             // the region of interest's name; '' the whole image
  // the empty root traits' columns of an image that cannot have them, in
  // a file that has their columns ('' none)
  std::string emptyTraits;
};

// One object's row with its CR LF, for the settings and image in force.
std::string csvRow(const CsvRows& rows, const ObjectMeasures& object);

ReportWriter csvRowWriter(CsvRows& rows);

// ---- the root traits' columns (their table: report/columns.h) -----------------

// An object's row with its traits, written to rows.output: the
// ObjectTraitsHook of the root traits when the CSV file has their columns.
void csvRowWithTraits(void* user, const ObjectMeasures& object, const Traits& traits);
