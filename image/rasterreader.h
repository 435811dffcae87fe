// Reading PNG and JPEG scans, through libpng and libjpeg(-turbo), a row at a
// time. Rows are delivered as the libtiff path delivers them (image/
// libtiffreader.h): an uncompressed grey row of 8 bits (16 for a 16-bit
// PNG, in the machine's byte order) with 0 black, so that the line reader
// converts them as it converts every other row, and the same pixels stored
// as PNG, JPEG-decoded PNG or TIFF give the same numbers. PNG grey of 1, 2
// or 4 bits becomes 8 (each value scaled to 0..255, as ImageMagick reads
// it), a palette's indices become their entries' grey (an index past the
// palette fails the row, a transparency table is left out); colour (RGB, a
// colour palette, JPEG's YCbCr) is refused unless a channel is chosen, and
// is then read as the libtiff path reads it (one channel, or the luma). An
// alpha channel is left out. The resolution comes from PNG's pHYs chunk (per metre) or the
// JFIF density (per inch or per centimetre); none leaves pixels.
//
// Memory is bounded by the width: one decoded row and, for colour and
// palettes, one row of samples. A header larger than the program takes is
// described without a row allocated, and of a PNG's ancillary chunks only
// pHYs is read. Interlaced PNGs and progressive JPEGs, which need the
// whole image decoded before a row is whole, are refused.
//
// The libraries' errors, and the warnings that fail a row, reach the
// image libraries' message hook (image/libtiffreader.h) once, with whether
// the file is damaged or cut short.
#pragma once

#include <string>

#include "core/state.h"

// What the file is, from its first bytes.
enum RasterKind : uint8_t { rasterNone = 0, rasterPng = 1, rasterJpeg = 2 };
RasterKind rasterKindOf(const std::string& path);

// Describes path into app.image (reader readerRaster, isTiff set: an image
// the readers know) as its rows will be delivered; channel says how colour
// becomes grey. app.image.undecodable says why its rows cannot be read
// ("an interlaced PNG ...", "a colour image (--channel ...)", "a damaged
// JPEG" when the file is damaged before its rows).
void describeRaster(const std::string& path, RasterKind kind, ColorChannel channel);

// A pass over the rows of app.image: opened, rows decoded in order into row
// (at least app.image.bytesPerRow bytes), closed. A decoding error fails
// the row; the pass then reads no further.
bool beginRasterPass();
bool readRasterRow(uint8_t* row);
void endRasterPass();
