// The columns of filum-batch's tables, in one place: the per-object CSV
// file's, the per-image CSV file's (with the manifest's "totals" of an
// image, which it is read from) and the root traits' that both end with
// (the manifest's "traits" of an image). The header lines, the rows, the
// manifest's members, the empty cells of an object or image without traits
// and the merge's and the appending checks of a header are all made from
// these tables, so a new measure or trait is the code that computes it and
// one row here.
//
// A row names its column, the unit of its value, where the value comes
// from, how its cell is written and what kind of column it is; the kind
// decides when the cell is filled.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "measure/measures.h"
#include "report/manifest.h"
#include "report/reports.h"
#include "traits/roottraits.h"

// What kind of column it is: when its cell is filled.
enum class ColumnKind : uint8_t {
  image,      // the image's or the run's, on every row (name, path, unit, version)
  measure,    // an object's measure or an image's total: always (an image: when it has totals)
  position,   // with the position columns on (--no-position leaves them empty)
  slope,      // with the slope columns on and a fit (--no-slope leaves them empty)
  threshold,  // the image's thresholds: per object only in a run with each image's own (otsu)
  setting,    // per image: the settings applied to it; empty when none were
  trait,      // --traits only; empty for an object or image without them
};

// How a cell is written.
enum class CellFormat : uint8_t {
  text,    // a CSV field (RFC 4180)
  count,   // a decimal integer; in the manifest a JSON integer
  real,    // a double at full precision (%.17g); in the manifest a JSON number
  single,  // a float at full precision (%.9g)
  flag,    // 1 or 0; in the manifest true or false
};

// A cell's value: the member its format names.
struct CellValue {
  double real = 0;
  float single = 0;
  int64_t count = 0;  // count and flag
  std::string_view text;
};

constexpr CellValue realCell(double value) { return {value, 0, 0, {}}; }
constexpr CellValue singleCell(float value) { return {0, value, 0, {}}; }
constexpr CellValue countCell(int64_t value) { return {0, 0, value, {}}; }
constexpr CellValue textCell(std::string_view value) { return {0, 0, 0, value}; }

// ---- the per-object CSV file ---------------------------------------------------

// What one object's row is made from.
struct ObjectRow {
  const ObjectMeasures* object = nullptr;
  std::string_view imageName, imagePath, unit;
  std::string_view region;  // the region of interest's name; '' the whole image
  uint16_t lowerThreshold = 0, upperThreshold = 0;
  std::string_view polarity;  // the object's side of the thresholds, "dark" or "light"; '' none
  bool positionColumns = true, slopeColumns = true;  // the settings' columns in force
  bool withThresholds = false;    // the run's thresholds are each image's own: the threshold columns
  bool thresholdsChosen = false;  // the image has thresholds (a bilevel image has none)
};

struct ObjectColumn {
  const char* name;  // in the header line
  const char* unit;  // of the value: unit (the image's length unit), unit^2, pixels; '' none
  ColumnKind kind;
  CellFormat format;
  CellValue (*value)(const ObjectRow& row);
};

// The per-object CSV file's columns before the traits', in order.
inline constexpr ObjectColumn objectColumns[] = {
    {"image", "", ColumnKind::image, CellFormat::text, [](const ObjectRow& r) { return textCell(r.imageName); }},
    {"path", "", ColumnKind::image, CellFormat::text, [](const ObjectRow& r) { return textCell(r.imagePath); }},
    {"roi", "", ColumnKind::image, CellFormat::text, [](const ObjectRow& r) { return textCell(r.region); }},
    {"object", "", ColumnKind::measure, CellFormat::count,
     [](const ObjectRow& r) { return countCell(r.object->number); }},
    {"perimeter", "unit", ColumnKind::measure, CellFormat::real,
     [](const ObjectRow& r) { return realCell(r.object->perimeter); }},
    {"area", "unit^2", ColumnKind::measure, CellFormat::real,
     [](const ObjectRow& r) { return realCell(r.object->area); }},
    {"length", "unit", ColumnKind::measure, CellFormat::real,
     [](const ObjectRow& r) { return realCell(r.object->length); }},
    {"width", "unit", ColumnKind::measure, CellFormat::real,
     [](const ObjectRow& r) { return realCell(r.object->width); }},
    {"top", "unit", ColumnKind::position, CellFormat::real,
     [](const ObjectRow& r) { return realCell(r.object->top); }},
    {"end", "unit", ColumnKind::position, CellFormat::real,
     [](const ObjectRow& r) { return realCell(r.object->end); }},
    {"left", "unit", ColumnKind::position, CellFormat::real,
     [](const ObjectRow& r) { return realCell(r.object->left); }},
    {"right", "unit", ColumnKind::position, CellFormat::real,
     [](const ObjectRow& r) { return realCell(r.object->right); }},
    {"slope", "", ColumnKind::slope, CellFormat::single,
     [](const ObjectRow& r) { return singleCell(r.object->slope); }},
    {"intercept", "unit", ColumnKind::slope, CellFormat::single,
     [](const ObjectRow& r) { return singleCell(r.object->intercept); }},
    {"r2", "", ColumnKind::slope, CellFormat::single,
     [](const ObjectRow& r) { return singleCell(r.object->r2); }},
    {"pixels", "pixels", ColumnKind::measure, CellFormat::count,
     [](const ObjectRow& r) { return countCell(r.object->pixelCount); }},
    {"unit", "", ColumnKind::image, CellFormat::text, [](const ObjectRow& r) { return textCell(r.unit); }},
    {"lower", "", ColumnKind::threshold, CellFormat::count,
     [](const ObjectRow& r) { return countCell(r.lowerThreshold); }},
    {"upper", "", ColumnKind::threshold, CellFormat::count,
     [](const ObjectRow& r) { return countCell(r.upperThreshold); }},
    {"polarity", "", ColumnKind::threshold, CellFormat::text,
     [](const ObjectRow& r) { return textCell(r.polarity); }},
};

// The header line with its CR LF (the image's name, then its path as
// given, which tells images of one name apart); withThresholds: the form of
// a run whose thresholds are each image's own. traitColumns: the root
// traits' column names (traitColumnsHeader) after the others; '' none.
std::string csvHeaderLine(bool withThresholds, const std::string& traitColumns = "");

// The header's columns of one kind, each after a comma (",lower,upper").
std::string objectColumnsOfKind(ColumnKind kind);

// An object's cells, without the traits' and without a line end.
std::string objectCells(const ObjectRow& row);

// ---- the per-image CSV file and the manifest's totals ---------------------------

// Where a per-image column is read from.
enum class ImageSource : uint8_t {
  path,    // the image's path in its manifest line, as given
  name,    // the file name of that path
  image,   // a member of the image's manifest line
  totals,  // a member of its "totals", which the manifest writes from the ImageResults
  run,     // the run's record
};

struct ImageColumn {
  const char* name;    // in the header line; nullptr: a member of the manifest's totals only
  const char* member;  // the manifest's member (image and totals)
  const char* unit;    // as objectColumns'; pixels/unit for a resolution
  ColumnKind kind;
  CellFormat format;  // the value's in the manifest; the per-image CSV writes the JSON value as read
  ImageSource source;
  CellValue (*total)(const ImageResults& results) = nullptr;  // totals: the value the manifest records
  int totalsPlace = -1;                                        // totals: its place among the totals' members
  CellValue (*run)(const ManifestRun& run) = nullptr;          // run: the value
};

// The per-image CSV file's columns before the traits', in order; the
// totals' rows in their place in the manifest's "totals" too.
inline constexpr ImageColumn imageColumns[] = {
    {"path", "path", "", ColumnKind::image, CellFormat::text, ImageSource::path},
    {"name", "path", "", ColumnKind::image, CellFormat::text, ImageSource::name},
    {"unit", "unit", "", ColumnKind::image, CellFormat::text, ImageSource::image},
    {"xResolution", "xResolution", "pixels/unit", ColumnKind::image, CellFormat::real, ImageSource::image},
    {"yResolution", "yResolution", "pixels/unit", ColumnKind::image, CellFormat::real, ImageSource::image},
    {"pixelSize", "pixelSize", "mm", ColumnKind::image, CellFormat::real, ImageSource::image},
    // "file", "--dpi", "--set-dpi" or "none" (measured in pixels)
    {"resolutionFrom", "resolutionFrom", "", ColumnKind::image, CellFormat::text, ImageSource::image},
    {"reader", "reader", "", ColumnKind::image, CellFormat::text, ImageSource::image},
    {"lower", "lowerThreshold", "", ColumnKind::setting, CellFormat::count, ImageSource::image},
    {"upper", "upperThreshold", "", ColumnKind::setting, CellFormat::count, ImageSource::image},
    {"thresholds", nullptr, "", ColumnKind::setting, CellFormat::text, ImageSource::run, nullptr, -1,
     [](const ManifestRun& r) { return textCell(r.thresholds); }},
    // the object's side of Otsu's thresholds: dark or light; '' given thresholds
    {"polarity", "polarity", "", ColumnKind::setting, CellFormat::text, ImageSource::image},
    {"operation", "binaryOperation", "", ColumnKind::setting, CellFormat::text, ImageSource::image},
    {"coefficient", "coefficient", "", ColumnKind::setting, CellFormat::count, ImageSource::image},
    {"inverted", "inverted", "", ColumnKind::setting, CellFormat::flag, ImageSource::image},
    {"minArea", nullptr, "unit^2", ColumnKind::setting, CellFormat::real, ImageSource::run, nullptr, -1,
     [](const ManifestRun& r) { return realCell(r.settings.minObjectArea); }},
    {"minRatio", nullptr, "", ColumnKind::setting, CellFormat::real, ImageSource::run, nullptr, -1,
     [](const ManifestRun& r) { return realCell(r.settings.minLengthWidthRatio); }},
    {"objects", "objects", "", ColumnKind::measure, CellFormat::count, ImageSource::totals,
     [](const ImageResults& r) { return countCell(r.objectCount); }, 0},
    {"ignoredObjects", "ignoredObjects", "", ColumnKind::measure, CellFormat::count, ImageSource::totals,
     [](const ImageResults& r) { return countCell(r.ignoredCount); }, 8},
    {"ignoredArea", "ignoredArea", "unit^2", ColumnKind::measure, CellFormat::real, ImageSource::totals,
     [](const ImageResults& r) { return realCell(r.ignoredArea); }, 9},
    {"ignoredLength", "ignoredLength", "unit", ColumnKind::measure, CellFormat::real, ImageSource::totals,
     [](const ImageResults& r) { return realCell(r.ignoredLength); }, 10},
    {"area", "area", "unit^2", ColumnKind::measure, CellFormat::real, ImageSource::totals,
     [](const ImageResults& r) { return realCell(r.totalArea); }, 2},
    {"areaPercent", "areaPercent", "%", ColumnKind::measure, CellFormat::real, ImageSource::totals,
     [](const ImageResults& r) { return realCell(r.areaPercent); }, 7},
    {"perimeter", "perimeter", "unit", ColumnKind::measure, CellFormat::real, ImageSource::totals,
     [](const ImageResults& r) { return realCell(r.totalPerimeter); }, 1},
    {"length", "length", "unit", ColumnKind::measure, CellFormat::real, ImageSource::totals,
     [](const ImageResults& r) { return realCell(r.totalLength); }, 3},
    {"lumpedWidth", "lumpedWidth", "unit", ColumnKind::measure, CellFormat::real, ImageSource::totals,
     [](const ImageResults& r) { return realCell(r.lumpedWidth); }, 4},
    {"outcome", "outcome", "", ColumnKind::image, CellFormat::text, ImageSource::image},
    {"reason", "reason", "", ColumnKind::image, CellFormat::text, ImageSource::image},
    // the warnings' flags, separated by ';' (object_over_half, nothing_selected, ...); '' none
    {"flags", "flags", "", ColumnKind::image, CellFormat::text, ImageSource::image},
    {"version", nullptr, "", ColumnKind::image, CellFormat::text, ImageSource::run, nullptr, -1,
     [](const ManifestRun& r) { return textCell(r.version); }},
    // the manifest's totals only
    {nullptr, "acceptedPixels", "pixels", ColumnKind::measure, CellFormat::count, ImageSource::totals,
     [](const ImageResults& r) { return countCell(r.acceptedPixels); }, 5},
    {nullptr, "objectPixelTotal", "pixels", ColumnKind::measure, CellFormat::count, ImageSource::totals,
     [](const ImageResults& r) { return countCell(r.objectPixelTotal); }, 6},
};

// How many members the manifest's totals have.
constexpr int totalsMemberCount() {
  int count = 0;
  for (const ImageColumn& column : imageColumns) count += column.source == ImageSource::totals;
  return count;
}

// Whether the totals' places are 0 to totalsMemberCount() - 1, each once.
constexpr bool totalsPlacesWhole() {
  for (int place = 0; place < totalsMemberCount(); ++place) {
    int found = 0;
    for (const ImageColumn& column : imageColumns)
      found += column.source == ImageSource::totals && column.totalsPlace == place;
    if (found != 1) return false;
  }
  return true;
}
static_assert(totalsPlacesWhole(), "every member of the manifest's totals has one place");

// ---- the root traits' columns ------------------------------------------------------

struct TraitColumn {
  const char* name;    // in the header line; a class's column is NAME_CLASS ("length_below_0.25mm")
  const char* member;  // the manifest's member in an image's "traits" (a list over the classes when by class)
  const char* unit;
  CellFormat format;  // count or real
  bool byClass;       // one column a diameter class
  CellValue (*value)(const Traits& traits, int diameterClass);
  // what was not traced: filled also for an object without traits (it
  // counts itself), but for an image or object that had none to count
  bool untraced = false;
};

// The traits' columns, in order, after the per-object and per-image columns.
inline constexpr TraitColumn traitColumnTable[] = {
    {"skeleton_length", "skeletonLength", "unit", CellFormat::real, false,
     [](const Traits& t, int) { return realCell(t.skeletonLength); }},
    {"tips", "tips", "", CellFormat::count, false, [](const Traits& t, int) { return countCell(t.tips); }},
    {"branch_points", "branchPoints", "", CellFormat::count, false,
     [](const Traits& t, int) { return countCell(t.branchPoints); }},
    {"mean_diameter", "meanDiameter", "unit", CellFormat::real, false,
     [](const Traits& t, int) { return realCell(t.meanDiameter); }},
    {"largest_diameter", "largestDiameter", "unit", CellFormat::real, false,
     [](const Traits& t, int) { return realCell(t.largestDiameter); }},
    {"edge_share", "edgeShare", "", CellFormat::real, false,
     [](const Traits& t, int) { return realCell(t.edgeShare); }},
    {"length", "length", "unit", CellFormat::real, true,
     [](const Traits& t, int k) { return realCell(t.length[std::size_t(k)]); }},
    {"area", "area", "unit^2", CellFormat::real, true,
     [](const Traits& t, int k) { return realCell(t.area[std::size_t(k)]); }},
    {"surface", "surface", "unit^2", CellFormat::real, true,
     [](const Traits& t, int k) { return realCell(t.surface[std::size_t(k)]); }},
    {"volume", "volume", "unit^3", CellFormat::real, true,
     [](const Traits& t, int k) { return realCell(t.volume[std::size_t(k)]); }},
    {"median_diameter", "medianDiameter", "unit", CellFormat::real, false,
     [](const Traits& t, int) { return realCell(t.medianDiameter); }},
    {"total_surface", "totalSurface", "unit^2", CellFormat::real, false,
     [](const Traits& t, int) { return realCell(traitTotals(t).surface); }},
    {"total_volume", "totalVolume", "unit^3", CellFormat::real, false,
     [](const Traits& t, int) { return realCell(traitTotals(t).volume); }},
    {"branching_frequency", "branchingFrequency", "1/unit", CellFormat::real, false,
     [](const Traits& t, int) { return realCell(traitTotals(t).branchingFrequency); }},
    {"crossings", "crossings", "", CellFormat::count, false,
     [](const Traits& t, int) { return countCell(t.crossings); }},
    {"untraced_objects", "untracedObjects", "", CellFormat::count, false,
     [](const Traits& t, int) { return countCell(t.untracedObjects); }, true},
    {"untraced_area", "untracedArea", "unit^2", CellFormat::real, false,
     [](const Traits& t, int) { return realCell(t.untracedArea); }, true},
    {"untraced_length", "untracedLength", "unit", CellFormat::real, false,
     [](const Traits& t, int) { return realCell(t.untracedLength); }, true},
};

// The traits' cells of a row with this many diameter classes.
constexpr std::size_t traitCellCount(int classes) {
  std::size_t count = 0;
  for (const TraitColumn& column : traitColumnTable) count += column.byClass ? std::size_t(classes) : 1;
  return count;
}

// The names of the diameter classes from their edges as written
// ("0.25mm", "0.5mm"): below_0.25mm, 0.25mm_to_0.5mm, ..., from_2mm.
std::vector<std::string> classNames(const std::vector<std::string>& edges);

// The traits' header columns, each after a comma: skeleton_length, ...,
// then a by-class column for every class.
std::string traitColumnsHeader(const std::vector<std::string>& classNames);

// How the traits' columns begin in a header line, whatever the classes
// (",skeleton_length,").
std::string traitColumnsStart();

// The values of those columns at full precision: for traits refused only
// what was not traced, when the object or image counts some.
std::string traitColumns(const Traits& traits);

// The empty cells of a row without traits in a file with their columns.
std::string emptyTraitCells(int classes);

// A cell as its format writes it, without its comma.
std::string formattedCell(const CellValue& value, CellFormat format);
