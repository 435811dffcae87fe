// filum-batch's outputs beyond the reports: the overlay picture of each
// image, the depth profile and the run manifest.
//
// A task (one image, perhaps in a worker process) writes the picture
// itself and leaves the image's profile rows and manifest line as text; the
// parent writes those to their files in the order of the images. A file
// that cannot be written stops that output with its name and the system's
// reason; the other outputs go on (failureStopsOutput, report/outputfile.h).
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "analysis/driver.h"
#include "report/batchreport.h"
#include "report/manifest.h"
#include "report/outputfile.h"
#include "report/overlay.h"
#include "report/profile.h"
#include "report/sink.h"
#include "cli/options.h"
#include "cli/targets.h"

struct ExtraOutputs {
  const BatchOptions* options = nullptr;
  ImageTargets overlays;  // each image's picture
  OutputFile profile, manifest, imagesCsv;  // each stops alone when it fails
  ManifestRun run;  // the run's record, for the rows of the per-image table
  std::size_t manifestImages = 0;  // image lines written so far
  std::string runDigest;           // the run's digest, for the closing lines of a part
  bool failed = false;             // an output stopped
  // the image being analysed
  OverlayPicture picture;
  DepthProfile depth;
  bool drawing = false, profiling = false;  // the picture and the profile take this image
  ManifestImage record;
  // the image's rows and line; with the report, the line is followed by a
  // line end and the image's line of the report's data
  std::string profileText, manifestText;
  // --report: the report, when the run started (seconds of the steady
  // clock) and the image's facts beyond its record
  BatchReport report;
  double started = 0;
  ReportImageFacts facts;
};

// Opens the profile and manifest files (the profile's header when new, the
// manifest's head) and plans the pictures. false: a usage error in *error.
bool openExtraOutputs(ExtraOutputs& extras, const BatchOptions& options, const Settings& configured,
                      std::string* error);

// The image's manifest record starts: its path and size.
void startImageRecord(ExtraOutputs& extras, std::size_t index);

// The image is open: its header and settings go into the record, the
// picture and the profile start as writers of sink, the pass takes the
// file's digest. The errors of a profile that cannot be made go to errorLine.
void beginImageExtras(ExtraOutputs& extras, std::size_t index, ReportSink& sink,
                      void (*errorLine)(void* user, const std::string& text), void* user);

// The analysis is over: the digest, the outcome and totals into the
// record, the picture written, the profile rows made. Returns false when
// the image's picture or profile could not be made (errorLine has said
// why).
bool endImageExtras(ExtraOutputs& extras, std::size_t index, AnalysisOutcome outcome, const ImageResults& results,
                    void (*errorLine)(void* user, const std::string& text), void* user);

// The image's record ends with outcome and reason (for an image that was
// never analysed) and becomes its manifest line.
void closeImageRecord(ExtraOutputs& extras, ManifestOutcome outcome, const std::string& reason);

// Writes an image's profile rows and manifest line to their files.
void deliverExtras(ExtraOutputs& extras, const std::string& profileText, const std::string& manifestText);

// The manifest's tail (a part's ends with its "part"), the profile's
// closing line of a part; every file closed. false: an output stopped.
bool closeExtraOutputs(ExtraOutputs& extras);

// The record of the run, as its manifest head gives it.
ManifestRun runRecord(const BatchOptions& options, const Settings& configured);
