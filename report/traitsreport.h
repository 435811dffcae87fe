// The root traits (traits/roottraits.h) as a writer of the report sink, and
// what prints them: each object's traits to a hook (the CSV rows with
// traits, report/textreports.h), the skeleton on the overlay picture, the
// class lengths by band of the depth profile, and the skeleton as a
// bilevel TIFF.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "report/overlay.h"
#include "report/profile.h"
#include "report/sink.h"
#include "traits/roottraits.h"

using ObjectTraitsHook = void (*)(void* user, const ObjectMeasures& object, const Traits& traits);

struct TraitsReport {
  RootTraitsPtr traits;  // the measurement; nullptr before beginTraitsReport
  uint32_t width = 0;
  ObjectTraitsHook objectDone = nullptr;  // each accepted object's traits
  void* doneUser = nullptr;
  OverlayPicture* picture = nullptr;  // the overlay the skeleton is drawn on; nullptr none
  // the skeleton measured, as a bilevel TIFF (beginSkeletonFile)
  std::FILE* skeletonFile = nullptr;
  std::string skeletonPath;
  std::vector<uint64_t> skeletonBits;  // the row being written, packed
  uint32_t skeletonWritten = 0;
  int skeletonError = 0;  // the error number that stopped it; the file is gone
};

// Starts an image of this width. false: the rows do not fit in memory.
bool beginTraitsReport(TraitsReport& report, const TraitSettings& settings, uint32_t width);

// The skeleton, pruned, goes to path as a bilevel TIFF of the image's size
// (image/tiffwriter.h) row by row as it is measured; a file cut short gets
// the height of its rows, and one not finished (the image dropped, a write
// that failed: skeletonError) is removed. false: it cannot be made
// (skeletonError says why).
bool beginSkeletonFile(TraitsReport& report, const std::string& path);

// The class lengths go also by band of profile (after beginTraitsReport).
void traitsByBand(TraitsReport& report, const DepthProfile& profile);

// The writer; the hook and the picture are taken as they are when the
// image starts.
ReportWriter traitsWriter(TraitsReport& report);
