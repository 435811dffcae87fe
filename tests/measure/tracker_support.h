// A tiny driver for the tracker in tests: feeds binary images line by line
// as the analysis does (slot 1 the previous line's labels, slot 2 the
// current line, a final empty line), collects every accepted object through
// the object hook, and checks the labels the tracker leaves after each line.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/state.h"
#include "measure/measures.h"
#include "measure/objects.h"
#include "measure/tracking.h"
#include "tests/measure/line_runs.h"
#include "tests/support/bitmaps.h"

// The tracker's settings from the program's state, as the driver takes them.
inline TrackerSettings trackerSettingsOfApp() {
  return trackerSettingsFor(app.image.width, app.image.height, app.halfPixelWidth, app.halfPixelHeight, app.settings);
}

struct Tracked {
  std::unique_ptr<AnalysisRun> run = std::make_unique<AnalysisRun>();
  std::vector<ObjectMeasures> objects;
  bool aborted = false;
  bool labelsValid = true;  // every label after every line named a live record
};

inline void collectObject(void* user, const ObjectMeasures& object) {
  Tracked* tracked = static_cast<Tracked*>(user);
  tracked->objects.push_back(object);
}

// Tracks the image (all rows as wide as the first) into `tracked`.
inline void trackInto(Tracked& tracked, const Bitmap& image) {
  const uint32_t width = image.empty() ? 0 : uint32_t(image[0].size());
  app.image.width = width;
  app.image.height = uint32_t(image.size());
  TrackingObserver observer;
  observer.user = &tracked;
  observer.objectAccepted = collectObject;
  std::vector<uint16_t> previous(width + lineBufferMargin, 0), current(width + lineBufferMargin, 0);
  AnalysisRun& run = *tracked.run;
  run.observer = &observer;
  run.detailsWanted = true;
  resetObjectStack(run, trackerSettingsOfApp());
  auto track = [&]() {
    ++run.currentLine;
    trackLine(run, previous.data(), current.data());
    if (run.stackFull) return false;
    for (uint32_t j = 1; j <= width; ++j) {
      uint16_t label = current[j];
      if (label == 1 || (label != 0 && (int(label) > run.recordCount || run.records[label].curLeft != 0 ||
                                        run.records[label].prevLeft == 0)))
        tracked.labelsValid = false;
      previous[j] = current[j];
    }
    return true;
  };
  for (const std::vector<uint8_t>& row : image) {
    for (uint32_t j = 1; j <= width; ++j) current[j] = row[j - 1];
    if (!track()) break;
  }
  if (!run.stackFull) {
    std::fill(current.begin(), current.end(), 0);
    track();
  }
  tracked.aborted = run.stackFull;
  run.observer = nullptr;
}

inline Tracked trackImage(const Bitmap& image) {
  Tracked tracked;
  trackInto(tracked, image);
  return tracked;
}

inline Tracked trackText(const std::vector<std::string>& rows) { return trackImage(bitmapFromText(rows)); }

// Unit pixels, both columns, and the filters off (every object with a
// boundary is accepted).
inline void useUnitPixelsNoFilters() {
  initState();
  app.halfPixelWidth = 0.5;
  app.halfPixelHeight = 0.5;
  app.settings.minObjectArea = -1.0;
  app.settings.minLengthWidthRatio = 0.0;
  app.settings.positionColumns = true;
  app.settings.slopeColumns = true;
  app.noticeHook = nullptr;
}
