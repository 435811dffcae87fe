// Writing the binary image of an analysis as an uncompressed bilevel TIFF:
// a fixed 186-byte little-endian header (13 directory entries, one strip)
// and one packed row per tracked line, object pixels black.
#pragma once

#include <cstdint>

// Creates (or truncates) app.tiffFileName and writes the header for
// app.image, then closes it. An I/O error is fatal.
void writeTiffHeader();

// Packs the binary line (indices 1 to width; any value other than 0 is an
// object pixel) and appends it to app.tiffFile. An I/O error is fatal.
void writeTiffRow(const uint16_t* line);

// The 186 header bytes for a width, height, resolutions and unit ("cm" or
// anything else for no absolute unit).
void buildTiffHeader(uint8_t header[186], uint32_t width, uint32_t height, double xResolution,
                     double yResolution, bool centimetres);
