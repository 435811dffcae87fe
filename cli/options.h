// filum-batch's options: what the command line and the settings file give
// a run, the usage text and the exit statuses.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "cli/regions.h"
#include "core/paths.h"
#include "core/state.h"

// The exit statuses; a stop signal ends the program as the signal does
// (129, 130 and 143 for a shell).
enum ExitStatus : int {
  exitSuccess = 0,       // every file analysed (or read)
  exitSomeFailed = 1,    // some file could not be analysed; the others were
  exitUsage = 2,         // a usage error: nothing was analysed
  exitOutputFailed = 3,  // an output (a summary, per-object or CSV file, standard output) could not be
                         // written: the run stopped, every output ends after its last whole image
};

// Which side of Otsu's split is the object: the one the image's border is
// not (auto), or the dark or the light one of the image as stored.
enum class Polarity : uint8_t { automatic = 0, dark = 1, light = 2 };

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
  bool otsuByDefault = false;            // otsu because no thresholds were given anywhere
  bool settingsGaveThresholds = false;   // the settings file read held chosen thresholds
  ColorChannel channel = channelNone;    // --channel: how a colour image becomes grey
  Polarity polarity = Polarity::automatic;  // --polarity
  bool havePolarity = false;
  double dpi = 0;     // --dpi: the resolution of images without a trusted one; 0 none
  double setDpi = 0;  // --set-dpi: every image's resolution; 0 none
  std::vector<RegionSpec> regions;   // --roi: the pixels that count; none: the whole image
  std::vector<RegionSpec> excluded;  // --exclude: rectangles whose pixels are background
  std::vector<RegionRow> regionRows;  // --roi-file: each image's region
  bool haveRegionFile = false;
  std::string regionFile;             // its name, for the manifest
  // outputs
  std::string summaryFile, objectFile, tiffPath, csvFile;
  std::string overlayDir, profileFile, manifestFile, imagesCsvFile;
  std::string reportDir;  // --report: the run's HTML report; '' none
  unsigned overlaySize = 0;  // 0 = the default long side
  // root traits (--traits): the diameter classes' edges, each in the image's
  // length unit or in mm, and the largest diameter resolved
  bool traits = false;
  std::vector<double> classEdges{0.25, 0.5, 1, 2};
  bool classEdgesInMm = true;
  std::vector<std::string> classEdgeTexts{"0.25mm", "0.5mm", "1mm", "2mm"};
  double largestDiameter = 0;  // 0 = 5 mm, or 128 pixels for an image without resolution
  unsigned prune = 0;          // --prune: terminal branches up to this many pixels long go; 0 none
  bool pruneByRadius = true;   // no --prune: those up to the radius at their branch point and 2 pixels
  std::string skeletonPath;    // --skeleton: the skeletons as bilevel TIFFs (like --tiff); '' none
  bool largestDiameterInMm = false;
  double bandHeight = 0;     // 0 = the default of each image's unit
  bool quiet = false;
  unsigned jobs = 0;  // 0 = one per processor
  unsigned partIndex = 0, partCount = 0;  // --part K/N; 0 = a whole run
  bool showSettings = false;
  bool selfTest = false;  // --self-test: measure a scan drawn in memory instead of images
  bool help = false;
  bool version = false;  // --version
  std::vector<std::string> images;
  // the program's name and the options that decide the numbers, each
  // option and its value as two arguments, for the manifest
  std::vector<std::string> commandLine{"filum-batch"};
};

// Parses the arguments after the program name. false: a usage error,
// described in *error.
bool parseBatchOptions(const std::vector<std::string>& args, BatchOptions* options, std::string* error);

// The usage text, listing every option.
std::string batchUsage();

// Reads the settings (the named file or the program's own), notes whether
// they gave thresholds, and applies the options. false: the named settings
// file cannot be read (*error says why).
bool applySettings(BatchOptions& options, std::string* error);

// The settings hold thresholds someone chose: not the start values (both
// 500) that the threshold dialog replaces on first use.
bool thresholdsChosen(const Settings& settings);

// --show-settings: one key=value line per setting, then settingsFile=.
std::string settingsReport();
