// The outputs a lab uses beyond the summary and per-object files, for an
// analysis run one image at a time (the interactive program): the
// per-object CSV rows, the root traits, the overlay picture and the row of
// the per-image table, made by the same report functions, in the same
// order and with the same texts as filum-batch's, so that the same settings
// and files give the same bytes.
//
// Per image: beginLabImage opens the CSV files (their header lines when
// new), starts the traits and the picture and adds their writers to the
// image's sink, after the binary TIFF and text writers; the analysis runs;
// endLabImage writes the picture and the per-image row and closes the
// files. A CSV file that cannot be written stops the program with the
// run-time error report, as the text files do; a picture that cannot be
// made is said in *error and the rest goes on.
#pragma once

#include <string>
#include <vector>

#include "analysis/driver.h"
#include "image/imagepass.h"
#include "report/manifest.h"
#include "report/overlay.h"
#include "report/sink.h"
#include "report/textreports.h"
#include "report/traitsreport.h"

// What the outputs are, for the whole run of images.
struct LabSettings {
  std::string csvPath, imagesCsvPath, overlayDir;  // '' none
  bool traits = false;
  std::vector<double> classEdges;        // rising, each in the image's unit or in mm
  bool classEdgesInMm = true;
  std::vector<std::string> classEdgeTexts;  // as written, for the column names
  double largestDiameter = 0;            // 0 = 5 mm, or 128 pixels without resolution
  bool largestDiameterInMm = false;
  unsigned prune = 0;
  bool otsuPerImage = false;  // the thresholds are each image's own by Otsu's method
  bool otsuByDefault = false;  // ... because none were chosen
  uint32_t overlaySize = defaultOverlaySize;
  // with the traits, the skeleton is also kept, at full size, for the
  // graphics window (skeletonMarks)
  bool keepSkeleton = false;
};

// Reads the traits of the second settings file (core/settings.h) into s.
// false: a value there does not read (*error says which); the default
// stays for it.
bool labTraitSettings(LabSettings* s, std::string* error);

struct LabImage {
  const LabSettings* settings = nullptr;
  ImagePass* pass = nullptr;  // the image's pass, from beginLabImage to endLabImage
  CsvRows rows;  // its output is the per-object CSV file
  OutputFile imagesCsv;
  bool traitsOn = false;  // the traits were asked for and the image can have them
  TraitsReport traits;
  // the overlay PNG's picture; with keepSkeleton and no overlay, a picture
  // as large as the image (up to maxOverlaySize) that holds the skeleton's
  // marks only
  OverlayPicture picture;
  bool drawing = false;  // the overlay PNG is made
  bool marking = false;  // the skeleton is drawn into picture
  std::string overlayName;
  ManifestRun run;
  ManifestImage record;
  std::vector<std::string> warnings;  // what the user should know of this image
};

// Starts the image (pass open, its thresholds settled in its settings) with
// its writers added to sink. otsuChosen: the thresholds were chosen by
// Otsu's method.
void beginLabImage(LabImage& lab, const LabSettings& settings, ImagePass& pass, ReportSink& sink, bool otsuChosen);

// The image's analysis is over: its picture, its per-image row, the files
// closed. false when the picture could not be made (*error says why).
bool endLabImage(LabImage& lab, AnalysisOutcome outcome, const ImageResults& results, std::string* error);

// The skeleton drawn into picture (marking): for every picture pixel with a
// mark, the image column and row (from 1) of its top left and the mark.
struct SkeletonMark {
  uint32_t x = 0, y = 0;
  uint8_t mark = markNone;
};
std::vector<SkeletonMark> skeletonMarks(const LabImage& lab);
