// The root traits of an analysis as a writer of the report sink: from the
// binary rows the tracker reads, the skeleton (measure/thinning.h) and the
// distance of every object pixel to the background (measure/distance.h),
// each skeleton pixel's links and local diameter (measure/skeletongraph.h),
// summed per object and per diameter class, in the same streaming pass.
//
// Per object: the skeleton length, tips, branch points, the length-weighted
// mean and the largest local diameter, and by diameter class the length,
// projected area, surface area and volume. The class lengths share out the
// object's filum length (the perimeter-area length of the reports) in
// proportion to the skeleton's length in each class; area, surface and
// volume sum d, π d and π d² / 4 over the skeleton's length, scaled by the
// same ratio. An object whose skeleton has no link goes whole into the
// class of its lumped width. Per image: the sums over its accepted objects.
//
// The skeleton and the distances come some rows behind the tracker, so the
// writer keeps the tag of every object pixel of those rows and follows the
// tracker's joins; an object's traits are complete once the skeleton has
// passed its last line, and then go to objectDone in the order the tracker
// accepted the objects. An object thicker than the largest diameter
// resolved gets no traits (refused), nor does its image's total.
//
// Memory: the pipelines' rows, a tag a pixel for as many rows as the
// skeleton lags, and the sums of the objects still open or pending; bounded
// by the width times the largest diameter, whatever the height.
#pragma once

#include <array>
#include <cstdio>
#include <memory>
#include <cstdint>
#include <string>
#include <vector>

#include "measure/distance.h"
#include "measure/measures.h"
#include "measure/thinning.h"
#include "report/overlay.h"
#include "report/profile.h"
#include "report/sink.h"
#include "report/tagtable.h"

constexpr int maxDiameterClasses = 16;  // classes: the edges given, plus one

// The sums over skeleton pixels, in pixels.
struct TraitSums {
  double length = 0;          // Σ s, the skeleton's length
  double diameterLength = 0;  // Σ d s
  double largest = 0;         // the largest d
  uint32_t tips = 0, branchPoints = 0;
  std::array<double, maxDiameterClasses> classLength{}, classDiameter{}, classSquare{};  // Σ s, Σ d s, Σ d² s
  bool unsure = false;  // a pixel was thicker than resolved
};

// One object's or one image's traits in the image's length unit.
struct Traits {
  bool refused = false;  // thicker than the largest diameter resolved: no traits
  double skeletonLength = 0;
  uint32_t tips = 0, branchPoints = 0;
  double meanDiameter = 0, largestDiameter = 0;
  int classes = 0;
  std::array<double, maxDiameterClasses> length{}, area{}, surface{}, volume{};
};

struct TraitSettings {
  std::vector<double> edges;  // class edges in the image's length unit, ascending
  double largestDiameter = 0; // in the length unit: memory and the refusal follow it
  double pixelSize = 1;       // length units a pixel
  uint32_t prune = 0;         // terminal branches up to this long (pixels) go first; 0 none
};

using ObjectTraitsHook = void (*)(void* user, const ObjectMeasures& object, const Traits& traits);

struct RootTraits {
  TraitSettings settings;
  std::vector<double> edgesInPixels;
  uint32_t width = 0, height = 0;
  Thinning thinning;
  DistanceRows distances;
  uint32_t lag = 0;  // rows the skeleton comes after the tracker
  // by row modulo lag + 3: the tags of the line's object pixels as runs in
  // column order, each object pixel's squared distance (at most 65535:
  // more is beyond any diameter resolved); whether the thinning was unsure
  struct TagRun {
    uint32_t first, last, tag;
  };
  std::vector<std::vector<TagRun>> lineRuns;
  std::unique_ptr<uint16_t[]> distanceRows;
  // the skeleton's rows by row modulo skeletonRing (1 a skeleton pixel, 2
  // pruned), and after them one row of background; with pruning, the
  // pruned copies of the rows measured, by row modulo 3
  std::vector<uint8_t> skeletonRows, measured;
  uint32_t skeletonRing = 3;
  uint32_t prunedRows = 0;    // rows whose tips have been followed
  uint32_t prunedCopied = 0;  // rows copied into measured, by row modulo 3
  struct Step {
    uint32_t x, y;
  };
  std::vector<Step> branch;  // the terminal branch being followed
  std::vector<uint8_t> rowUnsure;
  uint32_t trackedLines = 0, skeletonRowsIn = 0, measuredRows = 0;
  // the objects: their sums by tag, the tags absorbed by a join until the
  // skeleton has passed the join, and the ended objects not yet complete
  TagTable slotOfTag, aliasOfTag;
  std::vector<TraitSums> slots;
  std::vector<uint32_t> freeSlots;
  struct Alias {
    uint32_t line, tag;
  };
  std::vector<Alias> aliases;
  std::size_t aliasesDone = 0;
  struct Pending {
    uint32_t tag = 0, line = 0;
    ObjectVerdict verdict = objectIgnored;
    double length = 0;
    int64_t pixels = 0;
    ObjectMeasures measures;
  };
  std::vector<Pending> pending;
  std::size_t pendingDone = 0;
  TraitSums image;          // the accepted objects'
  double imageLength = 0;   // their filum length
  Traits imageTraits;       // once the image is reported
  uint32_t refusedObjects = 0;
  ObjectTraitsHook objectDone = nullptr;
  void* doneUser = nullptr;
  OverlayPicture* picture = nullptr;  // the overlay the skeleton is drawn on; nullptr none
  // the depth profile's bands (nullptr none): per slot the skeleton's length
  // by band (from its first) and class, and the image's class lengths by
  // band once its objects are complete
  const DepthProfile* bands = nullptr;
  struct BandShares {
    uint32_t first = 0;
    std::vector<double> shares;  // (band - first) x classes + class
  };
  std::vector<BandShares> slotBands;
  std::vector<double> bandClassLength;  // band x classes + class, in the length unit
  // the skeleton measured, as a bilevel TIFF (beginSkeletonFile)
  std::FILE* skeletonFile = nullptr;
  std::string skeletonPath;
  std::vector<uint64_t> skeletonBits;  // the row being written, packed
  uint32_t skeletonWritten = 0;
  int skeletonError = 0;  // the error number that stopped it; the file is gone
};

// A length as written for the traits' options: a positive number, in the
// image's length unit, or in millimetres with the suffix "mm". false: none.
bool parseTraitLength(const std::string& text, double* value, bool* inMillimetres);

// "--diameter-classes" text: edges separated by commas, all in the image's
// length unit or all with "mm", rising, at most maxDiameterClasses - 1;
// *texts gets each as written. false: *error says why.
bool parseDiameterEdges(const std::string& text, std::vector<double>* edges, bool* inMillimetres,
                        std::vector<std::string>* texts, std::string* error);

// Starts an image of this width. false: the rows do not fit in memory.
bool beginTraits(RootTraits& traits, const TraitSettings& settings, uint32_t width);

// The skeleton, pruned, goes to path as a bilevel TIFF of the image's size
// (image/tiffwriter.h) row by row as it is measured; a file cut short gets
// the height of its rows, and one not finished (the image dropped, a write
// that failed: skeletonError) is removed. false: it cannot be made
// (skeletonError says why).
bool beginSkeletonFile(RootTraits& traits, const std::string& path);

// The class lengths go also by band of profile (call after beginTraits).
void traitsByBand(RootTraits& traits, const DepthProfile& profile);

ReportWriter traitsWriter(RootTraits& traits);

// The traits of accumulated sums for an object (or image) of filum length
// and lumped width in the length unit.
Traits traitsOf(const TraitSums& sums, double length, double lumpedWidth, const std::vector<double>& edgesInPixels,
                double pixelSize);
