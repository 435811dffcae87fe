// filum-batch --report DIR: the run's HTML report (report/batchreport.h)
// fed from the extras of each image: its picture drawn in the pass (the
// overlay's, or one of the thumbnail's size when no overlay is asked for),
// its thumbnail, its facts and its line, delivered in the order of the
// images as the manifest's lines are.
#pragma once

#include <string>

#include "cli/extras.h"

// Opens the report when asked for. false: a usage error in *error.
bool openReportOutput(ExtraOutputs& extras, const BatchOptions& options, std::string* error);

// The image is open: the report's writer of facts joins the sink, and the
// picture is drawn when the overlay does not draw it.
void beginReportImage(ExtraOutputs& extras, ReportSink& sink);

// After the pass (reported: the image has results): the thumbnail written
// and the profile's bands kept. false: the thumbnail could not be made
// (errorLine has said why).
bool endReportImage(ExtraOutputs& extras, std::size_t index, bool reported, bool overlayWritten,
                    void (*errorLine)(void* user, const std::string& text), void* user);

// The image's manifest line, followed for the report by its line of the
// report's data.
std::string reportCarriedLine(const ExtraOutputs& extras, const std::string& manifestLine);

// Splits what a task left into the manifest line and the report's line,
// and gives the report its line.
std::string deliverReportLine(ExtraOutputs& extras, const std::string& manifestText);

// The end line and the last page. false: the report could not be written.
bool closeReportOutput(ExtraOutputs& extras);
