// The self-test's scan: wires of known length and diameter drawn in memory
// as a flatbed scanner sees them: dark (grey 40) on light (225), each pixel
// the mean over its area (3 x 3 samples) of what lies under it, so that
// the edges are grey, and noise of 4 grey levels (standard deviation) from
// a fixed seed, so that every run draws the same bytes.
//
// One row of wires per diameter: five straight at 0, 22.5, 45, 67.5 and
// 90 degrees and a quarter circle that turns through every angle between,
// all of one length with flat ends, each in a square cell of its own.
#pragma once

#include <cstdint>
#include <vector>

#include "image/memoryimage.h"

constexpr int wiresPerDiameter = 6;

struct TestWire {
  int diameter = 0;      // index into TestScan::diameters
  double length = 0;     // mm along its centre line
  uint32_t cellLeft = 0, cellTop = 0, cellSize = 0;  // its cell, in pixels
};

struct TestScan {
  double dpi = 600;
  std::vector<double> diameters;  // mm
  double wireLength = 0;          // mm
  std::vector<TestWire> wires;
  MemoryImage image;
};

// Draws wires of each diameter (mm) at dpi.
void drawTestScan(TestScan& scan, double dpi, const std::vector<double>& diameters);

// The wire whose cell holds the pixel (x, y), or -1.
int wireAt(const TestScan& scan, double x, double y);
