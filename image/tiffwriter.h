// Writing the binary image of an analysis as an uncompressed bilevel TIFF:
// a fixed 186-byte little-endian header (13 directory entries, one strip)
// and one packed row per tracked line, object pixels black.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// Creates (or truncates) the file path and writes the header for app.image,
// then closes it. 0, or the error number of the step that failed (the file
// may then exist, partly written: the caller removes it).
int writeTiffHeader(const std::string& path);

// Appends a packed binary row (core/bitrows.h) to file, object pixels
// black. 0 or the error number.
int writeTiffBits(std::FILE* file, const uint64_t* row);

// How the file of the rows is made: a new file (O_EXCL, never through a
// link: a name taken since it was checked is refused with EEXIST, so two
// runs never write one file), or written over (the interactive program's,
// which its dialog made empty).
enum TiffOpening : uint8_t { tiffNewFile = 0, tiffReplacing = 1 };

// Creates path, writes the header for app.image and keeps the file open
// for its rows, which follow the header. 0 with *file open, or the error
// number with *file nullptr and nothing of the file left (a name that was
// taken is left as it was).
int openTiffForRows(const std::string& path, std::FILE** file, TiffOpening how = tiffNewFile);

// Finishes an open file of `rows` rows: its header is rewritten for them
// when they are fewer than the image's height (shortenTiff), then it is
// flushed and closed, *file nullptr. 0 or the error number (the file is
// then the caller's to remove).
int closeTiffRows(std::FILE** file, uint32_t rows);

// The image ended after `rows` rows, fewer than its height: the header of
// the open file is rewritten for them (ImageLength, RowsPerStrip and
// StripByteCounts), so that it describes the rows the file holds. 0 or the
// error number.
int shortenTiff(std::FILE* file, uint32_t rows);

// The 186 header bytes for a width, height, resolutions and unit ("cm" or
// anything else for no absolute unit).
void buildTiffHeader(uint8_t header[186], uint32_t width, uint32_t height, double xResolution,
                     double yResolution, bool centimetres);
