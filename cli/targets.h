// The files made for each image of a run, its binary TIFF (--tiff), its
// skeleton TIFF (--skeleton) and its overlay picture (--overlay): one
// planner for all, before any image is analysed, so that no image's file
// overwrites a file or another image's. A name that is refused refuses its
// image, which is not analysed.
#pragma once

#include <string>
#include <vector>

#include "cli/options.h"

struct ImageTargets {
  std::vector<std::string> names;     // per image; '' none
  std::vector<std::string> refusals;  // per image; why its file is not made, '' none
};

// --tiff PATH: one image's TIFF may be PATH itself; several go into the
// directory PATH (made when missing) as STEM-binary.tif. A name that exists,
// lies in no writable directory or is an earlier image's is refused, and so
// is that image (the refusal says "not analysed"). false: a usage error.
bool planTiffTargets(const BatchOptions& options, ImageTargets* targets, std::string* error);

// --skeleton PATH: as --tiff, NAME-skeleton.tif.
bool planSkeletonTargets(const BatchOptions& options, ImageTargets* targets, std::string* error);

// --overlay DIR: STEM-overlay.png in DIR (made when missing), refused as
// --tiff's are. false: a usage error.
bool planOverlayTargets(const BatchOptions& options, ImageTargets* targets, std::string* error);
