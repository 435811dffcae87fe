// One filum-batch run over a list of images: the record the run (cli/batch)
// and the task of each image (cli/task) share.
//
// Each image runs as one task with seven output channels: standard output
// (the screen summary), standard error (errors and notices, each naming the
// file), the summary file, the per-object file, the CSV file, the profile
// and the manifest. With one job the channels are the real streams (the
// profile rows and the manifest line of an image are written when it is
// done); with several, each task runs in a worker process with temporary
// files for channels and the parent copies them out in the order the images
// were given, so the bytes are those of one job.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "cli/imagerecords.h"
#include "cli/options.h"
#include "cli/progress.h"
#include "cli/runoutputs.h"
#include "core/state.h"
#include "platform/os/workers.h"
#include "report/traitsreport.h"

enum Channel {
  channelOut = 0,
  channelErr = 1,
  channelSummary = 2,
  channelObjects = 3,
  channelCsv = 4,
  channelProfile = 5,   // with one job the rows stay in the image's records until it is done
  channelManifest = 6,
  channelCount = 7,
};

// The status of an image's task.
enum ImageStatus : int {
  imageAnalysed = 0,
  imageFailed = 1,
  // failed in the middle of its pass: what it wrote to the output files (the
  // start of its per-object block, objects, CSV rows) is dropped
  imageDropped = 2,
};

struct BatchRun {
  const BatchOptions* options = nullptr;
  Settings configured;  // the settings file and the options, before the per-image thresholds
  RunOutputs outputs;   // every output of the run, in one list
  ImageRecords records;  // the image's picture, profile rows and manifest record
  std::size_t done = 0;
  std::size_t failed = 0;
  ProgressBar progress;
  // the self-test's scan drawn in memory: read through this header hook
  // instead of a file, its objects' traits told to objectTraits; nullptr:
  // the images are files
  void (*readHeader)() = nullptr;
  ObjectTraitsHook objectTraits = nullptr;
  void* objectTraitsUser = nullptr;
};

// The task of image index: opened, analysed and reported into channels,
// everything of it released at the end. Its ImageStatus.
int analyseImage(std::size_t index, std::FILE* const* channels, BatchRun& b);
