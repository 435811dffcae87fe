// The user's settings: the part that persists in the settings file
// (core/settings.h reads and writes it). A plain record: the interactive
// program edits one, and each image pass holds a copy of those in force for
// its image.
#pragma once

#include <cstdint>

// ---- the settings (persisted in the settings file) ----------------------

// binaryOperation values
enum : uint8_t {
  opNone = 1,
  opDilation = 2,
  opErosion = 3,
  opOpening = 4,
  opClosing = 5,
};

struct Settings {
  // line 1 of the settings file, one raw byte each, in this order
  bool forceInspection = false;
  bool invertImage = false;
  bool graphicsDuringAnalysis = true;
  bool positionColumns = true;
  bool slopeColumns = true;
  uint8_t binaryOperation = opNone;  // 1 to 5
  uint8_t testCoefficient = 3;       // 1 to 8
  bool pauseBetweenImages = false;
  // lines 2 to 5
  double minObjectArea = 0.01;       // square length units; objects not above it are ignored
  double minLengthWidthRatio = 3.0;  // objects whose length/width is below it are ignored
  uint16_t upperThreshold = 500;     // 500 = not yet chosen (the threshold dialog replaces it)
  uint16_t lowerThreshold = 500;
};
