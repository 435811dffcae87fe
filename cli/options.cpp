// filum-batch's command line: parsing, the usage text, the settings in force.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/settings.h"
#include "cli/cli.h"
#include "platform/system.h"

std::string batchUsage() {
  return "usage: filum-batch [options] IMAGE...\n"
         "       filum-batch --info FILE...\n"
         "       filum-batch --show-settings [--settings FILE]\n"
         "\n"
         "Analyses each TIFF image as the interactive program does, with the settings\n"
         "from the settings file and the options below. The screen summary of each\n"
         "image goes to standard output, errors and notices to standard error.\n"
         "\n"
         "settings:\n"
         "  --settings FILE   read the settings from FILE instead of the program's own\n"
         "  --lower N         lowest grey value that counts as object (0..255; 0..15\n"
         "                    for 4-bit images, where a value above 15 becomes 8)\n"
         "  --upper N         highest grey value that counts as object (0..255; 0..15\n"
         "                    for 4-bit images, where a value above 15 becomes 10)\n"
         "  --op OP           binary operation: none, dilate, erode, open or close\n"
         "  --coef N          neighbour count of the binary operation (1..8)\n"
         "  --min-area A      ignore objects whose area is not above A (square units)\n"
         "  --min-ratio R     ignore objects whose length/width is below R\n"
         "  --no-position     no Top, End, Left, Rt columns in the per-object file\n"
         "  --no-slope        no slope, intercept, r\xC2\xB2 columns in the per-object file\n"
         "  --invert          flip the polarity of every image\n"
         "outputs (a new file gets a header line; an existing one is appended to):\n"
         "  --summary FILE    image data summary, one line per image\n"
         "  --objects FILE    one line per object; the same FILE as --summary gives\n"
         "                    one shared file\n"
         "  --tiff PATH       binary TIFF: the file for one image, a directory of\n"
         "                    NAME-binary.tif for several; never overwritten\n"
         "  --csv FILE        one row per object, every column at full precision\n"
         "running:\n"
         "  --jobs N          analyse N images at once (default: one per processor)\n"
         "  --quiet           no progress bar\n"
         "  --show-settings   print the settings in force and stop\n"
         "  --info FILE...    print what the TIFF header reader finds in each file\n"
         "  --help            this text\n"
         "\n"
         "Exit status: 0 every image analysed, 1 some image failed, 2 usage error.\n";
}

static bool parseUnsigned(const std::string& text, unsigned long lowest, unsigned long highest,
                          unsigned long* value) {
  if (text.empty() || text.size() > 12) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  unsigned long v = std::strtoul(text.c_str(), nullptr, 10);
  if (v < lowest || v > highest) return false;
  *value = v;
  return true;
}

static bool parseReal(const std::string& text, double* value) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  double v = std::strtod(text.c_str(), &end);
  if (errno != 0 || end == text.c_str() || *end != '\0' || !std::isfinite(v) || v < 0) return false;
  *value = v;
  return true;
}

bool parseBatchOptions(const std::vector<std::string>& args, BatchOptions* o, std::string* error) {
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string arg = args[i];
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      o->images.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    // --name=value is the same as --name value
    std::string value;
    bool inlineValue = false;
    std::size_t equals = arg.find('=');
    if (arg.rfind("--", 0) == 0 && equals != std::string::npos) {
      value = arg.substr(equals + 1);
      arg = arg.substr(0, equals);
      inlineValue = true;
    }
    auto needValue = [&]() -> bool {
      if (inlineValue) return true;
      if (i + 1 >= args.size()) {
        *error = "option " + arg + " needs a value";
        return false;
      }
      value = args[++i];
      return true;
    };
    auto bad = [&](const char* what) {
      *error = "option " + arg + ": '" + value + "' is not " + what;
      return false;
    };
    auto noValue = [&]() {
      if (!inlineValue) return true;
      *error = "option " + arg + " takes no value";
      return false;
    };
    unsigned long n = 0;
    if (arg == "--lower" || arg == "--upper") {
      if (!needValue()) return false;
      // the threshold dialog takes nothing above 255, and a value beyond an
      // image's scale would be replaced by the default of its depth
      if (!parseUnsigned(value, 0, 255, &n)) return bad("a grey value from 0 to 255");
      if (arg == "--lower") {
        o->haveLower = true;
        o->lower = static_cast<uint16_t>(n);
      } else {
        o->haveUpper = true;
        o->upper = static_cast<uint16_t>(n);
      }
    } else if (arg == "--op") {
      if (!needValue()) return false;
      static const char* const names[] = {"none", "dilate", "erode", "open", "close"};
      int found = 0;
      for (int k = 0; k < 5; ++k)
        if (value == names[k]) found = k + 1;  // binaryOperation 1 to 5
      if (found == 0) return bad("none, dilate, erode, open or close");
      o->haveOperation = true;
      o->operation = static_cast<uint8_t>(found);
    } else if (arg == "--coef") {
      if (!needValue()) return false;
      if (!parseUnsigned(value, 1, 8, &n)) return bad("a neighbour count from 1 to 8");
      o->haveCoefficient = true;
      o->coefficient = static_cast<uint8_t>(n);
    } else if (arg == "--min-area" || arg == "--min-ratio") {
      if (!needValue()) return false;
      double v = 0;
      if (!parseReal(value, &v)) return bad("a number of 0 or more");
      if (arg == "--min-area") {
        o->haveMinArea = true;
        o->minArea = v;
      } else {
        o->haveMinRatio = true;
        o->minRatio = v;
      }
    } else if (arg == "--settings" || arg == "--summary" || arg == "--objects" || arg == "--tiff" ||
               arg == "--csv") {
      if (!needValue()) return false;
      if (value.empty()) return bad("a file name");
      std::string* target = arg == "--settings"  ? &o->settingsFile
                            : arg == "--summary" ? &o->summaryFile
                            : arg == "--objects" ? &o->objectFile
                            : arg == "--tiff"    ? &o->tiffPath
                                                 : &o->csvFile;
      *target = value;
    } else if (arg == "--jobs") {
      if (!needValue()) return false;
      if (!parseUnsigned(value, 1, 1024, &n)) return bad("a number of jobs from 1 to 1024");
      o->jobs = static_cast<unsigned>(n);
    } else if (arg == "--no-position" || arg == "--no-slope" || arg == "--invert" || arg == "--quiet" ||
               arg == "--show-settings" || arg == "--help" || arg == "-h") {
      if (!noValue()) return false;
      if (arg == "--no-position") o->noPosition = true;
      if (arg == "--no-slope") o->noSlope = true;
      if (arg == "--invert") o->invert = true;
      if (arg == "--quiet") o->quiet = true;
      if (arg == "--show-settings") o->showSettings = true;
      if (arg == "--help" || arg == "-h") o->help = true;
    } else if (arg == "--info") {
      *error = "--info stands first and alone: filum-batch --info FILE...";
      return false;
    } else {
      *error = "unknown option " + arg;
      return false;
    }
  }
  if (o->help) return true;
  if (o->showSettings) {
    if (!o->images.empty()) {
      *error = "--show-settings takes no images";
      return false;
    }
    return true;
  }
  if (o->images.empty()) {
    *error = "no image given";
    return false;
  }
  return true;
}

bool applySettings(const BatchOptions& o, std::string* error) {
  if (o.settingsFile.empty()) {
    loadSettings();
  } else {
    // a settings file the user named must exist: silently using the defaults
    // instead would give other numbers than the user asked for
    if (isDirectory(o.settingsFile)) {
      *error = "cannot read settings file " + o.settingsFile + ": it is a directory";
      return false;
    }
    std::FILE* probe = std::fopen(o.settingsFile.c_str(), "rb");
    if (probe == nullptr) {
      *error = "cannot read settings file " + o.settingsFile + ": " + std::strerror(errno);
      return false;
    }
    std::fclose(probe);
    loadSettingsFrom(o.settingsFile);
    app.settingsPath = o.settingsFile;
  }
  Settings& s = app.settings;
  if (o.haveLower) s.lowerThreshold = o.lower;
  if (o.haveUpper) s.upperThreshold = o.upper;
  if (o.haveOperation) s.binaryOperation = o.operation;
  if (o.haveCoefficient) s.testCoefficient = o.coefficient;
  if (o.haveMinArea) s.minObjectArea = o.minArea;
  if (o.haveMinRatio) s.minLengthWidthRatio = o.minRatio;
  if (o.noPosition) s.positionColumns = false;
  if (o.noSlope) s.slopeColumns = false;
  if (o.invert) s.invertImage = true;
  // no screen here: nothing is drawn and nothing pauses
  return true;
}

void thresholdsForDepth(uint8_t bitsPerSample, uint16_t* upper, uint16_t* lower) {
  if (bitsPerSample == 4) {
    if (*upper > 15) *upper = 10;
    if (*lower > 15) *lower = 8;
  } else {
    if (*upper > 255) *upper = 200;
    if (*lower > 255) *lower = 55;
  }
}

std::string settingsReport() {
  const Settings& s = app.settings;
  char buffer[1024];
  std::snprintf(buffer, sizeof buffer,
                "forceInspection=%d\ninvertImage=%d\ngraphicsDuringAnalysis=%d\npositionColumns=%d\n"
                "slopeColumns=%d\nbinaryOperation=%u\ntestCoefficient=%u\npauseBetweenImages=%d\n"
                "minObjectArea=%.6f\nminLengthWidthRatio=%.6f\nupperThreshold=%u\nlowerThreshold=%u\n",
                int(s.forceInspection), int(s.invertImage), int(s.graphicsDuringAnalysis),
                int(s.positionColumns), int(s.slopeColumns), unsigned(s.binaryOperation),
                unsigned(s.testCoefficient), int(s.pauseBetweenImages), s.minObjectArea,
                s.minLengthWidthRatio, unsigned(s.upperThreshold), unsigned(s.lowerThreshold));
  return std::string(buffer) + "settingsFile=" + app.settingsPath + "\n";
}
