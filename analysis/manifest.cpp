// JSON by nlohmann's library, with insertion-ordered objects so that the
// fields read in a natural order. Text that is not UTF-8 (a file name in
// another encoding) is written with replacement characters rather than
// stopping the run.
#include "analysis/manifest.h"

#include <nlohmann/json.hpp>

using Json = nlohmann::ordered_json;

namespace {

// The indent of -1 puts the whole value on one line, which keeps each image on a line of its own;
// false leaves UTF-8 letters unescaped.
std::string dumped(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

// Fields appear in the order they are assigned here, and mergeManifests compares the result as a
// whole, so any setting that differs keeps two manifests from being merged.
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
  // This field is a number when a height was given and a text otherwise, so a reader must accept
  // both.
  if (run.bandHeight > 0) j["bandHeight"] = run.bandHeight;
  else j["bandHeight"] = "default: 1 cm, or 100 pixels for an image without resolution";
  j["channel"] = run.channel;
  j["overlaySize"] = run.overlaySize;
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

// The text stops inside the open images array. Image lines, each after its manifestSeparator, and
// then manifestTail must follow before it is valid JSON. Its members have to stay in step with
// headKeys, which mergeManifests demands of every input.
std::string headText(const Json& program, const Json& version, const Json& arguments, const Json& settings) {
  return "{\n  \"program\": " + dumped(program) + ",\n  \"version\": " + dumped(version) +
         ",\n  \"commandLine\": " + dumped(arguments) + ",\n  \"settings\": " + dumped(settings) +
         ",\n  \"images\": [";
}

}  // namespace

const char* operationName(uint8_t binaryOperation) {
  switch (binaryOperation) {
    case opDilation: return "dilate";
    case opErosion: return "erode";
    case opOpening: return "open";
    case opClosing: return "close";
    default: return "none";
  }
}

std::string manifestHead(const ManifestRun& run) {
  return headText("filum-batch", run.version, Json(run.arguments), settingsJson(run));
}

// The comma comes before each image but the first, so the last one needs no special care and the
// number of images need not be known ahead.
std::string manifestSeparator(std::size_t index) { return index == 0 ? "\n    " : ",\n    "; }

std::string manifestTail() { return "\n  ]\n}\n"; }

// Size, digest and reader are null when unknown, whereas the header fields, the applied settings
// and the totals are left out altogether when their flag is not set. Code reading the line must
// allow for both.
std::string manifestImageLine(const ManifestImage& m) {
  Json j = Json::object();
  j["path"] = m.path;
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
  }
  if (m.applied) {
    j["lowerThreshold"] = m.lowerThreshold;
    j["upperThreshold"] = m.upperThreshold;
    j["binaryOperation"] = operationName(m.binaryOperation);
    j["coefficient"] = m.coefficient;
    j["inverted"] = m.inverted;
  }
  j["outcome"] = outcomeName(m.outcome);
  if (!m.reason.empty()) j["reason"] = m.reason;
  // endLabImage sets rowsRead for an abandoned image as well, but it is written only for the two
  // outcomes that have results.
  if (m.outcome == manifestAnalysed || m.outcome == manifestCut) j["rowsRead"] = m.rowsRead;
  if (m.haveTotals) {
    const ImageResults& r = m.totals;
    Json t = Json::object();
    t["objects"] = r.objectCount;
    t["perimeter"] = r.totalPerimeter;
    t["area"] = r.totalArea;
    t["length"] = r.totalLength;
    t["lumpedWidth"] = r.lumpedWidth;
    t["acceptedPixels"] = r.acceptedPixels;
    t["objectPixelTotal"] = r.objectPixelTotal;
    t["areaPercent"] = r.areaPercent;
    j["totals"] = t;
  }
  return dumped(j);
}

// Joins the image lists in the order of texts, without looking for duplicates: lists of 3 and 2
// images give 5 lines. *merged is written only on success, and messages count the manifests from
// 0.
bool mergeManifests(const std::vector<std::string>& texts, std::string* merged, std::string* error) {
  Json first;
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    // With false as the last argument a syntax error gives a discarded value instead of an
    // exception.
    Json doc = Json::parse(texts[i], nullptr, false);
    const std::string which = "manifest " + std::to_string(i);
    if (doc.is_discarded() || !doc.is_object()) {
      *error = which + " is not JSON";
      return false;
    }
    // Checked before doc[key] is used below, since that operator would add a missing key as null.
    for (const char* key : headKeys)
      if (!doc.contains(key)) {
        *error = which + " has no \"" + key + "\": not a manifest of filum-batch";
        return false;
      }
    auto images = doc.find("images");
    if (images == doc.end() || !images->is_array()) {
      *error = which + " has no list of images";
      return false;
    }
    // The first manifest supplies the head of the merged text and is the measure for the others.
    if (i == 0) {
      first = doc;
    } else {
      for (const char* key : headKeys)
        if (doc[key] != first[key]) {
          *error = which + " differs from manifest 0 in its \"" + key + "\": not parts of one run";
          return false;
        }
    }
    for (const Json& image : *images) lines.push_back(dumped(image));
  }
  // The loop never ran for an empty list, so it has to be refused here.
  if (texts.empty()) {
    *error = "no manifest to merge";
    return false;
  }
  std::string text = headText(first["program"], first["version"], first["commandLine"], first["settings"]);
  // Separators are numbered afresh over all lines, so the first image of a later manifest gets its
  // comma.
  for (std::size_t i = 0; i < lines.size(); ++i) text += manifestSeparator(i) + lines[i];
  text += manifestTail();
  *merged = std::move(text);
  return true;
}
