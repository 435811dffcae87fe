// The run manifest: a JSON record of how every number of a run was made:
// the program and its version, the arguments that decide the numbers, every
// setting in force, and for each image its file (path, size, SHA-256), the
// reader, the thresholds and binary operation applied, what became of it
// and its totals. Running filum-batch with the recorded arguments on the
// recorded paths gives the same numbers.
//
// The document is written as the run goes: its head, one line per image,
// its tail. Each image's line is a compact JSON object, so that the lines of
// several runs over parts of a list merge into the document of one run over
// the whole list, byte for byte (mergeManifests).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "report/reports.h"
#include "traits/roottraits.h"
#include "core/imageinfo.h"
#include "core/settingsrecord.h"
#include "core/state.h"

// What became of an image.
enum ManifestOutcome : uint8_t {
  manifestAnalysed = 0,
  manifestCut = 1,      // analysed, but the file ended before its height
  manifestRefused = 2,  // not analysed: not an image that can be measured
  manifestFailed = 3,   // not analysed: a file that could not be read or written, a full object stack
};

struct ManifestImage {
  std::string path;           // as given
  bool sized = false;         // the file exists and its size is known
  uint64_t size = 0;          // bytes
  std::string sha256;         // '' when its bytes were not read
  std::string reader;         // '' when its rows were not read
  bool headerRead = false;    // the values below come from its header
  uint32_t width = 0, height = 0;
  uint8_t bitsPerSample = 0;
  std::string unit;
  double xResolution = 0, yResolution = 0;
  std::string resolutionFrom;  // "file", "--dpi", "--set-dpi" or "none"; '' not settled
  bool applied = false;       // the analysis settings below were applied
  uint16_t lowerThreshold = 0, upperThreshold = 0;
  uint8_t binaryOperation = opNone;
  uint8_t coefficient = 0;
  bool inverted = false;      // its polarity was flipped
  std::string polarity;       // Otsu's thresholds: the object's side, "dark" or "light"; '' none
  std::string polarityFrom;   // what chose it: "border", "--polarity", "--invert" or "settings"
  std::string regionName;     // --roi: the region measured ('' the whole image)
  uint32_t region[4] = {0, 0, 0, 0};  // its left, top, width and height in pixels
  uint32_t excluded = 0;      // rectangles made background (--exclude)
  ManifestOutcome outcome = manifestFailed;
  std::string reason;         // why refused or failed; '' otherwise
  uint32_t rowsRead = 0;      // rows analysed
  bool haveTotals = false;
  ImageResults totals;
  std::vector<std::string> warnings;  // said on standard error too: what may make its numbers wrong
  std::vector<std::string> flags;     // the warnings' short names, for the per-image table
  bool haveTraits = false;            // --traits, and the image was reported
  Traits traits;                      // the sums over its accepted objects (refused: none)
};

// Everything else in force for the run.
struct ManifestRun {
  std::string version;
  std::vector<std::string> arguments;  // the program name and the options that decide the numbers
  Settings settings;                   // from the settings file and the options
  std::string settingsFile;            // '' = none found
  std::string settingsDigest;          // SHA-256 of the settings file; '' none
  double bandHeight = 0;               // 0 = the default of each image's unit
  uint32_t overlaySize = 0;
  std::string thresholds = "given";  // or "otsu": each image's own
  std::string channel = "none";      // how a colour image is read as grey; none: refused
  std::vector<std::string> traitClasses;  // --traits: the diameter classes' names; empty: no traits
  std::string pruning;                    // --traits: the skeleton's pruning, in words
  std::string regionFile;        // --roi-file: its name ('' none) and the SHA-256 of the regions it held
  std::string regionFileDigest;
};

// The document's head, up to the first image.
std::string manifestHead(const ManifestRun& run);

// The head's "settings", a JSON object on one line.
std::string manifestSettings(const ManifestRun& run);

// The line of one image, without separator or line end.
std::string manifestImageLine(const ManifestImage& image);

// The image's header and the settings in force for it into its record, as
// both programs fill it once the image is open and its thresholds settled.
void recordImageHeader(ManifestImage& image, const ImageInfo& header, const Settings& inForce);

// The reader that read the image's rows, as the record names it ("strips":
// filum's own reader).
std::string recordReaderName(const ImageInfo& header);

// What goes before image line index (from 0).
std::string manifestSeparator(std::size_t index);

// The document's tail, after the last image.
std::string manifestTail();

// ---- the per-image table ----------------------------------------------------
// One CSV row per image, made from its manifest line and the run's record,
// for scripts: its file, the settings applied, its totals, what the size
// filters ignored and its outcome.

// The header line with its CR LF; with the root traits' columns when
// traitClasses names their classes.
std::string imagesCsvHeaderLine(const std::vector<std::string>& traitClasses = {});
// The row of one image's manifest line, with its CR LF.
std::string imagesCsvRow(const std::string& imageLine, const ManifestRun& run);

// ---- parts of a run ----------------------------------------------------------
// A run over part K of N consecutive parts of a list (--part K/N) ends each
// output with what --merge needs to check it: the text outputs with one
// closing line, the manifest with a "part" member after its images.

struct RunPart {
  unsigned index = 0, count = 0;  // part index of count, from 1
  std::string run;                // SHA-256 of the manifest head: the program, its settings and options
  uint64_t images = 0;            // images of the part
  uint64_t bytes = 0;             // a text output: bytes between its header line and the closing line
  // SHA-256 of the part's own bytes (a text output's between its header and
  // closing lines, a manifest's before its tail) and of the fields above
  // (partDigest), so that a part changed in place, with a count changed or
  // under another part's closing line is told
  std::string digest;
};

// The part's digest from the fields of part and the digest of its bytes.
std::string partDigest(const RunPart& part, const std::string& bytesDigest);

// "#filum-batch part K/N run HEX images M bytes B digest HEX" and CR LF.
std::string partClosingLine(const RunPart& part);
// Reads a closing line (with its line end). false: it is none.
bool readPartClosingLine(const std::string& line, RunPart* part);

// The tail of a part's manifest, with its "part" member.
std::string manifestPartTail(const RunPart& part);

// The tail of a manifest whose run did not finish (a stop signal, a full
// disk): a whole JSON document of the images done that says it is
// incomplete, which --merge refuses.
std::string manifestIncompleteTail();

// The run's digest: SHA-256 of its manifest head, in hex.
std::string runDigest(const ManifestRun& run);

// ---- checking a manifest part, a line at a time ---------------------------------
// A manifest is its head (up to and with the line '  "images": ['), one line
// per image, and its tail. JSON nested deeper than a manifest's few levels
// is refused before it is parsed.

// The head, as read: false when it is not a manifest head (*error says why).
bool checkManifestHead(const std::string& head, std::string* error);
// One image's line without its separator: a JSON object with the fields of
// an image, written as filum-batch writes it. false: *error says why.
bool checkManifestImageLine(const std::string& line, std::string* error);
// The tail after the last image line: a part's tail gives *part. false:
// not the tail of a part (an incomplete or whole run's, or no tail).
bool readManifestPartTail(const std::string& tail, RunPart* part, std::string* error);
