// JSON by nlohmann's library, with insertion-ordered objects so that the
// fields read in a natural order. Text that is not UTF-8 (a file name in
// another encoding) is written with replacement characters rather than
// stopping the run.
#include "report/manifest.h"

#include <cstdio>
#include <nlohmann/json.hpp>

#include "core/names.h"
#include "image/linereader.h"
#include "report/columns.h"

using Json = nlohmann::ordered_json;

namespace {

// A resolution in pixels per cm turns into the side of a pixel in mm as mmPerCm / xResolution: 400
// pixels per cm give 10 / 400 = 0.025 mm.
constexpr double mmPerCm = 10;

// Compact output on one line, with line breaks inside strings escaped, which is what lets an image
// be one line of the document. The check functions parse a text and compare it with what this
// writes, so a change of style here makes manifests already written fail those checks.
std::string dumped(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

// The order of the assignments is the order in the document, and the result goes through
// manifestHead into runDigest. Adding, moving or renaming a member therefore changes the digest of
// the run.
Json settingsJson(const ManifestRun& run) {
  const Settings& s = run.settings;
  Json j = Json::object();
  j["settingsFile"] = run.settingsFile;
  j["settingsDigest"] = run.settingsDigest.empty() ? Json(nullptr) : Json(run.settingsDigest);
  j["thresholds"] = run.thresholds;
  j["lowerThreshold"] = s.lowerThreshold;
  j["upperThreshold"] = s.upperThreshold;
  j["binaryOperation"] = operationName(s.binaryOperation);
  j["coefficient"] = s.testCoefficient;
  j["minObjectArea"] = s.minObjectArea;
  j["minLengthWidthRatio"] = s.minLengthWidthRatio;
  j["invertImage"] = s.invertImage;
  j["positionColumns"] = s.positionColumns;
  j["slopeColumns"] = s.slopeColumns;
  j["forceInspection"] = s.forceInspection;
  j["graphicsDuringAnalysis"] = s.graphicsDuringAnalysis;
  j["pauseBetweenImages"] = s.pauseBetweenImages;
  // The member is a number when a height was set and a sentence when it is 0, so whoever reads it
  // must expect either type.
  if (run.bandHeight > 0) j["bandHeight"] = run.bandHeight;
  else j["bandHeight"] = "default: 1 cm, or 100 pixels for an image without resolution";
  j["channel"] = run.channel;
  j["overlaySize"] = run.overlaySize;
  // Written only with trait classes, so that a run without them has the same head, and the same
  // digest, whatever pruning holds.
  if (!run.traitClasses.empty()) j["pruning"] = run.pruning;
  // The digest stands beside the name, so a region file with other contents under the same name
  // still gives another run digest.
  if (!run.regionFile.empty()) {
    j["roiFile"] = run.regionFile;
    j["roiFileDigest"] = run.regionFileDigest;
  }
  return j;
}

const char* outcomeName(ManifestOutcome outcome) {
  switch (outcome) {
    case manifestAnalysed: return "analysed";
    case manifestCut: return "cut";
    case manifestRefused: return "refused";
    default: return "failed";
  }
}

// The members of a head, in order.
const char* const headKeys[] = {"program", "version", "commandLine", "settings"};

// The line breaks are laid out by hand around compact values. The text stops inside the open
// images list and is no whole JSON until a tail closes it. checkManifestHead rebuilds a head with
// this same function and compares, so writer and check cannot drift apart.
std::string headText(const Json& program, const Json& version, const Json& arguments, const Json& settings) {
  return "{\n  \"program\": " + dumped(program) + ",\n  \"version\": " + dumped(version) +
         ",\n  \"commandLine\": " + dumped(arguments) + ",\n  \"settings\": " + dumped(settings) +
         ",\n  \"images\": [";
}

}  // namespace

std::string manifestHead(const ManifestRun& run) {
  return headText("filum-batch", run.version, Json(run.arguments), settingsJson(run));
}

std::string manifestSettings(const ManifestRun& run) { return dumped(settingsJson(run)); }

// The comma goes before a line, not after it, so an image can be written before it is known
// whether another follows, and a tail can come after any of them.
std::string manifestSeparator(std::size_t index) { return index == 0 ? "\n    " : ",\n    "; }

// Closes the list and the object that headText opened. Directly after a head it leaves an empty
// list, which is still valid JSON.
std::string manifestTail() { return "\n  ]\n}\n"; }

namespace {

// A cell's value as the manifest holds it.
Json cellJson(const CellValue& value, CellFormat format) {
  // A flag is carried in count, where any value but 0 is true. The real format leaves the switch
  // for the return at the end.
  switch (format) {
    case CellFormat::text: return Json(std::string(value.text));
    case CellFormat::count: return Json(value.count);
    case CellFormat::flag: return Json(value.count != 0);
    case CellFormat::single: return Json(value.single);
    case CellFormat::real: break;
  }
  return Json(value.real);
}

// An image's traits, a member for every column of traitColumnTable (a
// list over the classes for a column by class); "refused" when it has none.
Json traitsJson(const Traits& t) {
  // A string in place of the object: traitCells tests for an object and so leaves this image's
  // trait cells empty.
  if (t.refused) return Json("refused");
  Json j = Json::object();
  for (const TraitColumn& column : traitColumnTable) {
    if (!column.byClass) {
      j[column.member] = cellJson(column.value(t, 0), column.format);
      continue;
    }
    Json values = Json::array();
    // The place in the list is the class number, which traitCells uses again to find the value for
    // each class column.
    for (int k = 0; k < t.classes; ++k) values.push_back(cellJson(column.value(t, k), column.format));
    j[column.member] = values;
  }
  return j;
}

// An image's totals: the totals' members of imageColumns in their places.
Json totalsJson(const ImageResults& r) {
  Json t = Json::object();
  // The order comes from totalsPlace, not from the table: columns A, B, C with places 2, 0, 1 are
  // written B, C, A. The table is searched once per place because the JSON object keeps the order
  // of insertion.
  for (int place = 0; place < totalsMemberCount(); ++place)
    for (const ImageColumn& column : imageColumns)
      if (column.source == ImageSource::totals && column.totalsPlace == place)
        t[column.member] = cellJson(column.total(r), column.format);
  return t;
}

}  // namespace

// Some members are null when unknown and others are left out. For the table both come to the same,
// since memberOf gives null for a missing member.
std::string manifestImageLine(const ManifestImage& m) {
  Json j = Json::object();
  j["path"] = m.path;
  // Null keeps a size that is not known apart from an empty file, which has size 0.
  j["size"] = m.sized ? Json(m.size) : Json(nullptr);
  j["sha256"] = m.sha256.empty() ? Json(nullptr) : Json(m.sha256);
  j["reader"] = m.reader.empty() ? Json(nullptr) : Json(m.reader);
  if (m.headerRead) {
    j["width"] = m.width;
    j["height"] = m.height;
    j["bitsPerSample"] = m.bitsPerSample;
    j["unit"] = m.unit;
    j["xResolution"] = m.xResolution;
    j["yResolution"] = m.yResolution;
    // the side of a pixel, to set against the class edges; none without a resolution
    j["pixelSize"] = m.unit == "cm" && m.xResolution > 0 ? Json(mmPerCm / m.xResolution) : Json(nullptr);
    if (!m.resolutionFrom.empty()) j["resolutionFrom"] = m.resolutionFrom;
  }
  // The presence of lowerThreshold in the line is also how imageCell tells that the settings were
  // applied, so it must stay inside this condition.
  if (m.applied) {
    j["lowerThreshold"] = m.lowerThreshold;
    j["upperThreshold"] = m.upperThreshold;
    j["binaryOperation"] = operationName(m.binaryOperation);
    j["coefficient"] = m.coefficient;
    j["inverted"] = m.inverted;
    if (!m.polarity.empty()) {
      j["polarity"] = m.polarity;
      j["polarityFrom"] = m.polarityFrom;
    }
    if (!m.regionName.empty()) {
      Json r = Json::object();
      r["name"] = m.regionName;
      r["left"] = m.region[0];
      r["top"] = m.region[1];
      r["width"] = m.region[2];
      r["height"] = m.region[3];
      j["roi"] = r;
    }
    if (m.excluded > 0) j["excluded"] = m.excluded;
  }
  j["outcome"] = outcomeName(m.outcome);
  if (!m.reason.empty()) j["reason"] = m.reason;
  // Refused and failed images get no row count, even if the record holds one.
  if (m.outcome == manifestAnalysed || m.outcome == manifestCut) j["rowsRead"] = m.rowsRead;
  if (m.haveTotals) j["totals"] = totalsJson(m.totals);
  if (m.haveTraits) j["traits"] = traitsJson(m.traits);
  if (!m.warnings.empty()) {
    j["warnings"] = Json(m.warnings);
  }
  if (!m.flags.empty()) {
    // Joined into one string, so the names fit a single table cell: two flags a and b become a;b.
    std::string flags;
    for (const std::string& flag : m.flags) flags += (flags.empty() ? "" : ";") + flag;
    j["flags"] = flags;
  }
  return dumped(j);
}

namespace {

// Nesting deeper than this is no manifest: its deepest values (an image's
// totals inside the list inside the document) lie at depth 4.
constexpr int maxManifestDepth = 8;

// Whether text nests objects and arrays at most limit deep (strings skipped).
bool depthWithin(const std::string& text, int limit) {
  int depth = 0;
  bool inString = false, escaped = false;
  // Brackets are counted, not matched, since the parser finds those that do not pair. The text
  // {"a":[1]} reaches depth 2, so it passes a limit of 2 and fails a limit of 1.
  for (char c : text) {
    if (inString) {
      // The character after a backslash is passed over whatever it is, so an escaped quote does
      // not end the string, while a quote after an escaped backslash does.
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') inString = false;
      continue;
    }
    if (c == '"') inString = true;
    else if (c == '{' || c == '[') {
      if (++depth > limit) return false;
    } else if (c == '}' || c == ']') {
      --depth;
    }
  }
  return true;
}

// Too deep and malformed both come back as a discarded value, without an exception, so callers
// need one test for the two.
Json parsedWithin(const std::string& text, int limit) {
  if (!depthWithin(text, limit)) return Json(Json::value_t::discarded);
  return Json::parse(text, nullptr, false);
}

}  // namespace

std::string imagesCsvHeaderLine(const std::vector<std::string>& traitClasses) {
  std::string line;
  for (const ImageColumn& column : imageColumns) {
    // A column without a name has no place in the table. imagesCsvRow skips the same ones, which
    // keeps the cells under their headings.
    if (column.name == nullptr) continue;
    if (!line.empty()) line += ',';
    line += column.name;
  }
  return line + (traitClasses.empty() ? std::string() : traitColumnsHeader(traitClasses)) + "\r\n";
}

namespace {

// Writes a parsed JSON value as a cell. Seventeen significant digits are enough to read the same
// double back, so 0.1 becomes 0.10000000000000001 and 2.0 becomes 2. The library writes a number
// that is not finite as null, which ends here as an empty cell.
std::string csvNumber(const Json& value) {
  if (value.is_null()) return "";
  if (value.is_number_float()) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.17g", value.get<double>());
    return buffer;
  }
  if (value.is_boolean()) return value.get<bool>() ? "1" : "0";
  if (value.is_string()) return csvField(value.get<std::string>());
  return value.dump();
}

// A member of an object, null when missing.
Json memberOf(const Json& object, const char* key) {
  // On a value that is not an object, find gives end, so a null or a string passed in yields null
  // and does not throw.
  auto it = object.find(key);
  return it == object.end() ? Json(nullptr) : *it;
}

// The root traits' cells of an image's row: empty when it has none.
std::string traitCells(const Json& traits, std::size_t classes) {
  std::string row;
  const bool have = traits.is_object();
  for (const TraitColumn& column : traitColumnTable) {
    const Json values = have ? memberOf(traits, column.member) : Json(nullptr);
    if (!column.byClass) {
      row += "," + (have ? csvNumber(values) : std::string());
      continue;
    }
    // The count comes from the run's classes, not from the list: with 3 classes and a list of 2
    // the third cell is empty, and the row keeps the width of the header.
    for (std::size_t k = 0; k < classes; ++k)
      row += "," + (values.is_array() && k < values.size() ? csvNumber(values[k]) : std::string());
  }
  return row;
}

// One cell of an image's row, without its comma.
std::string imageCell(const ImageColumn& column, const Json& image, const Json& totals, const std::string& path,
                      const ManifestRun& run) {
  switch (column.source) {
    case ImageSource::path: return csvField(path);
    // The part after the last slash, or the whole path when it has none: scans/a.tif gives a.tif.
    case ImageSource::name: {
      const std::size_t slash = path.rfind('/');
      return csvField(slash == std::string::npos ? path : path.substr(slash + 1));
    }
    case ImageSource::image: return csvNumber(memberOf(image, column.member));
    case ImageSource::totals: return csvNumber(memberOf(totals, column.member));
    case ImageSource::run: break;
  }
  // the settings' cells are empty when the image's settings were not applied
  if (column.kind == ColumnKind::setting && !image.contains("lowerThreshold")) return "";
  // These cells come from the run's record and not from the image line, so the row is right only
  // with the record of the run that wrote the line.
  return formattedCell(column.run(run), column.format);
}

}  // namespace

// A line that does not parse as an object gives an empty string without even a line end, which the
// caller can tell from a row.
std::string imagesCsvRow(const std::string& imageLine, const ManifestRun& run) {
  const Json image = Json::parse(imageLine, nullptr, false);
  if (image.is_discarded() || !image.is_object()) return "";
  const Json totals = memberOf(image, "totals");
  const Json none = Json::object();
  // An empty object stands in for missing totals, so their cells are empty but their commas are
  // still written.
  const Json& t = totals.is_object() ? totals : none;
  const std::string path = memberOf(image, "path").is_string() ? image["path"].get<std::string>() : "";
  std::string row;
  // A flag rather than a test for an empty row: if the first cell were empty, that test would drop
  // the comma after it and shift the row.
  bool first = true;
  for (const ImageColumn& column : imageColumns) {
    if (column.name == nullptr) continue;
    if (!first) row += ',';
    first = false;
    row += imageCell(column, image, t, path, run);
  }
  if (!run.traitClasses.empty()) row += traitCells(memberOf(image, "traits"), run.traitClasses.size());
  return row + "\r\n";
}

namespace {

// Shared by the closing line and the digest, so whatever the line states is also covered by the
// digest. The digest itself is left out, as it is computed from this text.
std::string partFields(const RunPart& part) {
  return "#filum-batch part " + std::to_string(part.index) + "/" + std::to_string(part.count) + " run " + part.run +
         " images " + std::to_string(part.images) + " bytes " + std::to_string(part.bytes);
}

}  // namespace

// The byte count takes part although manifestPartTail does not write it, so for a manifest both
// the writer and the checker must hold the same value in bytes.
std::string partDigest(const RunPart& part, const std::string& bytesDigest) {
  return digestOfText(partFields(part) + " " + bytesDigest);
}

// The digest must already be set in part, from partDigest, with the other fields final.
std::string partClosingLine(const RunPart& part) { return partFields(part) + " digest " + part.digest + "\r\n"; }

bool readPartClosingLine(const std::string& line, RunPart* part) {
  // Room for 64 hex digits and the closing zero, matching the width of 64 in the scan below.
  char run[65] = {}, digest[65] = {};
  unsigned index = 0, count = 0;
  unsigned long long images = 0, bytes = 0;
  int used = 0;
  // The count of 6 leaves out %n, which stores how many characters were used so that the rest can
  // be compared with CR LF.
  if (std::sscanf(line.c_str(), "#filum-batch part %u/%u run %64[0-9a-f] images %llu bytes %llu digest %64[0-9a-f]%n",
                  &index, &count, run, &images, &bytes, digest, &used) != 6)
    return false;
  // The scan is lenient about spaces, signs and leading zeros, so the values go into a local
  // record that is written out again and compared: part 02/3 scans as 2/3 but does not match. The
  // caller's record stays untouched on failure.
  RunPart read;
  read.index = index;
  read.count = count;
  read.run = run;
  read.images = images;
  read.bytes = bytes;
  read.digest = digest;
  // the line must be exactly what partClosingLine writes
  if (line.compare(std::size_t(used), std::string::npos, "\r\n") != 0 || partClosingLine(read) != line) return false;
  *part = read;
  return true;
}

// Closes the image list and adds one more member to the document. readManifestPartTail rebuilds
// the tail with this function, so the members and their order must agree with what it reads.
std::string manifestPartTail(const RunPart& part) {
  Json j = Json::object();
  j["index"] = part.index;
  j["of"] = part.count;
  j["run"] = part.run;
  j["images"] = part.images;
  j["digest"] = part.digest;
  return "\n  ],\n  \"part\": " + dumped(j) + "\n}\n";
}

// Valid JSON in itself. readManifestPartTail recognises it by comparing the whole text, so its
// wording is part of the format.
std::string manifestIncompleteTail() {
  return "\n  ],\n  \"incomplete\": \"the run stopped before its last image: the images above are those done\"\n}\n";
}

// Version, arguments and settings all take part, so parts run with a different threshold, for
// example, have different digests.
std::string runDigest(const ManifestRun& run) { return digestOfText(manifestHead(run)); }

bool checkManifestHead(const std::string& head, std::string* error) {
  // The head ends inside the open list, so the two brackets complete it for the parser.
  Json doc = parsedWithin(head + "]}", maxManifestDepth);
  if (doc.is_discarded() || !doc.is_object()) {
    *error = "does not begin as a manifest of filum-batch does";
    return false;
  }
  // This comes before the members are read with [], which on an object that is not const would
  // insert a missing key as null.
  for (const char* key : headKeys)
    if (!doc.contains(key)) {
      *error = std::string("has no \"") + key + "\": not a manifest of filum-batch";
      return false;
    }
  if (doc["program"] != "filum-batch" || !doc["commandLine"].is_array() || !doc["settings"].is_object()) {
    *error = "is not a manifest of filum-batch";
    return false;
  }
  // Writing the head again from its four values catches what parsing lets through: other spacing,
  // another order or an additional member. It must also end right at the opening bracket, with no
  // line end after it.
  if (headText(doc["program"], doc["version"], doc["commandLine"], doc["settings"]) != head) {
    *error = "has a head that filum-batch did not write";
    return false;
  }
  return true;
}

bool checkManifestImageLine(const std::string& line, std::string* error) {
  Json image = parsedWithin(line, maxManifestDepth);
  if (image.is_discarded() || !image.is_object() || !image.contains("path") || !image["path"].is_string() ||
      !image.contains("outcome") || !image["outcome"].is_string()) {
    *error = "holds a line that is no image of a manifest";
    return false;
  }
  // Members keep the order they were read in, so this compares the spelling: a space after a
  // colon, or a number written in another form, is enough to refuse the line.
  if (dumped(image) != line) {
    *error = "holds an image line that filum-batch did not write";
    return false;
  }
  return true;
}

bool readManifestPartTail(const std::string& tail, RunPart* part, std::string* error) {
  // Tested first so that a run that stopped early gets its own message and not the general one
  // about the ending.
  if (tail == manifestIncompleteTail()) {
    *error = "is the manifest of a run that did not finish";
    return false;
  }
  const std::string start = "\n  ],\n  \"part\": ", end = "\n}\n";
  // The length test stands before the last comparison and the substr below because both subtract
  // sizes, which would wrap around on a shorter tail.
  if (tail == manifestTail() || tail.rfind(start, 0) != 0 || tail.size() < start.size() + end.size() ||
      tail.compare(tail.size() - end.size(), end.size(), end) != 0) {
    *error = tail == manifestTail() ? "is the manifest of a whole run, not of a part (--part K/N)"
                                    : "does not end as a manifest of filum-batch does";
    return false;
  }
  // What lies between the fixed start and end is the part object alone. It is flat, so a depth of
  // 2 is ample.
  Json j = parsedWithin(tail.substr(start.size(), tail.size() - start.size() - end.size()), 2);
  // The type tests refuse negative and fractional numbers and make the conversions below free of
  // exceptions.
  if (j.is_discarded() || !j.is_object() || !j.contains("index") || !j["index"].is_number_unsigned() ||
      !j.contains("of") || !j["of"].is_number_unsigned() || !j.contains("run") || !j["run"].is_string() ||
      !j.contains("images") || !j["images"].is_number_unsigned() || !j.contains("digest") || !j["digest"].is_string()) {
    *error = "has a \"part\" that filum-batch did not write";
    return false;
  }
  // The record is filled before the last check, so its values count only when the function returns
  // true. Its bytes field is not touched.
  part->index = j["index"].get<unsigned>();
  part->count = j["of"].get<unsigned>();
  part->run = j["run"].get<std::string>();
  part->images = j["images"].get<uint64_t>();
  part->digest = j["digest"].get<std::string>();
  // Also catches a number too large for its field: with a 32-bit unsigned, an index of 4294967297
  // becomes 1, is written back as 1 and no longer matches.
  if (manifestPartTail(*part) != tail) {
    *error = "has a \"part\" that filum-batch did not write";
    return false;
  }
  return true;
}

// Sets both headerRead and applied, so manifestImageLine writes the two groups of members. Where
// the resolution came from, the polarity, the region and the excluded count are not set here and
// remain for the caller.
void recordImageHeader(ManifestImage& m, const ImageInfo& im, const Settings& inForce) {
  m.headerRead = true;
  m.width = im.width;
  m.height = im.height;
  m.bitsPerSample = im.bitsPerSample;
  m.unit = im.resolutionUnit;
  m.xResolution = im.xResolution;
  m.yResolution = im.yResolution;
  m.applied = true;
  m.lowerThreshold = inForce.lowerThreshold;
  m.upperThreshold = inForce.upperThreshold;
  m.binaryOperation = inForce.binaryOperation;
  m.coefficient = inForce.testCoefficient;
  m.inverted = inForce.invertImage;
}

// The raster reader covers two libraries, told apart by whether readerReason begins with PNG, so
// the start of that text must be kept. Any reader not named here counts as strips.
std::string recordReaderName(const ImageInfo& im) {
  return im.reader == readerLibtiff ? "libtiff"
         : im.reader == readerRaster ? (im.readerReason.rfind("PNG", 0) == 0 ? "libpng" : "libjpeg")
         : im.reader == readerMemory ? "memory"
                                     : "strips";
}
