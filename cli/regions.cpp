/*
 * Turns the text of a region into a pixel rectangle in two steps: parseRegion splits it into four
 * lengths with their units, and regionPixels scales these by an image's resolution and checks them
 * against its size. readRegionFile rewrites each row in the command line's form and hands it to
 * parseRegion, so both sources obey the same rules, and regionRowsOf picks the rows of an image. A
 * failure returns false with the reason in *why.
 */
#include "cli/regions.h"

#include <cmath>
#include <fnmatch.h>
#include <fstream>
#include <vector>

#include "core/numbers.h"

namespace {

// Empty fields are kept, so n commas give n + 1 fields: "1,,3" gives "1", "" and "3". There is no
// quoting, so a name cannot hold a comma.
std::vector<std::string> fields(const std::string& text) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t comma; (comma = text.find(',', start)) != std::string::npos; start = comma + 1)
    parts.push_back(text.substr(start, comma - start));
  parts.push_back(text.substr(start));
  return parts;
}

bool parseLength(std::string text, RegionLength* length) {
  length->unit = RegionUnit::image;
  // "12.5mm" becomes 12.5 with the unit mm; a bare "mm" is too short to be cut and goes to the
  // number parser whole.
  if (text.size() > 2 && text.compare(text.size() - 2, 2, "mm") == 0) {
    length->unit = RegionUnit::mm;
    text.resize(text.size() - 2);
  } else if (text.size() > 2 && text.compare(text.size() - 2, 2, "px") == 0) {
    length->unit = RegionUnit::px;
    text.resize(text.size() - 2);
  }
  double v = 0;
  // Written as !(v >= 0) so that a NaN is refused along with the negative numbers.
  if (!parseReal(text, &v) || !(v >= 0) || v > 1e9) return false;
  length->value = v;
  return true;
}

// A length in pixels; false for mm without a resolution.
bool inPixels(const RegionLength& length, double pixelsPerUnit, bool calibrated, double* pixels) {
  switch (length.unit) {
    case RegionUnit::px: *pixels = length.value; return true;
    // 25 mm at 100 pixels per cm are 25 * 100 / 10 = 250 pixels.
    case RegionUnit::mm:
      if (!calibrated) return false;
      *pixels = length.value * pixelsPerUnit / 10;  // the unit is cm
      return true;
    case RegionUnit::image: break;
  }
  *pixels = length.value * pixelsPerUnit;
  return true;
}

}  // namespace

bool parseRegion(const std::string& text, bool named, const std::string& defaultName, RegionSpec* region,
                 std::string* why) {
  const std::vector<std::string> parts = fields(text);
  RegionSpec r;
  r.text = text;
  const std::string form = named ? "LEFT,TOP,WIDTH,HEIGHT[,NAME]" : "LEFT,TOP,WIDTH,HEIGHT";
  if (parts.size() < 4 || parts.size() > (named ? 5u : 4u)) {
    *why = form;
    return false;
  }
  RegionLength* lengths[] = {&r.left, &r.top, &r.width, &r.height};
  const char* names[] = {"left", "top", "width", "height"};
  for (int k = 0; k < 4; ++k)
    if (!parseLength(parts[std::size_t(k)], lengths[k])) {
      *why = form + " (its " + names[k] + " '" + parts[std::size_t(k)] +
             "' is no length of 0 or more: a number, or one with mm or px)";
      return false;
    }
  if (r.width.value == 0 || r.height.value == 0) {
    *why = form + " with a width and a height above 0";
    return false;
  }
  // The default stands in only for a missing fifth field: "1,1,5,5," has an empty one, which is
  // refused below.
  if (named) r.name = parts.size() == 5 ? parts[4] : defaultName;
  if (named && (r.name.empty() || r.name.find_first_of("[]\r\n") != std::string::npos)) {
    *why = form + " with a NAME that is not empty and holds no brackets or line ends";
    return false;
  }
  *region = r;
  return true;
}

bool regionPixels(const RegionSpec& region, double xPerUnit, double yPerUnit, bool calibrated, uint32_t width,
                  uint32_t height, PixelRect* rect, std::string* why) {
  double left = 0, top = 0, w = 0, h = 0;
  if (!inPixels(region.left, xPerUnit, calibrated, &left) || !inPixels(region.top, yPerUnit, calibrated, &top) ||
      !inPixels(region.width, xPerUnit, calibrated, &w) || !inPixels(region.height, yPerUnit, calibrated, &h)) {
    *why = "'" + region.text + "' in mm needs a resolution, which the image has not (give it in pixels or --dpi)";
    return false;
  }
  // the edges to the nearest pixel boundary
  const double x0 = std::round(left), y0 = std::round(top), x1 = std::round(left + w), y1 = std::round(top + h);
  // The edges are rounded, not the size: left 10.4 and width 5.2 span columns 10 to 16, six
  // pixels, where the width alone would round to 5. Parsed lengths are never negative, so only the
  // far edges need this test.
  if (x1 > width || y1 > height) {
    *why = "'" + region.text + "' reaches past the image, " + std::to_string(width) + " by " + std::to_string(height) +
           " pixels, to column " + std::to_string(int64_t(x1)) + " and row " + std::to_string(int64_t(y1));
    return false;
  }
  // A thin region can vanish in the rounding: left 3.1 and width 0.2 put both edges at 3.
  if (x1 <= x0 || y1 <= y0) {
    *why = "'" + region.text + "' holds no whole pixel";
    return false;
  }
  rect->left = uint32_t(x0);
  rect->top = uint32_t(y0);
  rect->width = uint32_t(x1 - x0);
  rect->height = uint32_t(y1 - y0);
  return true;
}

bool readRegionFile(const std::string& path, std::vector<RegionRow>* rows, std::string* why) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *why = "cannot be read";
    return false;
  }
  std::string line;
  unsigned number = 0;
  bool withUnit = false;
  rows->clear();
  while (std::getline(in, line)) {
    ++number;
    // The stream is binary, so the carriage return of a CRLF line end is still here and would
    // spoil the header's comparison and the last field.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (number == 1) {
      withUnit = line == "image,name,left,top,width,height,unit";
      if (!withUnit && line != "image,name,left,top,width,height") {
        *why = "line 1 is not the header image,name,left,top,width,height[,unit]";
        return false;
      }
      continue;
    }
    // Skipped only after it was counted, so the line numbers in messages stay those of the file.
    if (line.empty()) continue;
    std::vector<std::string> parts = fields(line);
    const std::string at = "line " + std::to_string(number) + ", '" + line + "', ";
    if (parts.size() != (withUnit ? 7u : 6u) || parts[0].empty()) {
      *why = at + "is not " + (withUnit ? "IMAGE,NAME,LEFT,TOP,WIDTH,HEIGHT,UNIT" : "IMAGE,NAME,LEFT,TOP,WIDTH,HEIGHT");
      return false;
    }
    if (withUnit && !parts[6].empty() && parts[6] != "mm" && parts[6] != "px") {
      *why = at + "has the unit '" + parts[6] + "', not mm, px or none";
      return false;
    }
    std::string text;
    // The row's unit goes onto each number: 1,2,3,4 with mm becomes 1mm,2mm,3mm,4mm.
    for (std::size_t k = 2; k < 6; ++k) text += (k > 2 ? "," : "") + parts[k] + (withUnit ? parts[6] : "");
    RegionRow row;
    row.images = parts[0];
    row.line = number;
    std::string expected;
    if (!parseRegion(text + "," + parts[1], true, "", &row.region, &expected)) {
      *why = at + "is not " + expected;
      return false;
    }
    // Replaces the rebuilt text, so that a later message of regionPixels points to the row in the
    // file.
    row.region.text = "line " + std::to_string(number) + " of " + path + ", " + line;
    rows->push_back(row);
  }
  // Only a file without a single line ends here; a header alone is accepted and gives no rows.
  if (number == 0) {
    *why = "is empty: it needs the header image,name,left,top,width,height[,unit]";
    return false;
  }
  return true;
}

std::vector<std::size_t> regionRowsOf(const std::vector<RegionRow>& rows, const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  std::vector<std::size_t> found;
  for (std::size_t k = 0; k < rows.size(); ++k)
    if (fnmatch(rows[k].images.c_str(), path.c_str(), 0) == 0 || fnmatch(rows[k].images.c_str(), name.c_str(), 0) == 0)
      found.push_back(k);
  return found;
}
