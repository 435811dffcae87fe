/*
 * Builds a table of one image by depth band while its rows are scanned, then prints it as CSV.
 * beginProfile has to run first; each scanned line then adds its runs to the slot of their tag,
 * joined tags have their slots merged, and the end of an accepted object moves its slot's counts
 * into the image's bands. profileRows turns the bands into text once the scan is over. The
 * callbacks share one DepthProfile through their user pointer, and shareRounded makes the printed
 * digits add up to the totals.
 */
#include "report/profile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numeric>

#include "report/reports.h"

namespace {


// Takes the last freed slot before growing the list, and clears it here rather than on release, so
// free slots may still hold old counts. Callers get an index because emplace_back can move the
// slots and leave references dangling.
uint32_t newSlot(DepthProfile& p, uint32_t firstBand) {
  uint32_t index;
  if (!p.freeSlots.empty()) {
    index = p.freeSlots.back();
    p.freeSlots.pop_back();
  } else {
    index = uint32_t(p.slots.size());
    p.slots.emplace_back();
  }
  DepthProfile::Slot& s = p.slots[index];
  s.firstBand = firstBand;
  s.pixels.clear();  // keeps its capacity for the next object
  s.total = 0;
  return index;
}

// Frees the slots of objects that ended since the previous line. It waits for the next line
// because a second record of the same tag may end on the same line and still needs the slot's
// counts.
void releaseEnded(DepthProfile& p) {
  for (uint32_t index : p.endedSlots) p.freeSlots.push_back(index);
  p.endedSlots.clear();
  sweepTags(p.tags);
}

// Uses integer arithmetic alone, so no second rounding can disturb the shared sum: 12345 gives
// 1.2345 and 50 gives 0.0050. Expects units of zero or more.
std::string fixed4(int64_t units) {
  char text[48];
  std::snprintf(text, sizeof text, "%lld.%04lld", static_cast<long long>(units / 10000),
                static_cast<long long>(units % 10000));
  return text;
}

}  // namespace

// The columns must stay in the order in which profileRows writes its cells, and traitClasses must
// match the profile's classNames.
std::string profileHeaderLine(const std::vector<std::string>& traitClasses) {
  std::string header = "image,path,roi,band,top,bottom,unit,objects,area,"
                       "length (each object's length shared among the bands in proportion to its pixels in them)";
  for (const std::string& name : traitClasses) header += "," + csvField("length_" + name);
  return header;
}

bool beginProfile(DepthProfile& p, uint32_t height, double yResolution, const std::string& unit,
                  double halfPixelWidth, double halfPixelHeight, double bandHeight, std::string* error) {
  if (bandHeight <= 0) bandHeight = unit == "pixel" ? defaultBandPixels : defaultBandCentimetres;
  p.bandHeight = bandHeight;
  p.classLength.clear();  // the traits give the image's own, when it has them
  p.lineHeight = 1.0 / yResolution;
  p.pixelArea = 4 * halfPixelWidth * halfPixelHeight;
  p.imageHeight = height;
  // Written as a negated comparison so that a NaN height is refused too. With bandCount at 0 the
  // line callback then counts nothing and profileRows returns no rows.
  if (!(bandHeight >= p.lineHeight)) {
    char text[160];
    std::snprintf(text, sizeof text, "a band of %g %s is less than one row high; no depth profile", bandHeight,
                  unit.c_str());
    *error = text;
    p.bandCount = 0;
    return false;
  }
  // The last row's band gives the count: 250 rows of height 1 in bands of 100 have their last
  // centre at 249.5, in band 2, so there are 3 bands.
  p.bandCount = height == 0 ? 0 : bandOfLine(p, height) + 1;
  p.objects.assign(p.bandCount, 0);
  p.pixels.assign(p.bandCount, 0.0);
  p.length.assign(p.bandCount, 0.0);
  p.freeSlots.clear();
  // Slots of an earlier image keep their memory; pushed in descending order, slot 0 is handed out
  // first.
  for (uint32_t i = 0; i < p.slots.size(); ++i) p.freeSlots.push_back(uint32_t(p.slots.size()) - 1 - i);
  p.endedSlots.clear();
  resetTagTable(p.tags);
  return true;
}

// A row is never split: one that spans 0.9 to 1.2 has its centre at 1.05 and goes wholly to band 1
// when bands are 1 high.
uint32_t bandOfLine(const DepthProfile& p, uint32_t line) {
  // the row's centre, in the length unit
  const double centre = (double(line) - 0.5) * p.lineHeight;
  double band = std::floor(centre / p.bandHeight);
  if (band < 0) band = 0;
  return uint32_t(band);
}

void profileLineTracked(void* user, const AnalysisRun& run, const RunLine& runs) {
  DepthProfile& p = *static_cast<DepthProfile*>(user);
  releaseEnded(p);
  if (p.bandCount == 0 || run.currentLine < 1 || run.currentLine > p.imageHeight) return;
  const uint32_t band = bandOfLine(p, run.currentLine);
  // each run of the line, left to right, with its record's tag
  for (uint32_t i = 0; i < runs.count; ++i) {
    const Run& r = runs.runs[i];
    const uint32_t tag = run.records[r.label].tag;
    uint32_t* index = findTag(p.tags, tag);
    if (index == nullptr) {
      const uint32_t fresh = newSlot(p, band);
      setTag(p.tags, tag, fresh);
      index = findTag(p.tags, tag);
    }
    // Taken after newSlot, which may have moved the slots.
    DepthProfile::Slot& s = p.slots[*index];
    const uint32_t at = band - s.firstBand;  // lines come in order, so never below firstBand
    if (s.pixels.size() <= at) s.pixels.resize(at + 1, 0);
    // Both ends of a run belong to it: left 10 and right 12 are 3 pixels.
    const int64_t count = int64_t(r.right - r.left + 1);
    s.pixels[at] += count;
    s.total += count;
  }
}

// Adds the absorbed tag's counts to the kept slot, band by band. If the kept slot starts at band 5
// with {7} and the absorbed one at band 3 with {1, 2, 4}, the kept one becomes {0, 0, 7} from band
// 3 and then {1, 2, 11}. The absorbed slot is free at once, since its counts have been copied.
void profileTagsJoined(void* user, uint32_t kept, uint32_t absorbed) {
  DepthProfile& p = *static_cast<DepthProfile*>(user);
  uint32_t keptIndex = 0, absorbedIndex = 0;
  if (!joinTags(p.tags, kept, absorbed, &keptIndex, &absorbedIndex)) return;
  DepthProfile::Slot& a = p.slots[absorbedIndex];
  DepthProfile::Slot& k = p.slots[keptIndex];
  if (a.firstBand < k.firstBand) {
    // the kept list starts earlier: move its counts down
    const uint32_t shift = k.firstBand - a.firstBand;
    k.pixels.insert(k.pixels.begin(), shift, 0);
    k.firstBand = a.firstBand;
  }
  const uint32_t offset = a.firstBand - k.firstBand;
  if (k.pixels.size() < offset + a.pixels.size()) k.pixels.resize(offset + a.pixels.size(), 0);
  for (std::size_t i = 0; i < a.pixels.size(); ++i) k.pixels[offset + i] += a.pixels[i];
  k.total += a.total;
  p.freeSlots.push_back(absorbedIndex);
}

void profileObjectEnded(void* user, const ObjectRecord& record, ObjectVerdict verdict, double length) {
  DepthProfile& p = *static_cast<DepthProfile*>(user);
  uint32_t* index = findTag(p.tags, record.tag);
  if (index == nullptr) return;
  const DepthProfile::Slot& s = p.slots[*index];
  // A slot listed twice would be freed twice and then shared by two unrelated objects. Rejected
  // objects pass here as well, so their slots are also freed.
  if (std::find(p.endedSlots.begin(), p.endedSlots.end(), *index) == p.endedSlots.end()) {
    p.endedSlots.push_back(*index);
    retireTag(p.tags, record.tag);
  }
  if (verdict != objectAccepted || s.total <= 0) return;
  // normally the record ends the whole tagged object; when two records of
  // one tag end as two objects on one line, each takes its part of the bands
  const double part = double(record.pixelCount) / double(s.total);
  for (std::size_t i = 0; i < s.pixels.size(); ++i) {
    if (s.pixels[i] == 0) continue;
    const uint32_t band = s.firstBand + uint32_t(i);
    if (band >= p.bandCount) break;
    p.objects[band] += 1;
    p.pixels[band] += part == 1.0 ? double(s.pixels[i]) : double(s.pixels[i]) * part;
    p.length[band] += length * double(s.pixels[i]) / double(s.total);
  }
}

// Rounds down, then hands out the missing units by remainder: 0.33333, 0.33333 and 0.33334 with
// total 1 give 3333 each, one short of 10000, and the third gets the extra unit for its larger
// remainder.
std::vector<int64_t> shareRounded(const std::vector<double>& values, double total) {
  const std::size_t n = values.size();
  std::vector<int64_t> units(n, 0);
  if (n == 0) return units;
  // the total's digits exactly as the summary prints them
  char text[64];
  std::snprintf(text, sizeof text, "%.4f", total);
  const char* point = text;
  while (*point != '\0' && *point != '.') ++point;
  const int64_t target = std::strtoll(text, nullptr, 10) * 10000 + (*point == '.' ? std::atoll(point + 1) : 0);
  std::vector<double> remainder(n, 0.0);
  int64_t sum = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double u = values[i] * 10000.0;
    units[i] = int64_t(std::floor(u));
    remainder[i] = u - double(units[i]);
    sum += units[i];
  }
  std::vector<std::size_t> order(n);
  std::iota(order.begin(), order.end(), 0);
  int64_t left = target - sum;
  if (left > 0) {
    // largest remainders first; equal ones from the top band down
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return remainder[a] > remainder[b]; });
    // Wraps round when more units are missing than there are bands.
    for (std::size_t i = 0; left > 0; i = (i + 1) % n, --left) units[order[i]] += 1;
  } else if (left < 0) {
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return remainder[a] < remainder[b]; });
    // The floors exceed the total, so the smallest remainders give up units first. Zeros are
    // skipped to keep values from going negative, and the limit of two rounds ends the loop when
    // there is too little to take.
    for (std::size_t i = 0, tried = 0; left < 0 && tried < 2 * n; i = (i + 1) % n, ++tried)
      if (units[order[i]] > 0) {
        units[order[i]] -= 1;
        ++left;
      }
  }
  return units;
}

namespace {

// Each class's lengths by band, rounded to add up to the class's length.
std::vector<std::vector<int64_t>> classLengthUnits(const DepthProfile& p) {
  std::vector<std::vector<int64_t>> units;
  const std::size_t classes = p.classNames.size();
  if (classes == 0 || p.classLength.size() != std::size_t(p.bandCount) * classes) return units;
  for (std::size_t k = 0; k < classes; ++k) {
    std::vector<double> values(p.bandCount);
    double total = 0;
    // The total is summed from the same values, so each class column adds up to its own rounded
    // sum.
    for (uint32_t b = 0; b < p.bandCount; ++b) total += values[b] = p.classLength[b * classes + k];
    units.push_back(shareRounded(values, total));
  }
  return units;
}

// The band's class lengths (empty cells when the image has none).
std::string classCells(const DepthProfile& p, const std::vector<std::vector<int64_t>>& units, uint32_t band) {
  std::string cells;
  // The commas are written even without values, so that the row keeps its column count.
  for (std::size_t k = 0; k < p.classNames.size(); ++k) cells += "," + (units.empty() ? "" : fixed4(units[k][band]));
  return cells;
}

}  // namespace

std::string profileRows(const DepthProfile& p, const std::string& imageName, const std::string& imagePath,
                        const std::string& unit, double totalArea, double totalLength, const std::string& region) {
  // releaseEnded is not needed: the ended objects' shares are in the bands
  std::vector<double> area(p.bandCount);
  for (uint32_t b = 0; b < p.bandCount; ++b) area[b] = p.pixels[b] * p.pixelArea;
  const std::vector<int64_t> areaUnits = shareRounded(area, totalArea);
  const std::vector<int64_t> lengthUnits = shareRounded(p.length, totalLength);
  const std::vector<std::vector<int64_t>> classUnits = classLengthUnits(p);
  const double imageBottom = double(p.imageHeight) * p.lineHeight;
  const std::string name = csvField(imageName) + "," + csvField(imagePath) + "," + csvField(region);
  const std::string unitField = csvField(unit);
  std::string rows;
  for (uint32_t b = 0; b < p.bandCount; ++b) {
    const double top = double(b) * p.bandHeight;
    // The last band ends at the image's bottom: 250 rows of height 1 give 200 to 250, not 300.
    const double bottom = std::min(double(b + 1) * p.bandHeight, imageBottom);
    char numbers[160];
    std::snprintf(numbers, sizeof numbers, ",%u,%.4f,%.4f,", b + 1, top, bottom);
    rows += name + numbers + unitField + "," + std::to_string(p.objects[b]) + "," + fixed4(areaUnits[b]) + "," +
            fixed4(lengthUnits[b]) + classCells(p, classUnits, b) + "\r\n";
  }
  return rows;
}

// The writer keeps a pointer to profile, which must therefore outlive it.
ReportWriter profileWriter(DepthProfile& profile) {
  ReportWriter w;
  w.user = &profile;
  w.lineTracked = profileLineTracked;
  w.tagsJoined = profileTagsJoined;
  w.objectEnded = profileObjectEnded;
  return w;
}
