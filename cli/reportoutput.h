// filum-batch --report DIR: the run's HTML report (report/batchreport.h)
// fed from the records of each image: its picture drawn in the pass (the
// overlay's, or one of the thumbnail's size when no overlay is asked for),
// its thumbnail, its facts and its line, delivered in the order of the
// images as the manifest's lines are. A report that cannot be written
// stops alone (said on standard error), and the run ends with status 1.
#pragma once

#include <string>

#include "cli/imagerecords.h"
#include "cli/runoutputs.h"

// Opens the report when asked for. false: a usage error in *error.
bool openReportOutput(RunOutputs& outputs, const BatchOptions& options, std::string* error);

// The image is open: the report's writer of facts joins the sink, and the
// picture is drawn when the overlay does not draw it.
void beginReportImage(ImageRecords& records, ReportSink& sink);

// After the pass (reported: the image has results): the thumbnail written
// and the profile's bands kept. false: the thumbnail could not be made
// (records' messages say why).
bool endReportImage(ImageRecords& records, std::size_t index, bool reported);

// The image's manifest line, followed for the report by its line of the
// report's data.
std::string reportCarriedLine(const ImageRecords& records, const std::string& manifestLine);

// Splits what a task left into the manifest line and the report's line,
// and gives the report its line.
std::string deliverReportLine(RunOutputs& outputs, const std::string& manifestText);

// The end line and the last page. false: the report could not be written.
bool closeReportOutput(RunOutputs& outputs);
