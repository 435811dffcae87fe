// The depth profile: for each band of rows of an image, the accepted
// objects with pixels in it, their pixel area there and their length
// there, each object's length shared among the bands in proportion to its
// pixels in them.
//
// An object's fate and length are known only when it ends, so every open
// object keeps its pixel count per band (from its first band to the band of
// its last line); the end of an accepted object adds its shares to the
// image's bands. Rows go to the band that holds their centre.
//
// The printed band areas and lengths of an image add up exactly to the
// totals of its summary line (4 decimals): each band's value is rounded down
// to the last digit and the units left over go to the bands with the largest
// remainders.
//
// Memory: a counter per band for each open object (at most 511 of them) and
// three per band for the image; the lists are reused from object to object,
// so nothing is allocated per row once they have grown.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "measure/measures.h"
#include "report/sink.h"
#include "core/tagtable.h"

constexpr double defaultBandCentimetres = 1.0;
constexpr double defaultBandPixels = 100.0;

struct DepthProfile {
  double bandHeight = 1.0;     // in the length unit
  double lineHeight = 1.0;     // one row in the length unit (1 / yResolution)
  double pixelArea = 1.0;      // one pixel in square units
  uint32_t imageHeight = 0;
  uint32_t bandCount = 0;
  // the image's bands
  std::vector<uint32_t> objects;  // accepted objects with pixels in the band
  std::vector<double> pixels;     // their pixels in the band
  std::vector<double> length;     // their length shares in the band
  // the open objects
  struct Slot {
    uint32_t firstBand = 0;
    std::vector<int64_t> pixels;  // per band from firstBand
    int64_t total = 0;
  };
  std::vector<Slot> slots;
  std::vector<uint32_t> freeSlots;
  std::vector<uint32_t> endedSlots;  // freed at the next line
  TagTable tags;                   // open object's tag -> slot
  // with the root traits: their classes' names, and the image's length of
  // each class by band (band x classes + class; empty: none for the image)
  std::vector<std::string> classNames;
  std::vector<double> classLength;
};

// The header line (no line end); with the root traits' length of each of
// traitClasses by band after the others.
std::string profileHeaderLine(const std::vector<std::string>& traitClasses = {});

// Starts the profile of an image of height rows with this resolution
// (pixels per unit) and half pixel sizes. bandHeight 0 takes the default of
// the unit. false: a band would be less than one row high; *error says so.
bool beginProfile(DepthProfile& profile, uint32_t height, double yResolution, const std::string& unit,
                  double halfPixelWidth, double halfPixelHeight, double bandHeight, std::string* error);

// The band of line (1 = top), 0-based.
uint32_t bandOfLine(const DepthProfile& profile, uint32_t line);

// ---- the pass (writer functions; user is the DepthProfile) --------------------------

// The profile as a writer of the report sink.
ReportWriter profileWriter(DepthProfile& profile);

void profileLineTracked(void* user, const AnalysisRun& run, const RunLine& runs);
void profileTagsJoined(void* user, uint32_t kept, uint32_t absorbed);
void profileObjectEnded(void* user, const ObjectRecord& record, ObjectVerdict verdict, double length);

// ---- the rows ----------------------------------------------------------------------

// The image's rows, CR LF ended, after its pass: imageName, imagePath (as
// given), region (the name of the region of interest, '' none), band
// number from 1, top and bottom, unit, objects, area, length. totalArea and
// totalLength are the image's totals, whose printed digits the bands share.
std::string profileRows(const DepthProfile& profile, const std::string& imageName, const std::string& imagePath,
                        const std::string& unit, double totalArea, double totalLength, const std::string& region = "");

// Values rounded to 4 decimals, as integers of 1/10000, that add up to
// the total as the summary prints it.
std::vector<int64_t> shareRounded(const std::vector<double>& values, double total);
