// An 8-bit grey image held in memory (filum-batch's self-test scan) as a
// source of rows for the analysis: its header is described into app.image
// as a file's would be, and the line reader takes its rows from memory, a
// stored row at a time, as it takes libtiff's or libpng's.
#pragma once

#include <cstdint>
#include <vector>

struct MemoryImage {
  uint32_t width = 0, height = 0;
  double dotsPerCm = 0;  // 0: no resolution (an image in pixels)
  std::vector<uint8_t> pixels;  // brightness, 0 black to 255 white, row after row
};

// The image the next readMemoryHeader describes; nullptr none. The image
// must outlive every pass over it.
void setMemoryImage(const MemoryImage* image);

// An image reader's header hook (ImageOpenRules::readHeader): app.image
// describes the memory image as an 8-bit grey image of reader readerMemory
// that 0 is black in.
void readMemoryHeader();

// The line reader's side: the pass starts at the first row; each call
// copies the next row into row (width bytes). false: no row is left.
bool beginMemoryPass();
bool readMemoryRow(uint8_t* row);
