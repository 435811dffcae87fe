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

// The thresholds an image of this depth is analysed with: values not yet
// chosen for its range are replaced as the threshold dialog replaces them
// when first used (4 bits: above 15 becomes 10 and 8; otherwise above 255
// becomes 200 and 55).
void thresholdsForDepth(uint8_t bitsPerSample, uint16_t* upper, uint16_t* lower);

// --show-settings: one key=value line per setting, then settingsFile=.
std::string settingsReport();

// The analysis of every image of the options; the exit status.
int runBatch(const BatchOptions& options);
