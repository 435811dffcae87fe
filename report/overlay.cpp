// The overlay picture.
//
// Grey: each picture pixel is the mean brightness of the image pixels that
// fall into it (a box filter), summed one image row at a time into a row of
// sums as wide as the picture. Objects: on every tracked line each open
// record's run marks the picture pixels it covers with its object's key. A
// pixel that already holds an accepted colour keeps it, and a pixel that
// holds another open object's key keeps that one (two objects less than a
// picture pixel apart), so the first object there decides its colour.
#include "report/overlay.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <algorithm>
#include <cstring>

#include "platform/screen/pngwriter.h"

namespace {

constexpr uint32_t keyLimit = 65536;  // keys are 16-bit cell values

// The marks' squares, drawn around a tip's or branch point's cell once the
// picture is complete: markTipSquare and markBranchSquare take the colours
// of markTip and markBranchPoint.
constexpr uint8_t markTipSquare = 4, markBranchSquare = 5;
constexpr uint32_t markReach = 2;  // a tip or branch point shows as a square of 5 x 5 picture pixels

uint8_t markRank(uint8_t mark) {
  return mark == markTipSquare ? uint8_t(markTip) : mark == markBranchSquare ? uint8_t(markBranchPoint) : mark;
}


uint32_t rootOf(const OverlayPicture& p, uint32_t key) {
  while (p.parent[key] != key) key = p.parent[key];
  return key;
}

// The root, with the path on the way halved.
uint32_t findRoot(OverlayPicture& p, uint32_t key) {
  while (p.parent[key] != key) {
    p.parent[key] = p.parent[p.parent[key]];
    key = p.parent[key];
  }
  return key;
}

// Resolves every pixel whose object has ended and renumbers the keys of the
// open objects from firstKey, so that the keys never run out: afterwards at
// most the open objects (511) hold keys.
void compactKeys(OverlayPicture& p) {
  sweepTags(p.keys);  // only open objects keep a key
  std::vector<uint16_t>& renumber = p.renumber;
  std::fill(renumber.begin(), renumber.end(), 0);
  uint32_t next = firstKey;
  auto newKey = [&](uint32_t key) -> uint16_t {
    const uint32_t root = findRoot(p, key);
    if (p.fate[root] != 0) return p.fate[root];
    if (renumber[root] == 0) renumber[root] = uint16_t(next++);
    return renumber[root];
  };
  for (uint16_t& cell : p.cells)
    if (cell >= firstKey) cell = newKey(cell);
  for (TagTable::Entry& e : p.keys.entries)
    if (e.tag != 0) e.value = newKey(e.value);
  for (uint32_t k = firstKey; k < next; ++k) {
    p.parent[k] = uint16_t(k);
    p.fate[k] = 0;
  }
  p.nextKey = next;
}

uint32_t keyOfTag(OverlayPicture& p, uint32_t tag) {
  if (uint32_t* key = findTag(p.keys, tag)) return *key;
  if (p.nextKey >= keyLimit) compactKeys(p);
  const uint32_t key = p.nextKey++;
  p.parent[key] = uint16_t(key);
  p.fate[key] = 0;
  setTag(p.keys, tag, key);
  return key;
}

// The sums of picture row sumRow become its grey levels, where no object
// has marked a pixel.
void flushGrey(OverlayPicture& p) {
  if (p.rowsSummed == 0) return;
  uint16_t* row = p.cells.data() + std::size_t(p.sumRow) * p.width;
  for (uint32_t x = 0; x < p.width; ++x) {
    const uint64_t count = uint64_t(p.columnCount[x]) * p.rowsSummed;
    if (row[x] < 256 && count > 0) row[x] = uint16_t((p.greySum[x] + count / 2) / count);
    p.greySum[x] = 0;
  }
  p.rowsSummed = 0;
}

uint32_t pictureRow(const OverlayPicture& p, uint32_t line) {
  return uint32_t(uint64_t(line - 1) * p.height / p.imageHeight);
}

}  // namespace

void overlaySize(uint32_t imageWidth, uint32_t imageHeight, uint32_t longSide, uint32_t* width,
                 uint32_t* height) {
  const uint32_t longest = imageWidth > imageHeight ? imageWidth : imageHeight;
  if (longSide == 0 || longest <= longSide) {
    *width = imageWidth;
    *height = imageHeight;
    return;
  }
  auto scaled = [&](uint32_t side) {
    uint64_t v = (uint64_t(side) * longSide + longest / 2) / longest;
    return uint32_t(v < 1 ? 1 : v);
  };
  *width = imageWidth == longest ? longSide : scaled(imageWidth);
  *height = imageHeight == longest ? longSide : scaled(imageHeight);
}

void beginOverlay(OverlayPicture& p, uint32_t imageWidth, uint32_t imageHeight, uint32_t longSide,
                  uint8_t bitsPerSample, uint16_t photometric) {
  p.imageWidth = imageWidth;
  p.imageHeight = imageHeight;
  p.bitsPerSample = bitsPerSample;
  p.photometric = photometric;
  overlaySize(imageWidth, imageHeight, longSide, &p.width, &p.height);
  p.cells.assign(std::size_t(p.width) * p.height, 0);
  p.columnCell.assign(std::size_t(imageWidth) + 2, 0);
  p.columnCount.assign(p.width, 0);
  for (uint32_t x = 1; x <= imageWidth; ++x) {
    const uint32_t c = uint32_t(uint64_t(x - 1) * p.width / imageWidth);
    p.columnCell[x] = c;
    ++p.columnCount[c];
  }
  p.greySum.assign(p.width, 0);
  p.sumRow = 0;
  p.rowsSummed = 0;
  p.rowStride = p.columnStride = p.lineStride = 1;
  p.parent.assign(keyLimit, 0);
  p.fate.assign(keyLimit, 0);
  p.renumber.assign(keyLimit, 0);
  p.nextKey = firstKey;
  resetTagTable(p.keys);
  // the marks are each image's own
  p.marks.clear();
  p.skeleton = p.framed = false;
}

constexpr uint32_t maxLineStride = 4;

void sampleOverlayGrey(OverlayPicture& p, uint32_t samples) {
  const uint32_t rowsEach = p.imageHeight / std::max<uint32_t>(1, p.height);
  const uint32_t columnsEach = p.imageWidth / std::max<uint32_t>(1, p.width);
  p.rowStride = std::max<uint32_t>(1, rowsEach / std::max<uint32_t>(1, samples));
  p.columnStride = std::max<uint32_t>(1, columnsEach / std::max<uint32_t>(1, samples));
  // objects on every fourth line: none four lines high is missed, nor a thinner
  // one more than a few degrees off the rows
  p.lineStride = std::min<uint32_t>(p.rowStride, maxLineStride);
  // each picture column's mean is over the image columns sampled in it
  std::fill(p.columnCount.begin(), p.columnCount.end(), 0);
  for (uint32_t j = 0; j < p.imageWidth; j += p.columnStride) ++p.columnCount[p.columnCell[j + 1]];
}

void overlayRowRead(void* user, uint32_t row, const uint8_t* bytes) {
  OverlayPicture& p = *static_cast<OverlayPicture*>(user);
  if (row < 1 || row > p.imageHeight || p.cells.empty()) return;
  if ((row - 1) % p.rowStride != 0) {
    if (row == p.imageHeight) flushGrey(p);
    return;
  }
  const uint32_t target = pictureRow(p, row);
  if (target != p.sumRow) {
    flushGrey(p);
    p.sumRow = target;
  }
  const uint32_t* cell = p.columnCell.data() + 1;
  uint32_t* sum = p.greySum.data();
  const uint32_t w = p.imageWidth, step = p.columnStride;
  // brightness 0 black to 255 white, as the line reader reads each depth
  if (p.bitsPerSample == 8) {
    const uint8_t flip = p.photometric != 0 ? 0x00 : 0xFF;
    for (uint32_t j = 0; j < w; j += step) sum[cell[j]] += uint8_t(bytes[j] ^ flip);
  } else if (p.bitsPerSample == 4) {
    const uint8_t flip = p.photometric == 1 ? 0x0F : 0x00;  // the nibble is darkness
    for (uint32_t j = 0; j < w; j += step) {
      const uint8_t nibble = (j % 2 == 0 ? bytes[j / 2] >> 4 : bytes[j / 2] & 0x0F) ^ flip;
      sum[cell[j]] += 255u - 17u * nibble;
    }
  } else if (p.bitsPerSample == 16) {
    // words in the machine's byte order, as libtiff delivers them
    const uint16_t flip = p.photometric != 0 ? 0x0000 : 0xFFFF;
    for (uint32_t j = 0; j < w; j += step) {
      uint16_t v;
      std::memcpy(&v, bytes + 2 * std::size_t(j), 2);
      sum[cell[j]] += uint16_t(v ^ flip) >> 8;
    }
  } else if (p.bitsPerSample == 1) {
    const uint8_t flip = p.photometric == 0 ? 0x00 : 0xFF;  // a set bit is black
    for (uint32_t j = 0; j < w; j += step) {
      const bool black = ((bytes[j / 8] ^ flip) >> (7 - j % 8)) & 1;
      sum[cell[j]] += black ? 0u : 255u;
    }
  }
  ++p.rowsSummed;
  if (row == p.imageHeight) flushGrey(p);
}

void overlayLineTracked(void* user, const AnalysisRun& run, const RunLine& runs) {
  OverlayPicture& p = *static_cast<OverlayPicture*>(user);
  sweepTags(p.keys);
  const uint32_t line = run.currentLine;
  if (line < 1 || line > p.imageHeight || p.cells.empty() || (line - 1) % p.lineStride != 0) return;
  uint16_t* row = p.cells.data() + std::size_t(pictureRow(p, line)) * p.width;
  // each run of the line with its record's tag, the oldest records first:
  // where two objects meet in one cell, the first to reach it keeps it
  std::vector<std::pair<uint32_t, uint32_t>>& order = p.runOrder;
  order.clear();
  for (uint32_t i = 0; i < runs.count; ++i) order.emplace_back(run.records[runs.runs[i].label].creation, i);
  std::sort(order.begin(), order.end());
  for (const auto& entry : order) {
    const Run& r = runs.runs[entry.second];
    if (r.right > p.imageWidth) continue;
    const uint32_t key = keyOfTag(p, run.records[r.label].tag);
    const uint32_t first = p.columnCell[r.left], last = p.columnCell[r.right];
    for (uint32_t x = first; x <= last; ++x) {
      const uint16_t v = row[x];
      if (v < 256 || v == cellIgnored) row[x] = uint16_t(key);
      // an accepted colour stays; so does the key of an object already there
    }
  }
}

void overlayTagsJoined(void* user, uint32_t kept, uint32_t absorbed) {
  OverlayPicture& p = *static_cast<OverlayPicture*>(user);
  uint32_t keptKey = 0, absorbedKey = 0;
  if (!joinTags(p.keys, kept, absorbed, &keptKey, &absorbedKey)) return;
  const uint32_t a = findRoot(p, absorbedKey), b = findRoot(p, keptKey);
  if (a != b) p.parent[a] = uint16_t(b);
}

void overlayObjectEnded(void* user, const ObjectRecord& record, ObjectVerdict verdict, double) {
  OverlayPicture& p = *static_cast<OverlayPicture*>(user);
  uint32_t* key = findTag(p.keys, record.tag);
  if (key == nullptr) return;
  const uint32_t root = findRoot(p, *key);
  // of two objects reported for one tag, an accepted one wins
  if (verdict == objectAccepted) p.fate[root] = cellAccepted;
  else if (p.fate[root] == 0) p.fate[root] = cellIgnored;
  retireTag(p.keys, record.tag);
}

namespace {

// The PNG's palette: 254 grey levels, then the two colours; with the
// skeleton's marks three grey levels fewer and its three colours after
// them; with a region's frame one grey level fewer and its colour just
// before the two.
constexpr int paletteGreys = 254, skeletonColours = 3;
constexpr uint8_t acceptedIndex = 254, ignoredIndex = 255, frameIndex = 253;

int greysOf(const OverlayPicture& p) {
  return paletteGreys - (p.skeleton ? skeletonColours : 0) - (p.framed ? 1 : 0);
}

uint8_t paletteIndex(const OverlayPicture& p, std::size_t cell) {
  if (!p.marks.empty() && p.marks[cell] == markFrame) return frameIndex;
  if (!p.marks.empty() && p.marks[cell] != markNone) return uint8_t(greysOf(p) - 1 + markRank(p.marks[cell]));
  uint32_t v = p.cells[cell];
  if (v >= firstKey) {
    const uint16_t fate = p.fate[rootOf(p, v)];
    v = fate != 0 ? fate : cellIgnored;  // still open (never after a whole pass)
  }
  if (v == cellAccepted) return acceptedIndex;
  if (v == cellIgnored) return ignoredIndex;
  const int greys = greysOf(p);
  return uint8_t((v * uint32_t(greys - 1) + 127) / 255);
}

void paletteColour(const OverlayPicture& p, uint8_t index, uint8_t rgb[3]) {
  const int greys = greysOf(p);
  if (index == acceptedIndex) std::memcpy(rgb, overlayAcceptedColour, 3);
  else if (index == ignoredIndex) std::memcpy(rgb, overlayIgnoredColour, 3);
  else if (p.framed && index == frameIndex) std::memcpy(rgb, overlayFrameColour, 3);
  else if (index >= greys) std::memcpy(rgb, index == greys ? overlaySkeletonColour
                                             : index == greys + 1 ? overlayTipColour
                                                                  : overlayBranchColour, 3);
  else rgb[0] = rgb[1] = rgb[2] = uint8_t((index * 255 + (greys - 1) / 2) / (greys - 1));
}

}  // namespace

void overlayPixel(const OverlayPicture& p, uint32_t x, uint32_t y, uint8_t rgb[3]) {
  paletteColour(p, paletteIndex(p, std::size_t(y) * p.width + x), rgb);
}

void beginOverlayMarks(OverlayPicture& p) {
  if (p.marks.size() != p.cells.size()) p.marks.assign(p.cells.size(), markNone);
  p.skeleton = true;
}

void overlayFrame(OverlayPicture& p, uint32_t left, uint32_t top, uint32_t width, uint32_t height) {
  if (width == 0 || height == 0 || uint64_t(left) + width > p.imageWidth || uint64_t(top) + height > p.imageHeight)
    return;
  if (p.marks.size() != p.cells.size()) p.marks.assign(p.cells.size(), markNone);
  p.framed = true;
  // image columns and rows from 1 to the picture's
  const uint32_t x0 = p.columnCell[left + 1], x1 = p.columnCell[left + width];
  const uint32_t y0 = pictureRow(p, top + 1), y1 = pictureRow(p, top + height);
  for (uint32_t x = x0; x <= x1; ++x) p.marks[std::size_t(y0) * p.width + x] = p.marks[std::size_t(y1) * p.width + x] = markFrame;
  for (uint32_t y = y0; y <= y1; ++y) p.marks[std::size_t(y) * p.width + x0] = p.marks[std::size_t(y) * p.width + x1] = markFrame;
}

void overlayMark(OverlayPicture& p, uint32_t x, uint32_t y, uint8_t degree) {
  if (!p.skeleton || x < 1 || x > p.imageWidth || y < 1 || y > p.imageHeight) return;
  const uint8_t mark = degree == 1 ? markTip : degree >= 3 ? markBranchPoint : markSkeleton;
  uint8_t& m = p.marks[std::size_t(pictureRow(p, y)) * p.width + p.columnCell[x]];
  m = std::max(m, mark);  // a branch point is not drawn over by a tip, nor a tip by the line
}

namespace {

// Only the skeleton of accepted objects shows: a mark whose cell is not an
// accepted object's goes (the ignored objects', a speck's tips); the tips
// and branch points left grow into their squares, drawn over the line.
void showMarks(OverlayPicture& p) {
  if (p.marks.empty()) return;
  for (std::size_t c = 0; c < p.marks.size(); ++c)
    if (p.marks[c] != markNone && p.marks[c] != markFrame && p.cells[c] != cellAccepted) p.marks[c] = markNone;
  for (uint32_t cy = 0; cy < p.height; ++cy)
    for (uint32_t cx = 0; cx < p.width; ++cx) {
      const uint8_t centre = p.marks[std::size_t(cy) * p.width + cx];
      if (centre != markTip && centre != markBranchPoint) continue;
      const uint8_t square = centre == markTip ? markTipSquare : markBranchSquare;
      for (uint32_t yy = cy > markReach ? cy - markReach : 0; yy <= cy + markReach && yy < p.height; ++yy)
        for (uint32_t xx = cx > markReach ? cx - markReach : 0; xx <= cx + markReach && xx < p.width; ++xx) {
          uint8_t& m = p.marks[std::size_t(yy) * p.width + xx];
          if (markRank(m) < centre) m = square;
        }
    }
}

}  // namespace

std::string overlayLegend(const std::string& imageName, const OverlayPicture& p) {
  char text[512];
  std::snprintf(text, sizeof text,
                "%s, %u x %u pixels shown in %u x %u: grey the image; blue (0,114,178) pixels of accepted "
                "objects; orange (230,159,0) pixels of objects ignored by the size filters",
                imageName.c_str(), p.imageWidth, p.imageHeight, p.width, p.height);
  std::string legend = text;
  if (p.framed) legend += "; vermillion (213,94,0) the frame of the region measured";
  if (p.skeleton)
    legend += "; black the skeleton measured of the accepted objects, yellow (240,228,66) squares its tips, reddish "
              "purple (204,121,167) squares its branch points";
  return legend;
}

// ---- the PNG ---------------------------------------------------------------------

namespace {

void overlayRow(void* user, uint32_t y, uint8_t* bytes) {
  const OverlayPicture& p = *static_cast<const OverlayPicture*>(user);
  const std::size_t start = std::size_t(y) * p.width;
  for (uint32_t x = 0; x < p.width; ++x) bytes[x] = paletteIndex(p, start + x);
}

// A palette picture (a third of the bytes of RGB to compress) with the
// fastest deflate and no filter (a palette picture gains little from one):
// the picture of an A4 page is written in a fraction of the time the
// default level takes.
bool writePicture(std::FILE* file, const OverlayPicture& p, const std::string& legend, std::string* reason) {
  uint8_t palette[256 * 3];
  for (int i = 0; i < 256; ++i) paletteColour(p, uint8_t(i), palette + 3 * i);
  PngPicture picture;
  picture.width = p.width;
  picture.height = p.height;
  picture.palette = palette;
  picture.fast = true;
  picture.text = {{"Description", legend.c_str()}, {"Software", "filum-batch"}};
  picture.row = overlayRow;
  picture.user = const_cast<OverlayPicture*>(&p);
  return writePng(file, picture, reason);
}

}  // namespace

bool writeOverlayPng(OverlayPicture& p, const std::string& path, const std::string& legend, std::string* error) {
  if (p.width == 0 || p.height == 0) {
    *error = "cannot write overlay " + path + ": the image has no pixels";
    return false;
  }
  // never overwritten, like the binary TIFF; "x" fails when the file exists
  errno = 0;
  std::FILE* file = std::fopen(path.c_str(), "wbx");
  if (file == nullptr) {
    *error = "cannot write overlay " + path + ": " + std::strerror(errno ? errno : EIO);
    return false;
  }
  // every ended object's pixels take its colour, so that writing is a
  // look-up per pixel
  compactKeys(p);
  showMarks(p);
  std::string reason;
  bool written = writePicture(file, p, legend, &reason);
  errno = 0;
  if (std::fclose(file) != 0 && written) {
    reason = std::strerror(errno ? errno : EIO);
    written = false;
  }
  if (!written) {
    std::remove(path.c_str());
    *error = "cannot write overlay " + path + ": " + reason;
    return false;
  }
  return true;
}

namespace {

// The picture reduced to fit longSide: each thumbnail pixel shows the
// strongest of the picture pixels it covers (a skeleton mark, then an
// accepted object, then an ignored one), or their mean grey, so that a
// root one picture pixel wide stays in sight.
OverlayPicture reducedPicture(const OverlayPicture& p, uint32_t longSide) {
  OverlayPicture t;
  overlaySize(p.width, p.height, longSide, &t.width, &t.height);
  t.cells.assign(std::size_t(t.width) * t.height, 0);
  if (!p.marks.empty()) t.marks.assign(t.cells.size(), markNone);
  t.skeleton = p.skeleton;
  t.framed = p.framed;
  for (uint32_t ty = 0; ty < t.height; ++ty)
    for (uint32_t tx = 0; tx < t.width; ++tx) {
      const uint32_t x0 = uint32_t(uint64_t(tx) * p.width / t.width), x1 = uint32_t(uint64_t(tx + 1) * p.width / t.width);
      const uint32_t y0 = uint32_t(uint64_t(ty) * p.height / t.height), y1 = uint32_t(uint64_t(ty + 1) * p.height / t.height);
      uint32_t greys = 0, count = 0;
      uint16_t colour = 0;
      uint8_t mark = markNone;
      for (uint32_t y = y0; y < y1; ++y)
        for (uint32_t x = x0; x < x1; ++x) {
          const std::size_t at = std::size_t(y) * p.width + x;
          if (!p.marks.empty()) mark = std::max(mark, p.marks[at]);
          uint32_t v = p.cells[at];
          if (v >= firstKey) v = p.fate[rootOf(p, v)] != 0 ? p.fate[rootOf(p, v)] : cellIgnored;
          if (v == cellAccepted) colour = cellAccepted;
          else if (v == cellIgnored && colour == 0) colour = cellIgnored;
          else if (v < 256) {
            greys += v;
            ++count;
          }
        }
      const std::size_t to = std::size_t(ty) * t.width + tx;
      t.cells[to] = colour != 0 ? colour : uint16_t(count > 0 ? (greys + count / 2) / count : 0);
      if (!t.marks.empty()) t.marks[to] = mark;
    }
  return t;
}

}  // namespace

bool writeOverlayThumbnail(OverlayPicture& p, uint32_t longSide, const std::string& path, uint32_t* width,
                           uint32_t* height, std::string* error) {
  if (p.width == 0 || p.height == 0) {
    *error = "cannot write the thumbnail " + path + ": the image has no pixels";
    return false;
  }
  compactKeys(p);
  uint32_t w = 0, h = 0;
  overlaySize(p.width, p.height, longSide, &w, &h);
  // a picture drawn at the thumbnail's size is written as it is
  OverlayPicture reduced;
  if (w != p.width || h != p.height) reduced = reducedPicture(p, longSide);
  const OverlayPicture& t = w != p.width || h != p.height ? reduced : p;
  *width = t.width;
  *height = t.height;
  // written beside its name and renamed: an image given twice makes the same picture
  const std::string part = path + ".part";
  errno = 0;
  std::FILE* file = std::fopen(part.c_str(), "wb");
  if (file == nullptr) {
    *error = "cannot write the thumbnail " + path + ": " + std::strerror(errno ? errno : EIO);
    return false;
  }
  std::string reason;
  bool written = writePicture(file, t, "thumbnail of the overlay", &reason);
  errno = 0;
  if (std::fclose(file) != 0 && written) {
    reason = std::strerror(errno ? errno : EIO);
    written = false;
  }
  if (written && std::rename(part.c_str(), path.c_str()) != 0) {
    reason = std::strerror(errno);
    written = false;
  }
  if (!written) {
    std::remove(part.c_str());
    *error = "cannot write the thumbnail " + path + ": " + reason;
  }
  return written;
}

ReportWriter overlayWriter(OverlayPicture& picture) {
  ReportWriter w;
  w.user = &picture;
  w.rowRead = overlayRowRead;
  w.lineTracked = overlayLineTracked;
  w.tagsJoined = overlayTagsJoined;
  w.objectEnded = overlayObjectEnded;
  return w;
}
