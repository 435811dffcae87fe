// The results of one image: the screen summary, the line of the image data
// summary file, the per-object file's block around the object lines, and
// the header lines of both files.
//
// Every text here is built as a string first, so that the interactive
// program, filum-batch and the tests share one formatter. Files get CR LF
// line ends and UTF-8 text (the superscript two is "²"); the screen summary
// is returned as lines without ends, for the caller to place (the
// interactive program at column 3, row 4; filum-batch on standard output).
//
// Number forms: n:w is an integer right-aligned in w characters, x:w:d a
// real with d decimals right-aligned in w characters; a value that needs
// more characters takes them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "files/outputfiles.h"
#include "measure/measures.h"
#include "measure/objects.h"

// ---- the values reported ---------------------------------------------------

struct ImageResults {
  std::string name;  // the image's name without directory
  uint32_t width = 0, height = 0;
  double xResolution = 1.0, yResolution = 1.0;
  std::string unit = "pixel";
  int64_t acceptedPixels = 0;    // pixels of accepted objects
  int64_t objectPixelTotal = 0;  // object pixels seen, minus those of ignored objects
  uint32_t objectCount = 0;
  double totalPerimeter = 0, totalArea = 0, totalLength = 0;
  double lumpedWidth = 0;  // totalArea / totalLength, 0 when there is no length
  double areaPercent = 0;  // objectPixelTotal / (width x height) x 100
  // the objects the size filters ignored
  uint32_t ignoredCount = 0;
  int64_t ignoredPixels = 0;
  double ignoredArea = 0, ignoredLength = 0;
};

// The results of a finished analysis of the current image (app.image and
// currentImageName()).
ImageResults imageResults(const AnalysisRun& run);

// ---- texts -------------------------------------------------------------------

// The twelve lines of the screen summary (three of them empty).
std::vector<std::string> screenSummaryLines(const ImageResults& results);

// The image data summary line: name, ": " and blanks to 15 characters, then
// the count and the four totals. withName false: the numbers alone (the
// form written into a shared per-object file).
std::string summaryLine(const ImageResults& results, bool withName);

// The per-object line: number, perimeter, area, length and width, then the
// position (Top, End, Left, Rt) and the fit (slope and intercept with 3
// decimals below 1000, else scientific; r² with 4; dashes without a fit)
// when their columns are wanted.
std::string formatObjectLine(const ObjectMeasures& object, bool positionColumns, bool slopeColumns);

// "FileName,  # Objects, Perimeter,      Area,    Length,     Width"
std::string summaryHeaderLine();

// "Object #, Perimeter,  Area,     Length,   Width" with the optional column
// titles and the closing ":".
std::string objectHeaderLine(bool positionColumns, bool slopeColumns);

// An image's name as the text files and the screen summary write it: a
// control character (a line end in a file name) becomes an escape (\n, \r,
// \t, \xHH), so that one image stays one line.
std::string lineSafeName(const std::string& name);

// A CSV field (RFC 4180): quoted when it holds a comma, a quote or a line
// end, its quotes doubled.
std::string csvField(const std::string& text);

// ---- writing the files --------------------------------------------------------
// Every write goes through writeOrDie/flushOrDie: an I/O error on an output
// file ends the program with "Runtime error N".

// The summary file's header line (files.summaryFile).
void writeSummaryHeader(const OutputFiles& files);

// The per-object file's header line for the column settings in force.
void writeObjectHeader(const OutputFiles& files);

// The first line of the image's block in the per-object file, when it is open.
void writeObjectBlockStart(const OutputFiles& files);

// An accepted object's line in the per-object file, when it is open, for
// the column settings in force.
void writeObjectLine(const OutputFiles& files, const ObjectMeasures& object);

// Where the screen summary goes: a function that receives its lines, or
// nullptr for standard output, one line each.
using SummaryLinesHook = void (*)(const std::vector<std::string>& lines, void* user);

// The screen summary, the summary line (to the summary file, or into the
// shared per-object file) and the end of the per-object block, in that order.
void writeImageReports(const OutputFiles& files, const ImageResults& results, SummaryLinesHook showLines = nullptr,
                       void* user = nullptr);
