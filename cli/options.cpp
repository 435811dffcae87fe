// filum-batch's command line: parsing, the usage text, the settings in force.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/names.h"
#include "core/numbers.h"
#include "report/overlay.h"
#include "traits/roottraits.h"
#include "core/settings.h"
#include "cli/options.h"
#include "platform/os/system.h"

namespace {

// A count or a grey value: digits within lowest to highest.
bool parseUnsigned(const std::string& text, unsigned long lowest, unsigned long highest, unsigned long* value) {
  // parseWhole works on signed 64-bit numbers, so the bounds go in as int64_t and the result comes
  // back through v. *value is written after the range test has passed, so a refused text leaves it
  // as it was.
  int64_t v = 0;
  if (!parseWhole(text, int64_t(lowest), int64_t(highest), &v)) return false;
  *value = static_cast<unsigned long>(v);
  return true;
}

// An area or a ratio: a real of 0 or more.
bool parseNonNegative(const std::string& text, double* value) {
  double v = 0;
  // Text that is no real number and a negative one are refused alike; 0 is taken. A caller for
  // which 0 has no meaning tests for that itself, as --band and dpiValue do.
  if (!parseReal(text, &v) || v < 0) return false;
  *value = v;
  return true;
}

// Sets an option from its value. nullptr: taken; otherwise what the value
// should have been ("a grey value from 0 to 255"). A flag's value is ''.
using OptionSetter = const char* (*)(BatchOptions& o, const std::string& value);

// One option as the parser, the usage text and the run's record see it. The parser looks the row
// up by name or alias, asks argument whether a value follows and hands that value to set;
// batchUsage prints the same rows. An option is therefore added by adding a row, with no second
// list to keep in step.
struct OptionRow {
  const char* heading;   // the usage text's section title before this row, nullptr none
  const char* name;      // "--lower"
  // This is also what the parser goes by: with a text here the option must have a value, with
  // nullptr a value written as --name=value is refused.
  const char* argument;  // "N", or nullptr for a flag
  const char* help;      // the usage text after the name; '\n' starts an indented line
  OptionSetter set;      // nullptr: not an option after the others (--info, --merge)
  const char* alias = nullptr;  // another spelling ("-h")
  // Rows with this set are appended to BatchOptions::commandLine once their value is taken.
  // applyMoreSettings looks in that list for the options that override the second settings file,
  // so --diameter-classes, --max-diameter and --prune must keep it set.
  bool decides = false;  // it decides the numbers: the manifest records it
};

// Up to 65535 for 16-bit images; a value beyond the scale of an image's
// depth is replaced by the default of its depth (binary/thresholds.h).
const char* greyValue(const std::string& value, uint16_t* target, bool* given) {
  // The upper bound of 65535 is what lets the number fit uint16_t: 65535 is stored as it is, and
  // 65536 is refused here instead of wrapping to 0. *given changes together with *target, so a
  // refused value leaves both alone.
  unsigned long n = 0;
  if (!parseUnsigned(value, 0, 65535, &n)) return "a grey value from 0 to 65535";
  *target = static_cast<uint16_t>(n);
  *given = true;
  return nullptr;
}

// Takes an area or ratio and notes that it was given. The separate flag is needed because 0 is a
// valid value: --min-area 0 must replace a larger area from the settings file, which a test of the
// number alone could not tell from an option left out.
const char* realValue(const std::string& value, double* target, bool* given) {
  if (!parseNonNegative(value, target)) return "a number of 0 or more";
  *given = true;
  return nullptr;
}

// --diameter-classes: the edges, each kept as written for the column names.
const char* diameterEdges(BatchOptions& o, const std::string& text) {
  std::string why;
  // The edges, their unit and their texts are filled by one call and belong together. The detailed
  // reason in why is dropped: the caller gets the general wording, which completes the sentence
  // "is not ...".
  if (!parseDiameterEdges(text, &o.classEdges, &o.classEdgesInMm, &o.classEdgeTexts, &why))
    return "rising class edges, all numbers or all with mm";
  return nullptr;
}

// --max-diameter: a length in the unit, or in mm.
const char* largestDiameter(BatchOptions& o, const std::string& text) {
  // The limit of 1e6 applies to the number as written, whether it is in the image's unit or in mm,
  // since no image and so no resolution is known at this point.
  if (!parseTraitLength(text, &o.largestDiameter, &o.largestDiameterInMm) || o.largestDiameter > 1e6)
    return "a diameter above 0, or one with mm";
  return nullptr;
}

// Shared by --dpi and --set-dpi. The range is written as a negated "within" test, so that a value
// for which no comparison holds, such as NaN, is refused too. *target is set last and keeps its
// former value on failure.
const char* dpiValue(const std::string& value, double* target) {
  double dpi = 0;
  if (!parseNonNegative(value, &dpi) || !(dpi >= 1 && dpi <= 1e6)) return "a resolution from 1 to 1000000 dpi";
  *target = dpi;
  return nullptr;
}

// Refuses just the empty name, which --csv= or an empty shell variable would give. An empty string
// in BatchOptions stands for an option not given, so taking one would silently drop the output
// asked for. Whether the file can be opened is not tested here.
const char* fileName(const std::string& value, std::string* target) {
  if (value.empty()) return "a file name";
  *target = value;
  return nullptr;
}

// The rows stand in the order in which the usage text prints them, and a heading opens the section
// that runs to the next heading; moving a row can move it to another section. The initializers
// must name the fields in the order OptionRow declares them. The lambdas capture nothing, which is
// what lets them convert to the plain function pointer OptionSetter.
const OptionRow optionTable[] = {
    {.heading = "settings:",
     .name = "--settings",
     .argument = "FILE",
     .help = "read the settings from FILE instead of the program's own",
     .set = [](BatchOptions& o, const std::string& v) { return fileName(v, &o.settingsFile); },
     .decides = true},
    {.heading = nullptr,
     .name = "--lower",
     .argument = "N",
     .help = "lowest grey value that counts as object (0..255, where a\n"
             "value above 255 becomes 55; 0..15 for 4-bit images, where\n"
             "a value above 15 becomes 8; 0..65535 for 16-bit images)",
     .set = [](BatchOptions& o, const std::string& v) { return greyValue(v, &o.lower, &o.haveLower); },
     .decides = true},
    {.heading = nullptr,
     .name = "--upper",
     .argument = "N",
     .help = "highest grey value that counts as object (0..255, where a\n"
             "value above 255 becomes 200; 0..15 for 4-bit images, where\n"
             "a value above 15 becomes 10; 0..65535 for 16-bit images)",
     .set = [](BatchOptions& o, const std::string& v) { return greyValue(v, &o.upper, &o.haveUpper); },
     .decides = true},
    {.heading = nullptr,
     .name = "--threshold",
     .argument = "otsu",
     .help = "each image's thresholds by Otsu's method, the object\n"
             "side as --polarity says; printed with the summary and\n"
             "written to the CSV file",
     .set = [](BatchOptions& o, const std::string& v) -> const char* {
       // One method is known, so the expected text is the word itself: --threshold mean gives
       // "'mean' is not otsu".
       if (v != "otsu") return "otsu";
       o.otsu = true;
       return nullptr;
     },
     .decides = true},
    {.heading = nullptr,
     .name = "--polarity",
     .argument = "P",
     .help = "the object side of Otsu's thresholds: auto (the default:\n"
             "the side the image's border is not), dark or light",
     .set = [](BatchOptions& o, const std::string& v) -> const char* {
       if (v == "auto") o.polarity = Polarity::automatic;
       else if (v == "dark") o.polarity = Polarity::dark;
       else if (v == "light") o.polarity = Polarity::light;
       else return "auto, dark or light";
       // Set for auto as well, although that is the default: main refuses --polarity without
       // Otsu's thresholds, and it needs to know that the option was written, not just which side
       // it names.
       o.havePolarity = true;
       return nullptr;
     },
     .decides = true},
    {.heading = nullptr,
     .name = "--op",
     .argument = "OP",
     .help = "binary operation: none, dilate, erode, open or close",
     .set = [](BatchOptions& o, const std::string& v) -> const char* {
       if (!operationFromName(v, &o.operation)) return "none, dilate, erode, open or close";
       o.haveOperation = true;
       return nullptr;
     },
     .decides = true},
    {.heading = nullptr,
     .name = "--coef",
     .argument = "N",
     .help = "neighbour count of the binary operation (1..8)",
     .set = [](BatchOptions& o, const std::string& v) -> const char* {
       unsigned long n = 0;
       // The range 1 to 8 is tested before the cast to uint8_t below; without it 257 would become
       // 1 and pass for a valid count.
       if (!parseUnsigned(v, 1, 8, &n)) return "a neighbour count from 1 to 8";
       o.haveCoefficient = true;
       o.coefficient = static_cast<uint8_t>(n);
       return nullptr;
     },
     .decides = true},
    {.heading = nullptr,
     .name = "--min-area",
     .argument = "A",
     .help = "ignore objects whose area is not above A (square units)",
     .set = [](BatchOptions& o, const std::string& v) { return realValue(v, &o.minArea, &o.haveMinArea); },
     .decides = true},
    {.heading = nullptr,
     .name = "--min-ratio",
     .argument = "R",
     .help = "ignore objects whose length/width is below R",
     .set = [](BatchOptions& o, const std::string& v) { return realValue(v, &o.minRatio, &o.haveMinRatio); },
     .decides = true},
    {.heading = nullptr,
     .name = "--no-position",
     .argument = nullptr,
     .help = "no Top, End, Left, Rt columns in the per-object file",
     .set = [](BatchOptions& o, const std::string&) -> const char* { return o.noPosition = true, nullptr; },
     .decides = true},
    {.heading = nullptr,
     .name = "--no-slope",
     .argument = nullptr,
     .help = "no slope, intercept, r\xC2\xB2 columns in the per-object file",
     .set = [](BatchOptions& o, const std::string&) -> const char* { return o.noSlope = true, nullptr; },
     .decides = true},
    {.heading = nullptr,
     .name = "--invert",
     .argument = nullptr,
     .help = "flip the polarity of every image (with Otsu's thresholds:\n"
             "light objects, as --polarity light)",
     .set = [](BatchOptions& o, const std::string&) -> const char* { return o.invert = true, nullptr; },
     .decides = true},
    {.heading = nullptr,
     .name = "--channel",
     .argument = "C",
     .help = "read a colour image as grey: luma, red, green or blue\n"
             "(colour images are refused without it)",
     .set = [](BatchOptions& o, const std::string& v) -> const char* {
       return channelFromName(v, &o.channel) ? nullptr : "luma, red, green or blue";
     },
     .decides = true},
    {.heading = nullptr,
     .name = "--roi",
     .argument = "L,T,W,H[,NAME]",
     .help = "measure only the pixels of this rectangle, from the image's\n"
             "top-left corner, each number in the image's length unit or\n"
             "with mm or px; the image is named IMAGE [NAME] (roi1)",
     .set = [](BatchOptions& o, const std::string& v) -> const char* {
       static std::string why;  // the message lives until the caller has copied it
       RegionSpec region;
       // The default name comes from the regions held so far: with none yet, size() + 1 gives
       // "roi1". The true lets the text carry a name of its own as a fifth field; --exclude passes
       // false.
       if (!parseRegion(v, true, "roi" + std::to_string(o.regions.size() + 1), &region, &why)) return why.c_str();
       // A second --roi is stored here too and refused later by checkCombination, which can then
       // explain why one run takes one region.
       o.regions.push_back(region);
       return nullptr;
     },
     .decides = true},
    {.heading = nullptr,
     .name = "--roi-file",
     .argument = "FILE",
     .help = "each image's region from a CSV file with the header\n"
             "image,name,left,top,width,height[,unit]: an image name or\n"
             "pattern a row (an image that no row names is measured whole)",
     .set = [](BatchOptions& o, const std::string& v) -> const char* {
       // Static because the setter returns a pointer into it: a local string would be gone before
       // parseBatchOptions builds its message. The next call overwrites it, so the text must be
       // copied before another option is set.
       static std::string why;
       if (!readRegionFile(v, &o.regionRows, &why)) {
         // The text is worded to follow "is not": a file r.csv that fails gives "option
         // --roi-file: 'r.csv' is not a file of regions: r.csv" and then the reader's reason.
         why = "a file of regions: " + v + " " + why;
         return why.c_str();
       }
       // Kept apart from the rows themselves, so that checkCombination can refuse --roi-file
       // beside --roi without looking at what the file held.
       o.haveRegionFile = true;
       o.regionFile = v;
       return nullptr;
     },
     .decides = true},
    {.heading = nullptr,
     .name = "--exclude",
     .argument = "L,T,W,H",
     .help = "make the pixels of this rectangle background (a label on\n"
             "the glass), its numbers as --roi's; repeatable",
     .set = [](BatchOptions& o, const std::string& v) -> const char* {
       static std::string why;
       RegionSpec region;
       // No name is wanted for an excluded rectangle, hence false and the empty default. Unlike
       // --roi, any number of them may be given, and they add up in o.excluded.
       if (!parseRegion(v, false, "", &region, &why)) return why.c_str();
       o.excluded.push_back(region);
       return nullptr;
     },
     .decides = true},
    {.heading = "outputs (a new file gets a header line; an existing one is appended to):",
     .name = "--summary",
     .argument = "FILE",
     .help = "image data summary, one line per image",
     .set = [](BatchOptions& o, const std::string& v) { return fileName(v, &o.summaryFile); }},
    {.heading = nullptr,
     .name = "--objects",
     .argument = "FILE",
     .help = "one line per object; the same FILE as --summary gives\n"
             "one shared file",
     .set = [](BatchOptions& o, const std::string& v) { return fileName(v, &o.objectFile); }},
    {.heading = nullptr,
     .name = "--tiff",
     .argument = "PATH",
     .help = "binary TIFF: the file for one image, a directory of\n"
             "NAME-binary.tif for several; never overwritten",
     .set = [](BatchOptions& o, const std::string& v) { return fileName(v, &o.tiffPath); }},
    {.heading = nullptr,
     .name = "--csv",
     .argument = "FILE",
     .help = "one row per object, every column at full precision",
     .set = [](BatchOptions& o, const std::string& v) { return fileName(v, &o.csvFile); }},
    {.heading = nullptr,
     .name = "--overlay",
     .argument = "DIR",
     .help = "a picture of each image, DIR/NAME-overlay.png: accepted\n"
             "objects blue, ignored ones orange; never overwritten",
     .set = [](BatchOptions& o, const std::string& v) { return fileName(v, &o.overlayDir); }},
    {.heading = nullptr,
     .name = "--report",
     .argument = "DIR",
     .help = "an HTML report of the run in DIR (a new directory):\n"
             "DIR/index.html opens from the disk in any browser, with\n"
             "each image's thumbnail, totals, traits and flags",
     .set = [](BatchOptions& o, const std::string& v) { return fileName(v, &o.reportDir); }},
    {.heading = nullptr,
     .name = "--overlay-size",
     .argument = "N",
     .help = "the pictures' long side in pixels, at most 4096 (default\n"
             "2000; never enlarged): a picture for the eye, of at most\n"
             "32 MiB in memory whatever the image",
     .set = [](BatchOptions& o, const std::string& v) -> const char* {
       unsigned long n = 0;
       // The upper bound is the constant maxOverlaySize, while the message and the help text spell
       // out 4096: a change of the constant has to be carried into both.
       if (!parseUnsigned(v, 1, maxOverlaySize, &n)) return "a number of pixels from 1 to 4096";
       o.overlaySize = static_cast<unsigned>(n);
       return nullptr;
     },
     .decides = true},
    {.heading = nullptr,
     .name = "--images-csv",
     .argument = "FILE",
     .help = "one CSV row per image: its file, settings, totals, what\n"
             "the filters ignored and its outcome (for pandas and R)",
     .set = [](BatchOptions& o, const std::string& v) { return fileName(v, &o.imagesCsvFile); }},
    {.heading = nullptr,
     .name = "--profile",
     .argument = "FILE",
     .help = "depth profile: a CSV row per image and band of rows",
     .set = [](BatchOptions& o, const std::string& v) { return fileName(v, &o.profileFile); }},
    {.heading = nullptr,
     .name = "--band",
     .argument = "H",
     .help = "band height in the image's length unit (default 1 cm,\n"
             "or 100 pixels for an image without resolution)",
     .set = [](BatchOptions& o, const std::string& v) -> const char* {
       double h = 0;
       // parseNonNegative takes 0, but a band without height would hold no rows, so 0 is refused
       // here in addition.
       if (!parseNonNegative(v, &h) || h <= 0) return "a height above 0";
       o.bandHeight = h;
       return nullptr;
     },
     .decides = true},
    {.heading = nullptr,
     .name = "--manifest",
     .argument = "FILE",
     .help = "a JSON record of the run: version, settings, and each\n"
             "image's file, SHA-256, outcome and totals; a new file",
     .set = [](BatchOptions& o, const std::string& v) { return fileName(v, &o.manifestFile); }},
    {.heading = "root traits (per object and per image, in the CSV files and the manifest):",
     .name = "--traits",
     .argument = nullptr,
     .help = "skeleton length, tips, branch points, mean and largest\n"
             "diameter, and by diameter class the length, projected\n"
             "area, surface area and volume",
     .set = [](BatchOptions& o, const std::string&) -> const char* { return o.traits = true, nullptr; },
     .decides = true},
    {.heading = nullptr,
     .name = "--diameter-classes",
     .argument = "E,E,...",
     .help = "the classes' edges, rising, in the image's length unit or\n"
             "with \"mm\" (default 0.25mm,0.5mm,1mm,2mm; an image without\n"
             "resolution needs edges in pixels)",
     .set = [](BatchOptions& o, const std::string& v) -> const char* { return diameterEdges(o, v); },
     .decides = true},
    {.heading = nullptr,
     .name = "--max-diameter",
     .argument = "D",
     .help = "the largest diameter resolved, in the length unit or with\n"
             "\"mm\" (default 5mm, or 128 pixels without resolution);\n"
             "memory is about the width times D, and a thicker object\n"
             "gets no traits",
     .set = [](BatchOptions& o, const std::string& v) -> const char* { return largestDiameter(o, v); },
     .decides = true},
    {.heading = nullptr,
     .name = "--prune",
     .argument = "N",
     .help = "first remove, once, every terminal branch of the skeleton\n"
             "(a tip up to its branch point) at most N pixels long (0:\n"
             "none; default: those at most the radius at their branch\n"
             "point and 2 pixels long)",
     .set = [](BatchOptions& o, const std::string& v) -> const char* {
       unsigned long n = 0;
       if (!parseUnsigned(v, 0, 1000, &n)) return "a length in pixels from 0 to 1000";
       o.prune = static_cast<unsigned>(n);
       // An explicit length switches the radius rule off, also for --prune 0, which thereby means
       // no pruning at all. In the second settings file 0 means something else: there it keeps the
       // default rule.
       o.pruneByRadius = false;
       return nullptr;
     },
     .decides = true},
    {.heading = nullptr,
     .name = "--skeleton",
     .argument = "PATH",
     .help = "the skeleton measured (pruned) as a bilevel TIFF: the file\n"
             "for one image, a directory of NAME-skeleton.tif for\n"
             "several; never overwritten (with --traits)",
     .set = [](BatchOptions& o, const std::string& v) { return fileName(v, &o.skeletonPath); }},
    {.heading = "running:",
     .name = "--jobs",
     .argument = "N",
     .help = "analyse N images at once (default: one per processor)",
     .set = [](BatchOptions& o, const std::string& v) -> const char* {
       unsigned long n = 0;
       if (!parseUnsigned(v, 1, 1024, &n)) return "a number of jobs from 1 to 1024";
       o.jobs = static_cast<unsigned>(n);
       return nullptr;
     }},
    {.heading = nullptr,
     .name = "--dpi",
     .argument = "N",
     .help = "the resolution of images without a scanner's, in dots per\n"
             "inch (lengths then in cm): a file without one, or with\n"
             "72 or 96 dpi (a camera's or a program's default)",
     .set = [](BatchOptions& o, const std::string& v) { return dpiValue(v, &o.dpi); },
     .decides = true},
    {.heading = nullptr,
     .name = "--set-dpi",
     .argument = "N",
     .help = "every image's resolution, in dots per inch, whatever its\n"
             "file says",
     .set = [](BatchOptions& o, const std::string& v) { return dpiValue(v, &o.setDpi); },
     .decides = true},
    {.heading = nullptr,
     .name = "--part",
     .argument = "K/N",
     .help = "this run is part K of N runs over consecutive parts of a\n"
             "list: its text outputs (new files) end with a closing line\n"
             "that --merge checks and leaves out",
     .set = [](BatchOptions& o, const std::string& v) -> const char* {
       // Returned from two places below, for a missing slash and for numbers out of range, so that
       // either mistake gets the same full description of the form.
       const char* expected = "K/N, part K of N, 1 <= K <= N <= 1000000";
       const std::size_t slash = v.find('/');
       if (slash == std::string::npos) return expected;
       unsigned long k = 0, n = 0;
       // Both halves must be whole numbers from 1 to 1000000, and k may not exceed n: 2/3 gives
       // part 2 of 3, while 0/3 and 3/2 are refused. The cut is at the first slash, so in 2/3/4
       // the second half is "3/4", which is no number.
       if (!parseUnsigned(v.substr(0, slash), 1, 1000000, &k) || !parseUnsigned(v.substr(slash + 1), 1, 1000000, &n) ||
           k > n)
         return expected;
       o.partIndex = static_cast<unsigned>(k);
       o.partCount = static_cast<unsigned>(n);
       return nullptr;
     }},
    {.heading = nullptr,
     .name = "--quiet",
     .argument = nullptr,
     .help = "no progress bar",
     .set = [](BatchOptions& o, const std::string&) -> const char* { return o.quiet = true, nullptr; }},
    {.heading = nullptr,
     .name = "--show-settings",
     .argument = nullptr,
     .help = "print the settings in force and stop",
     .set = [](BatchOptions& o, const std::string&) -> const char* { return o.showSettings = true, nullptr; }},
    {.heading = nullptr,
     .name = "--self-test",
     .argument = nullptr,
     .help = "draw a scan of wires of known length and diameter in\n"
             "memory (at --dpi, default 600), measure it with the\n"
             "settings in force and the traits, print each diameter's\n"
             "errors; exit status 1 when one is beyond its tolerance",
     .set = [](BatchOptions& o, const std::string&) -> const char* { return o.selfTest = true, nullptr; }},
    {.heading = nullptr,
     .name = "--info",
     .argument = "FILE...",
     .help = "print what the TIFF header reader (or libtiff) finds\n"
             "in each file",
     .set = nullptr},
    {.heading = nullptr,
     .name = "--merge",
     .argument = "OUT PART...",
     .help = "merge the output files (or --report directories) of\n"
             "runs over consecutive parts of a list into OUT, as one\n"
             "run over the list writes it",
     .set = nullptr},
    {.heading = nullptr,
     .name = "--version",
     .argument = nullptr,
     .help = "the program's version",
     .set = [](BatchOptions& o, const std::string&) -> const char* { return o.version = true, nullptr; }},
    {.heading = nullptr,
     .name = "--help",
     .argument = nullptr,
     .help = "this text",
     .set = [](BatchOptions& o, const std::string&) -> const char* { return o.help = true, nullptr; },
     .alias = "-h"},
};

// The name and its argument take 18 columns after two blanks; the help text
// starts in column 21, its further lines too.
constexpr std::size_t usageNameColumns = 18;

// Lays out one option of the usage text. "--lower N" has 9 characters and is padded to 18, so with
// the two leading blanks its help starts in column 21. "--diameter-classes E,E,..." has 26, so it
// gets a line break and 20 blanks, and the help starts in the same column one line lower. A name
// of 17 still fits, with one blank left before the help.
std::string usageRow(const OptionRow& row) {
  std::string name = row.name;
  if (row.argument != nullptr) name = name + " " + row.argument;
  // a name too long for its column stands on a line of its own
  if (name.size() >= usageNameColumns) name += "\n" + std::string(2 + usageNameColumns, ' ');
  // Skipped for a name that was given its own line above: that string is already longer than the
  // column, and resize would cut it.
  if (name.size() < usageNameColumns) name.resize(usageNameColumns, ' ');
  std::string text = "  " + name;
  for (const char* c = row.help; *c != '\0'; ++c) {
    text += *c;
    // Each line break inside the help is followed by the same 20 blanks, so the table's texts need
    // no indentation of their own.
    if (*c == '\n') text.append(2 + usageNameColumns, ' ');
  }
  return text + "\n";
}

// The row whose name or alias is exactly arg, or nullptr. Beginnings of names are not accepted:
// --low is unknown, not short for --lower. The pointer leads into the static table and stays valid
// for the whole run.
const OptionRow* findOption(const std::string& arg) {
  for (const OptionRow& row : optionTable)
    if (arg == row.name || (row.alias != nullptr && arg == row.alias)) return &row;
  return nullptr;
}

}  // namespace

// Builds the text --help prints: a fixed head, one entry for each row of optionTable, and the exit
// statuses. The statuses are plain text here and have to be kept in step with the codes the
// program returns.
std::string batchUsage() {
  std::string text =
      "usage: filum-batch [options] IMAGE...\n"
      "       filum-batch --info FILE...\n"
      "       filum-batch --show-settings [--settings FILE]\n"
      "       filum-batch --merge OUT PART...\n"
      "\n"
      "Analyses each TIFF image as the interactive program does, with the settings\n"
      "from the settings file and the options below. The screen summary of each\n"
      "image goes to standard output, errors and notices to standard error.\n"
      "\n";
  for (const OptionRow& row : optionTable) {
    if (row.heading != nullptr) text += std::string(row.heading) + "\n";
    text += usageRow(row);
  }
  return text +
         "\nExit status: 0 every image analysed, 1 some image failed (the others were\n"
         "analysed), 2 usage error, 3 an output could not be written (a full disk: the\n"
         "run stopped). Stopped by SIGHUP, SIGINT or SIGTERM (129, 130, 143), it stops\n"
         "its workers, removes the binary TIFF being written and cuts every output file\n"
         "back to the end of its last whole image.\n";
}

// The options' own rules after every argument is read.
static bool checkCombination(const BatchOptions& o, std::string* error) {
  // --help and --version come first, so that they work without an image and beside options that
  // contradict each other. An unknown option or a bad value still fails, as the parser stops at it
  // before this function is called.
  if (o.help || o.version) return true;
  // Returns before the rules below: a run that just prints the settings measures nothing, so it
  // needs no image and no consistent set of measuring options.
  if (o.showSettings) {
    if (!o.images.empty()) {
      *error = "--show-settings takes no images";
      return false;
    }
    return true;
  }
  // The self-test draws its own image, which is why it is exempt from needing one. It does
  // measure, so it goes on to the remaining rules like an ordinary run.
  if (o.selfTest) {
    if (!o.images.empty()) {
      *error = "--self-test measures its own scan: it takes no images";
      return false;
    }
  } else if (o.images.empty()) {
    *error = "no image given";
    return false;
  }
  if (!o.skeletonPath.empty() && !o.traits) {
    *error = "--skeleton writes the skeleton the traits measure: it needs --traits";
    return false;
  }
  // --polarity auto may stand beside --invert; the two clash when dark or light is named, since
  // then both would settle the object's side.
  if (o.havePolarity && o.polarity != Polarity::automatic && o.invert) {
    *error = "--invert with --polarity: --polarity says the object's side itself";
    return false;
  }
  if (!o.regions.empty() && o.haveRegionFile) {
    *error = "--roi with --roi-file: each image's region comes from one of them";
    return false;
  }
  // The setter of --roi adds to a list, so repetition shows up here as a size above 1. The rule
  // comes after the one on --roi-file: with two --roi and a --roi-file, the message is about the
  // file.
  if (o.regions.size() > 1) {
    *error = "--roi is given once a run: several regions of one image are measured by a run for each";
    return false;
  }
  // Above 0 serves as "was given": dpiValue takes nothing below 1, so no separate flag is kept for
  // either option.
  if (o.dpi > 0 && o.setDpi > 0) {
    *error = "--dpi with --set-dpi: --set-dpi gives every image its resolution";
    return false;
  }
  // This concerns the command line alone. Thresholds from a settings file are no conflict:
  // --threshold otsu may be given although the file holds some.
  if (o.otsu && (o.haveLower || o.haveUpper)) {
    *error = "--threshold otsu chooses the thresholds itself: it takes no --lower or --upper";
    return false;
  }
  return true;
}

// Reads the arguments from left to right into *o, then applies the rules that involve several
// options. Images and options may be mixed. For an option given twice both settings are applied in
// turn, so a single value ends as the last one written. On false *error holds a message without a
// line end, and *o may be partly filled, so the caller must not go on with it.
bool parseBatchOptions(const std::vector<std::string>& args, BatchOptions* o, std::string* error) {
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string arg = args[i];
    // A lone "-" and an empty argument are shorter than two characters and count as image names,
    // as does everything after "--". That is how an image whose name starts with a dash can be
    // given.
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
    // Needed beside value, because --csv= has a value that is empty: it must be refused as no file
    // name, not take the next argument instead.
    bool inlineValue = false;
    std::size_t equals = arg.find('=');
    // Names with two dashes are split at the first equals sign, so the value may hold more of
    // them: --csv=a=b.csv gives the file a=b.csv. "-h=1" is not split and ends as an unknown
    // option.
    if (arg.rfind("--", 0) == 0 && equals != std::string::npos) {
      // The value has to be taken before the next line cuts arg down to the name.
      value = arg.substr(equals + 1);
      arg = arg.substr(0, equals);
      inlineValue = true;
    }
    const OptionRow* row = findOption(arg);
    if (row == nullptr) {
      *error = "unknown option " + arg;
      return false;
    }
    // main handles --info and --merge when they are the first argument. Reaching their rows here
    // means that they came later or with an equals sign, so the message shows the form that works.
    if (row->set == nullptr) {
      *error = std::string(row->name) + " stands first and alone: filum-batch " + row->name + " " + row->argument;
      return false;
    }
    if (row->argument == nullptr && inlineValue) {
      *error = "option " + arg + " takes no value";
      return false;
    }
    // The next argument is taken as the value whatever it looks like, so a file name may begin
    // with a dash. In "--lower --upper 90" the value of --lower is therefore "--upper", and
    // greyValue refuses it.
    if (row->argument != nullptr && !inlineValue) {
      if (i + 1 >= args.size()) {
        *error = "option " + arg + " needs a value";
        return false;
      }
      // Stepping i here keeps the loop from reading the value again as an image or an option.
      value = args[++i];
    }
    // The setter returns nullptr on success and otherwise the rest of the sentence: --coef 9 gives
    // "option --coef: '9' is not a neighbour count from 1 to 8". The text is copied into *error
    // before another setter can run, as those with a static string require.
    if (const char* expected = row->set(*o, value)) {
      *error = "option " + arg + ": '" + value + "' is not " + expected;
      return false;
    }
    // Recorded after the value was accepted, in one form however it was written: --lower=50 and
    // --lower 50 both add "--lower" and "50". Options without the mark, such as --jobs or the
    // output files, are left out.
    if (row->decides) {
      o->commandLine.push_back(row->name);
      if (row->argument != nullptr) o->commandLine.push_back(value);
    }
  }
  return checkCombination(*o, error);
}

// The pair 500 and 500 stands for "none chosen". One threshold that differs is enough to count as
// a choice: 500 and 80 are chosen thresholds.
bool thresholdsChosen(const Settings& s) { return !(s.upperThreshold == 500 && s.lowerThreshold == 500); }

namespace {

// The root traits of the second settings file (filum.conf), where the
// command line gave none of its own; a value that does not read keeps the
// default.
void applyMoreSettings(BatchOptions& o) {
  const MoreSettings& m = moreSettings;
  // Whether the command line named the option. This relies on parseBatchOptions having filled
  // commandLine already, and on the rows of the names asked for being marked as deciding.
  const auto given = [&o](const char* name) {
    return std::find(o.commandLine.begin(), o.commandLine.end(), name) != o.commandLine.end();
  };
  // The file can switch the traits on but not off: --traits on the command line stays in force
  // when m.traits is false.
  if (m.traits) o.traits = true;
  // The setters write straight into the options they get, so they are run on a copy. The values
  // move to o after a setter has reported success; a text that fails halfway cannot leave o with
  // new edges and an old unit.
  BatchOptions read = o;
  if (!given("--diameter-classes") && diameterEdges(read, m.diameterClasses) == nullptr) {
    o.classEdges = read.classEdges;
    o.classEdgesInMm = read.classEdgesInMm;
    o.classEdgeTexts = read.classEdgeTexts;
  }
  // An empty text means that the file sets no largest diameter, so the default stays without a try
  // at reading it.
  if (!given("--max-diameter") && !m.maxDiameter.empty() && largestDiameter(read, m.maxDiameter) == nullptr) {
    o.largestDiameter = read.largestDiameter;
    o.largestDiameterInMm = read.largestDiameterInMm;
  }
  // 0 keeps the default pruning (by the radius at the branch point)
  if (!given("--prune") && m.prune > 0 && m.prune <= 1000) {
    // Reached for 1 to 1000, the same upper limit as --prune. Both fields must change together:
    // the length counts as given once pruneByRadius is false.
    o.prune = m.prune;
    o.pruneByRadius = false;
  }
}

}  // namespace

// Puts the settings in force into the global app.settings: first the settings file, then over it
// what the command line gave. Traits from the second settings file go into o instead. It must run
// after parseBatchOptions and before settingsReport or an analysis. false, with *error set, means
// that the named settings file could not be opened.
bool applySettings(BatchOptions& o, std::string* error) {
  if (o.settingsFile.empty()) {
    // Both halves are needed: when loading fails, the settings in memory came from no file and
    // must not count as the user's thresholds. With false here and no threshold option, main
    // chooses Otsu's method.
    o.settingsGaveThresholds = loadSettings() && thresholdsChosen(app.settings);
  } else {
    // a settings file the user named must exist: silently using the defaults
    // instead would give other numbers than the user asked for
    // a FIFO, a device or a socket is refused at once (the null device
    // reads as an empty file)
    if (!isNullDevice(o.settingsFile)) {
      std::string why;
      // Opened for the test and the reason alone, then closed again; loadSettingsFrom below opens
      // the file by its name and reads it.
      std::FILE* probe = openRegularFile(o.settingsFile, &why);
      if (probe == nullptr) {
        // Reworded so that the message reads as a sentence after the colon: "cannot read settings
        // file DIR: it is a directory".
        if (why == "is a directory") why = "it is a directory";
        *error = "cannot read settings file " + o.settingsFile + ": " + why;
        return false;
      }
      std::fclose(probe);
    }
    o.settingsGaveThresholds = loadSettingsFrom(o.settingsFile) && thresholdsChosen(app.settings);
    // settingsReport prints this path, so it has to name the file that was really used.
    app.settingsPath = o.settingsFile;
    // Back to the defaults first, so that no value set earlier is mixed with those of the named
    // file. The second settings file is then looked for beside the named one; the null device has
    // no such neighbour, and the defaults stay.
    moreSettings = MoreSettings();
    if (!isNullDevice(o.settingsFile)) loadMoreSettingsFrom(moreSettingsPathBeside(o.settingsFile));
  }
  applyMoreSettings(o);
  Settings& s = app.settings;
  // The flags decide, not the values, since 0 is a valid threshold. One option alone replaces one
  // setting: with 55 and 200 in force, --upper 180 leaves 55 as the lower threshold.
  if (o.haveLower) s.lowerThreshold = o.lower;
  if (o.haveUpper) s.upperThreshold = o.upper;
  if (o.haveOperation) s.binaryOperation = o.operation;
  if (o.haveCoefficient) s.testCoefficient = o.coefficient;
  if (o.haveMinArea) s.minObjectArea = o.minArea;
  if (o.haveMinRatio) s.minLengthWidthRatio = o.minRatio;
  // The flags from here on work in one direction. --no-position and --no-slope can take columns
  // away and --invert can turn the inversion on; without them the settings file's own choice
  // stands.
  if (o.noPosition) s.positionColumns = false;
  if (o.noSlope) s.slopeColumns = false;
  if (o.invert) s.invertImage = true;
  // no screen here: nothing is drawn and nothing pauses
  return true;
}

// The text of --show-settings, one name=value line for each setting. It reads app.settings, so it
// shows the command line's changes once applySettings has run. What is held in BatchOptions alone,
// such as the traits or the regions, does not appear.
std::string settingsReport() {
  const Settings& s = app.settings;
  char buffer[1024];
  // The casts match each value to its %d or %u, as snprintf cannot check the types itself. Areas
  // and ratios are printed with six decimals, so 0.5 appears as 0.500000. The order of the
  // arguments must follow that of the names in the format.
  std::snprintf(buffer, sizeof buffer,
                "forceInspection=%d\ninvertImage=%d\ngraphicsDuringAnalysis=%d\npositionColumns=%d\n"
                "slopeColumns=%d\nbinaryOperation=%u\ntestCoefficient=%u\npauseBetweenImages=%d\n"
                "minObjectArea=%.6f\nminLengthWidthRatio=%.6f\nupperThreshold=%u\nlowerThreshold=%u\n",
                int(s.forceInspection), int(s.invertImage), int(s.graphicsDuringAnalysis),
                int(s.positionColumns), int(s.slopeColumns), unsigned(s.binaryOperation),
                unsigned(s.testCoefficient), int(s.pauseBetweenImages), s.minObjectArea,
                s.minLengthWidthRatio, unsigned(s.upperThreshold), unsigned(s.lowerThreshold));
  // The path is joined on as a string and not printed into the buffer, so a long one is not cut at
  // the buffer's 1024 bytes.
  return std::string(buffer) + "settingsFile=" + app.settingsPath + "\n";
}
