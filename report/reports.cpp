#include "report/reports.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "core/state.h"
#include "platform/os/system.h"

static const char* const lineEnd = "\r\n";
static const char* const superscriptTwo = "\xC2\xB2";  // UTF-8 of U+00B2

static std::string format(const char* pattern, ...) {
  char buffer[512];
  va_list args;
  va_start(args, pattern);
  int n = std::vsnprintf(buffer, sizeof buffer, pattern, args);
  va_end(args);
  if (n < 0) return std::string();
  if (static_cast<std::size_t>(n) < sizeof buffer) return std::string(buffer, static_cast<std::size_t>(n));
  // a value too wide for the buffer: format again into a string of the right size
  std::string text(static_cast<std::size_t>(n) + 1, '\0');
  va_start(args, pattern);
  std::vsnprintf(text.data(), text.size(), pattern, args);
  va_end(args);
  text.resize(static_cast<std::size_t>(n));
  return text;
}

ImageResults imageResults(const AnalysisRun& run) {
  ImageResults r;
  r.name = currentImageName();
  r.width = app.image.width;
  r.height = app.image.height;
  r.xResolution = app.image.xResolution;
  r.yResolution = app.image.yResolution;
  r.unit = app.image.resolutionUnit;
  r.acceptedPixels = run.acceptedPixels;
  r.objectPixelTotal = run.objectPixelTotal;
  r.objectCount = run.objectCount;
  r.totalPerimeter = run.totalPerimeter;
  r.totalArea = run.totalArea;
  r.totalLength = run.totalLength;
  r.lumpedWidth = run.totalLength > 0 ? run.totalArea / run.totalLength : 0.0;
  r.ignoredCount = run.ignoredCount;
  r.ignoredPixels = run.ignoredPixels;
  r.ignoredArea = run.ignoredArea;
  r.ignoredLength = run.ignoredLength;
  double pixels = double(r.width) * double(r.height);
  r.areaPercent = pixels > 0 ? double(run.objectPixelTotal) / pixels * 100.0 : 0.0;
  return r;
}

std::vector<std::string> screenSummaryLines(const ImageResults& r) {
  std::vector<std::string> lines;
  lines.push_back(lineSafeName(r.name) + ":");
  lines.push_back("");
  lines.push_back(format("  width       = %7u,  X-resolution = %7.2f pixels per %s", r.width, r.xResolution,
                         r.unit.c_str()));
  lines.push_back(format("  height      = %7u,  Y-resolution = %7.2f pixels per %s", r.height, r.yResolution,
                         r.unit.c_str()));
  std::string area = format("  Area        = %8lld pixels", static_cast<long long>(r.acceptedPixels));
  if (r.objectPixelTotal != r.acceptedPixels)
    area += format(",  pixel count = %7lld", static_cast<long long>(r.objectPixelTotal));
  lines.push_back(area);
  lines.push_back(format("              = %8.3f %s%s    (%7.3f%% of image)", r.totalArea, r.unit.c_str(),
                         superscriptTwo, r.areaPercent));
  lines.push_back("");
  lines.push_back(format("  Number of objects = %4u", r.objectCount));
  lines.push_back(format("  Total Perimeter   = %9.4f %s", r.totalPerimeter, r.unit.c_str()));
  lines.push_back(format("  Total Length      = %9.4f %s", r.totalLength, r.unit.c_str()));
  lines.push_back(format("  Lumped Width      = %9.4f %s", r.lumpedWidth, r.unit.c_str()));
  lines.push_back("");
  return lines;
}

std::string lineSafeName(const std::string& name) {
  std::string safe;
  for (unsigned char c : name) {
    if (c == '\n') safe += "\\n";
    else if (c == '\r') safe += "\\r";
    else if (c == '\t') safe += "\\t";
    else if (c < 0x20 || c == 0x7F) {
      static const char digits[] = "0123456789ABCDEF";
      safe += "\\x";
      safe += digits[c >> 4];
      safe += digits[c & 0x0F];
    } else {
      safe += char(c);
    }
  }
  return safe;
}

std::string summaryLine(const ImageResults& r, bool withName) {
  std::string line;
  if (withName) {
    // the name and its colon, then blanks so that the count starts at column 16
    line = lineSafeName(r.name) + ":";
    while (line.size() < 14) line += ' ';
    line += ' ';
  }
  line += format("%5u %10.4f %10.4f %10.4f %10.4f", r.objectCount, r.totalPerimeter, r.totalArea,
                 r.totalLength, r.lumpedWidth);
  return line;
}

std::string summaryHeaderLine() { return "FileName,  # Objects, Perimeter,      Area,    Length,     Width"; }

// Slope and intercept: 3 decimals below 1000, else scientific, 9 characters.
static void appendFitNumber(std::string& out, float value) {
  char buffer[64];
  if (std::fabs(value) < 1000.0f) std::snprintf(buffer, sizeof buffer, "%9.3f", double(value));
  else std::snprintf(buffer, sizeof buffer, "%9.2E", double(value));
  out += buffer;
}

// Appends one field of a per-object line. A value wider than its column
// (resolutions of 1e-9 or 1e9 make 18-digit numbers) would run into the
// column before it, so a field that does not begin with a blank gets one:
// readers that split the line at blanks still find every column.
static void appendField(std::string& line, const char* text) {
  if (!line.empty() && text[0] != ' ') line += ' ';
  line += text;
}

std::string formatObjectLine(const ObjectMeasures& object, bool positionColumns, bool slopeColumns) {
  char buffer[128];
  std::snprintf(buffer, sizeof buffer, "%8u", object.number);
  std::string line = buffer;
  for (double value : {object.perimeter, object.area, object.length, object.width}) {
    std::snprintf(buffer, sizeof buffer, "%10.4f", value);
    appendField(line, buffer);
  }
  if (positionColumns) {
    for (double value : {object.top, object.end, object.left, object.right}) {
      std::snprintf(buffer, sizeof buffer, "%7.1f", value);
      appendField(line, buffer);
    }
  }
  if (slopeColumns) {
    if (object.hasFit) {
      std::string slope;
      appendFitNumber(slope, object.slope);
      appendField(line, slope.c_str());
      line += ' ';
      appendFitNumber(line, object.intercept);
      std::snprintf(buffer, sizeof buffer, " %8.4f", double(object.r2));
      line += buffer;
    } else {
      line += "   ------    ------    -----";
    }
  }
  return line;
}

std::string objectHeaderLine(bool positionColumns, bool slopeColumns) {
  std::string line = "Object #, Perimeter,  Area,     Length,   Width";
  if (positionColumns) line += ",   Top,   End,   Left,  Rt";
  if (slopeColumns) line += std::string(",     Slope    Intercept r") + superscriptTwo;
  line += ":";
  return line;
}

std::string csvField(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

// The text files' blocks belong together: a failed write ends the run
// (failureStopsRun of report/outputfile.h, which is writeOrDie).
static void writeLine(std::FILE* file, const std::string& text, const std::string& what) {
  writeOrDie(file, text + lineEnd, what);
}

// What a failed write names: the file's kind and, when known, its name.
static std::string summaryWhat(const OutputFiles& files) { return "summary file " + files.summaryFileName; }
static std::string objectWhat(const OutputFiles& files) { return "per-object file " + files.objectFileName; }

void writeSummaryHeader(const OutputFiles& files) { writeLine(files.summaryFile, summaryHeaderLine(), summaryWhat(files)); }

void writeObjectHeader(const OutputFiles& files) {
  writeLine(files.objectFile, objectHeaderLine(app.settings.positionColumns, app.settings.slopeColumns),
            objectWhat(files));
}

void writeObjectBlockStart(const OutputFiles& files) {
  if (files.objectFileOpen) writeLine(files.objectFile, lineSafeName(currentImageName()) + ":", objectWhat(files));
}

void writeObjectLine(const OutputFiles& files, const ObjectMeasures& object) {
  if (!files.objectFileOpen || files.objectFile == nullptr) return;
  writeLine(files.objectFile, formatObjectLine(object, app.settings.positionColumns, app.settings.slopeColumns),
            objectWhat(files));
}

void writeImageReports(const OutputFiles& files, const ImageResults& results, SummaryLinesHook showLines,
                       void* user) {
  std::vector<std::string> lines = screenSummaryLines(results);
  if (showLines != nullptr) {
    showLines(lines, user);
  } else {
    for (const std::string& line : lines) writeOrDie(stdout, line + "\n", "standard output");
  }

  // the summary line; in the shared form it goes into the per-object block below
  if (files.summaryFileOpen && !files.sharedOutputFile) {
    writeLine(files.summaryFile, summaryLine(results, true), summaryWhat(files));
    flushOrDie(files.summaryFile, summaryWhat(files));
  }

  // the end of the per-object block: only a summary file makes it end in an
  // empty line, so without one the blocks follow each other directly
  if (files.summaryFileOpen) {
    if (files.sharedOutputFile && files.objectFileOpen) {
      writeLine(files.objectFile, "Summary of " + lineSafeName(results.name) + ":", objectWhat(files));
      writeLine(files.objectFile, summaryLine(results, false), objectWhat(files));
      flushOrDie(files.objectFile, objectWhat(files));
    }
    if (files.objectFileOpen) {
      writeLine(files.objectFile, "", objectWhat(files));
      flushOrDie(files.objectFile, objectWhat(files));
    }
  }
}
