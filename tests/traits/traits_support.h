// A small pass for the root traits in tests: feeds a binary image line by
// line to the traits and the tracker in the analysis's order (each packed
// line to the traits, its runs tracked, the tracked line to the traits, a
// closing empty line, the end), with unit pixels and every object accepted,
// and collects each object's traits and the image's.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/bitrows.h"
#include "measure/measures.h"
#include "measure/objects.h"
#include "measure/runs.h"
#include "measure/tracking.h"
#include "tests/measure/tracker_support.h"
#include "tests/support/bitmaps.h"
#include "traits/roottraits.h"

struct FoundTraits {
  ObjectMeasures object;
  Traits traits;
};

struct TraitsPass {
  bool started = false;  // the traits' rows fitted in memory
  std::vector<FoundTraits> found;
  Traits image;
  uint32_t objectCount = 0;  // accepted, as the tracker counted them
  double totalLength = 0;    // their filum length
};

namespace traitspass {

struct Pass {
  RootTraits* traits;
  TraitsPass* out;
};

inline void keep(void* user, const ObjectMeasures& object, const Traits& traits) {
  static_cast<Pass*>(user)->out->found.push_back({object, traits});
}

inline void joined(void* user, uint32_t kept, uint32_t absorbed) {
  traitsTagsJoined(*static_cast<Pass*>(user)->traits, kept, absorbed);
}

inline void ended(void* user, const ObjectRecord& record, ObjectVerdict verdict, double length) {
  Pass& p = *static_cast<Pass*>(user);
  if (verdict == objectAccepted) {
    ++p.out->objectCount;
    p.out->totalLength += length;
  }
  traitsObjectEnded(*p.traits, record, verdict, length);
}

inline void accepted(void* user, const ObjectMeasures& object) {
  traitsObjectAccepted(*static_cast<Pass*>(user)->traits, object);
}

}  // namespace traitspass

// The traits of image (all rows as wide as the first).
inline TraitsPass traceTraits(const Bitmap& image, const TraitSettings& settings) {
  useUnitPixelsNoFilters();
  const uint32_t width = image.empty() ? 0 : uint32_t(image[0].size());
  TraitsPass result;
  RootTraitsPtr traits = beginTraits(settings, width);
  if (traits == nullptr) return result;
  result.started = true;
  traitspass::Pass pass{traits.get(), &result};
  TraitOutputs outputs;
  outputs.user = &pass;
  outputs.objectDone = traitspass::keep;
  setTraitOutputs(*traits, outputs);
  TrackingObserver observer;
  observer.user = &pass;
  observer.tagsJoined = traitspass::joined;
  observer.objectEnded = traitspass::ended;
  observer.objectAccepted = traitspass::accepted;
  auto run = std::make_unique<AnalysisRun>();
  run->observer = &observer;
  run->detailsWanted = true;
  // the tracker's extents start from the image's size
  TrackerSettings trackerSettings = trackerSettingsOfApp();
  trackerSettings.width = width;
  trackerSettings.height = uint32_t(image.size());
  resetObjectStack(*run, trackerSettings);
  RunLine lines[2];
  sizeRunLine(lines[0], width);
  sizeRunLine(lines[1], width);
  std::vector<uint64_t> bits(bitRowWords(width), 0);
  int above = 0;
  for (const std::vector<uint8_t>& row : image) {
    ++run->currentLine;
    clearBits(bits.data(), width);
    for (uint32_t j = 1; j <= width; ++j)
      if (row[j - 1] != 0) bits[j >> 6] |= uint64_t(1) << (j & 63);
    traitsBinaryLine(*traits, bits.data());
    extractRuns(bits.data(), width, lines[1 - above]);
    trackRuns(*run, lines[above], lines[1 - above]);
    if (run->stackFull) return result;
    traitsLineTracked(*traits, *run, lines[1 - above]);
    above = 1 - above;
  }
  lines[1 - above].count = 0;
  ++run->currentLine;
  trackRuns(*run, lines[above], lines[1 - above]);
  finishTraits(*traits);
  result.image = imageTraits(*traits);
  return result;
}
