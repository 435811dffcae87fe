// The root traits of an analysis, measured in the same streaming pass as
// the tracker's: from the binary rows, the skeleton (measure/thinning.h)
// and the distance of every object pixel to the background
// (measure/distance.h), each skeleton pixel's links and local diameter
// (measure/skeletongraph.h), summed per object and per diameter class.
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
// traits keep the tag of every object pixel of those rows and follow the
// tracker's joins; an object's traits are complete once the skeleton has
// passed its last line, and then go to the objectDone output in the order
// the tracker accepted the objects. An object thicker than the largest
// diameter resolved, or whose skeleton is unfinished, gets no traits
// (refused, untraced); the image's traits are the sums over the others, and
// count the untraced objects with their area and length.
//
// The traits print nothing: report/traitsreport.h makes them a writer of
// the report sink and prints what they give.
//
// Memory: the pipelines' rows, a tag a pixel for as many rows as the
// skeleton lags, and the sums of the objects still open or pending; bounded
// by the width times the largest diameter, whatever the height.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "measure/measures.h"
#include "measure/objects.h"
#include "measure/runs.h"

constexpr int maxDiameterClasses = 16;  // classes: the edges given, plus one

// One object's or one image's traits in the image's length unit.
struct Traits {
  bool refused = false;  // an object not traced (thicker than resolved, or unfinished): no traits
  double skeletonLength = 0;
  uint32_t tips = 0, branchPoints = 0;  // branch points that are not part of a crossing
  uint32_t crossings = 0;  // a pixel of 4 links, or two of 3 within their local diameter
  double meanDiameter = 0, largestDiameter = 0;
  double medianDiameter = 0;  // half the length (class lengths' weights) at a smaller d, half at a larger
  // the share of the length whose local diameter lies within a pixel of a
  // class edge: a class boundary there is finer than the resolution
  double edgeShare = 0;
  int classes = 0;
  std::array<double, maxDiameterClasses> length{}, area{}, surface{}, volume{};
  // the objects not traced (an object's: itself when refused), their area
  // and filum length
  uint32_t untracedObjects = 0;
  double untracedArea = 0, untracedLength = 0;
};

// Sums of one object's or image's traits: the surface and volume over its
// classes, and its branch points per unit of root length (the class
// lengths' sum; 0 without length).
struct TraitTotals {
  double surface = 0, volume = 0, branchingFrequency = 0;
};

TraitTotals traitTotals(const Traits& traits);

struct TraitSettings {
  std::vector<double> edges;  // class edges in the image's length unit, ascending
  double largestDiameter = 0; // in the length unit: memory and the refusal follow it
  double pixelSize = 1;       // length units a pixel
  uint32_t prune = 0;         // terminal branches up to this long (pixels) go first; 0 none
  // instead, those no longer than sqrt(2) times the radius at their branch
  // point and 2 pixels go
  bool pruneByRadius = false;
};

// What the traits give as they measure; every function may be nullptr.
struct TraitOutputs {
  void* user = nullptr;
  // An accepted object's traits, in the order the tracker accepted them.
  void (*objectDone)(void* user, const ObjectMeasures& object, const Traits& traits) = nullptr;
  // Skeleton row `row` is measured: bytes[1] to bytes[width] are 1 on the
  // skeleton (pruned), else 0.
  void (*skeletonRow)(void* user, uint32_t row, const uint8_t* bytes) = nullptr;
  // One pixel of that row's skeleton and its links: 1 a tip, 3 or more a
  // branch point.
  void (*skeletonPixel)(void* user, uint32_t x, uint32_t row, uint8_t degree) = nullptr;
};

// The measurement's state, opaque.
struct RootTraits;
struct RootTraitsDeleter {
  void operator()(RootTraits* traits) const;
};
using RootTraitsPtr = std::unique_ptr<RootTraits, RootTraitsDeleter>;

// Starts an image of this width. nullptr: the rows do not fit in memory.
RootTraitsPtr beginTraits(const TraitSettings& settings, uint32_t width);

// Where the results go (before the first line).
void setTraitOutputs(RootTraits& traits, const TraitOutputs& outputs);

// The class lengths go also by band: bandCount bands, bandOfLine(user, line)
// the band of a line (before the first line).
void traitsByBand(RootTraits& traits, uint32_t bandCount, uint32_t (*bandOfLine)(const void* user, uint32_t line),
                  const void* user);

// The pass, in the tracker's order: each binary line (packed, core/bitrows.h)
// before it is tracked; the tracker's events; each line once tracked; the
// end after the closing line.
void traitsBinaryLine(RootTraits& traits, const uint64_t* row);
void traitsTagsJoined(RootTraits& traits, uint32_t kept, uint32_t absorbed);
void traitsObjectEnded(RootTraits& traits, const ObjectRecord& record, ObjectVerdict verdict, double length);
void traitsObjectAccepted(RootTraits& traits, const ObjectMeasures& object);
void traitsLineTracked(RootTraits& traits, const AnalysisRun& run, const RunLine& runs);
void finishTraits(RootTraits& traits);

// The image's traits (after finishTraits): the sums over its traced
// objects, and what was not traced.
const Traits& imageTraits(const RootTraits& traits);

// The image's class lengths by band (band x classes + class, in the length
// unit), after finishTraits; empty without traitsByBand.
const std::vector<double>& bandClassLengths(const RootTraits& traits);

// A length as written for the traits' options: a positive number, in the
// image's length unit, or in millimetres with the suffix "mm". false: none.
bool parseTraitLength(const std::string& text, double* value, bool* inMillimetres);

// "--diameter-classes" text: edges separated by commas, all in the image's
// length unit or all with "mm", rising, at most maxDiameterClasses - 1;
// *texts gets each as written. false: *error says why.
bool parseDiameterEdges(const std::string& text, std::vector<double>* edges, bool* inMillimetres,
                        std::vector<std::string>* texts, std::string* error);
