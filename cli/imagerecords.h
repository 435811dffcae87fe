// What a task of filum-batch makes of an image besides its reports: its
// overlay picture, its rows of the depth profile and its manifest record
// (from which its row of the per-image table is made too).
//
// A task (one image, perhaps in a worker process) writes the picture
// itself and leaves the image's profile rows and manifest line as text; the
// run writes those to their files in the order of the images
// (deliverImageRecords, cli/runoutputs.h).
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "analysis/driver.h"
#include "report/batchreport.h"
#include "report/manifest.h"
#include "report/overlay.h"
#include "report/profile.h"
#include "report/sink.h"
#include "cli/options.h"
#include "cli/runoutputs.h"

struct ImageRecords {
  const BatchOptions* options = nullptr;
  const RunOutputs* outputs = nullptr;  // the run's: the pictures' names, whether a profile or record is wanted
  // the image being analysed
  OverlayPicture picture;
  DepthProfile depth;
  bool drawing = false, profiling = false;  // the picture and the profile take this image
  bool pictureWritten = false;              // the image's picture was made
  ManifestImage record;
  // the image's rows and line; with the report, the line is followed by a
  // line end and the image's line of the report's data
  std::string profileText, manifestText;
  ReportImageFacts facts;  // --report: the image's facts beyond its record
  std::vector<std::string> messages;      // what the image's task says on standard error, in order
};

// The image's manifest record starts: its path and size.
void startImageRecord(ImageRecords& records, std::size_t index);

// The image is open: its header and settings go into the record, the
// picture and the profile start as writers of sink, the pass takes the
// file's digest. Why a picture or profile cannot be made goes to messages.
void beginImageRecords(ImageRecords& records, std::size_t index, ReportSink& sink);

// The analysis is over: the digest, the outcome and totals into the
// record, the picture written, the profile rows made. *fileFailure: why a
// file of the image cannot be written ('' none); when another file failed
// already, the picture is not written, else its failure is put there.
// Returns false when the profile could not be made for the image
// (messages say why).
bool endImageRecords(ImageRecords& records, std::size_t index, AnalysisOutcome outcome, const ImageResults& results,
                     std::string* fileFailure);

// A file of the image could not be written: the image fails with reason,
// without profile rows, totals or traits in its record.
void failImageRecord(ImageRecords& records, const std::string& reason);

// The image's record ends with outcome and reason (for an image that was
// never analysed) and becomes its manifest line.
void closeImageRecord(ImageRecords& records, ManifestOutcome outcome, const std::string& reason);

// The record of the run, as its manifest head gives it.
ManifestRun runRecord(const BatchOptions& options, const Settings& configured);
