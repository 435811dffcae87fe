// The regions of --roi and --exclude: LEFT,TOP,WIDTH,HEIGHT[,NAME] from the
// image's top-left corner, each number in the image's length unit (cm, or
// pixels for an image without resolution) or followed by mm or px. Parsed
// when the command line is read (a malformed or empty one is a usage
// error), turned into pixels for each image once its resolution is settled
// (one that lies outside the image is that image's error).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "binary/rowmask.h"

// A length as given: in the image's unit, in mm or in pixels.
enum class RegionUnit : uint8_t { image = 0, mm = 1, px = 2 };

struct RegionLength {
  double value = 0;
  RegionUnit unit = RegionUnit::image;
};

struct RegionSpec {
  RegionLength left, top, width, height;
  std::string name;  // the region's; '' for an excluded rectangle
  std::string text;  // as given, for messages
};

// Parses TEXT; named: a fifth field may name it (else defaultName). false:
// *why says what it should have been ("LEFT,TOP,WIDTH,HEIGHT (its top
// 'x' is no length ...)").
bool parseRegion(const std::string& text, bool named, const std::string& defaultName, RegionSpec* region,
                 std::string* why);

// A row of a --roi-file: the images it is for (a name or a shell pattern,
// matched against the path as given and against its file name) and the
// region.
struct RegionRow {
  std::string images;
  RegionSpec region;
  unsigned line = 0;  // in the file, from 1
};

// Reads a --roi-file: a CSV header "image,name,left,top,width,height" with
// an optional ",unit" (mm or px for the row's four numbers; empty: the
// image's unit), then a row a region. false: *why names the line and the
// value that is wrong.
bool readRegionFile(const std::string& path, std::vector<RegionRow>* rows, std::string* why);

// The rows of a --roi-file for the image at path (their indices).
std::vector<std::size_t> regionRowsOf(const std::vector<RegionRow>& rows, const std::string& path);

// The region in pixels of an image width x height whose length unit has
// xPerUnit pixels across and yPerUnit down (1 for pixels) and which has a
// resolution (calibrated) or not. false: *why says why it cannot be (mm
// without a resolution, outside the image, less than a pixel).
bool regionPixels(const RegionSpec& region, double xPerUnit, double yPerUnit, bool calibrated, uint32_t width,
                  uint32_t height, PixelRect* rect, std::string* why);
