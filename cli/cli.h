// The commands of filum-batch. Each returns the process's exit status:
// 0 success, 1 some file failed, 2 a usage error.
#pragma once

#include <string>
#include <vector>

#include "core/state.h"

// --info FILE...: the header as the reader leaves it, one block per file.
int runInfo(const std::vector<std::string>& files);

// ---- analysis options ------------------------------------------------------------

struct BatchOptions {
  std::string settingsFile;  // --settings; '' = the program's own settings file
  // overrides of the settings read (a flag says whether each was given)
  bool haveLower = false, haveUpper = false, haveOperation = false, haveCoefficient = false;
  bool haveMinArea = false, haveMinRatio = false;
  uint16_t lower = 0, upper = 0;
  uint8_t operation = opNone, coefficient = 3;
  double minArea = 0, minRatio = 0;
  bool noPosition = false, noSlope = false, invert = false;
  bool otsu = false;                     // --threshold otsu: each image's thresholds by Otsu's method
  ColorChannel channel = channelNone;    // --channel: how a colour image becomes grey
  // outputs
  std::string summaryFile, objectFile, tiffPath, csvFile;
  bool quiet = false;
  unsigned jobs = 0;  // 0 = one per processor
  bool showSettings = false;
  bool help = false;
  std::vector<std::string> images;
};

// Parses the arguments after the program name. false: a usage error,
// described in *error.
bool parseBatchOptions(const std::vector<std::string>& args, BatchOptions* options, std::string* error);

// The usage text, listing every option.
std::string batchUsage();

// Reads the settings (the named file or the program's own) and applies the
// options. false: the named settings file cannot be read (*error says why).
bool applySettings(const BatchOptions& options, std::string* error);

// --show-settings: one key=value line per setting, then settingsFile=.
std::string settingsReport();

// The analysis of every image of the options; the exit status.
int runBatch(const BatchOptions& options);
