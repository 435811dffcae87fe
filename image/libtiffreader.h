// Reading through libtiff the TIFFs whose rows the header reader's own
// strip reading cannot deliver: compressed (LZW, Deflate, PackBits, CCITT
// Group 3 and 4, JPEG and the rest libtiff is built with), tiled, one
// sample in a plane of its own, BigTIFF, 2 or 16 bits per sample, a grey
// palette, and when a channel is chosen one channel (or the luma) of an RGB
// image, in one plane or a plane per sample, of JPEG's YCbCr and of a
// colour palette.
//
// Rows are delivered one at a time, top row first, in the layout of an
// uncompressed grey row of ImageInfo::bitsPerSample (1, 4, 8 or 16) and
// photometric, so that the line reader converts them exactly as it
// converts the rows it reads itself: a file gives the same line buffers
// whichever way it is stored. 2 bits become 8 (a value v as 85 v), a grey
// palette becomes 8-bit grey, a colour channel 8 or 16 bits as stored.
//
// Memory is bounded by the width, whatever the height: strips are decoded
// row by row (the file is read, not mapped, so libtiff holds a few rows of
// a large compressed strip at a time); a tiled image holds one row of
// tiles, colour in a plane per sample one strip of each colour plane (at
// most 256 MiB). The buffers are allocated once per pass, never per row.
//
// libtiff's warnings and errors never reach the terminal raw: each becomes
// one line through the message hook. A warning while rows are decoded
// (libtiff's word for data it had to guess at) fails the row, like an error.
#pragma once

#include <cstdint>
#include <string>

#include "core/state.h"

// ---- what libtiff makes of a file -------------------------------------------

struct LibtiffView {
  bool opened = false;     // libtiff read the first directory
  // what the header reader cannot read as it stands, joined by ", "
  // ("LZW compression, tiles of 256 x 256"); '' when nothing
  std::string departures;
  // why the rows cannot be decoded into grey ("float samples"); '' when they can
  std::string refusal;
  // a reduced-resolution or other secondary subfile (NewSubfileType not 0)
  bool secondarySubfile = false;
  // the image as its rows will be delivered: reader readerLibtiff,
  // readerReason the departures, no strip table, no questionable tag
  ImageInfo decoded;
};

// Reads the first directory of path with libtiff and describes it; channel
// says how an RGB image becomes grey (channelNone: it is refused).
void describeWithLibtiff(const std::string& path, ColorChannel channel, LibtiffView* view);

// True when the file begins with a BigTIFF header ("II" or "MM", then 43),
// which the header reader takes for no TIFF at all.
bool isBigTiff(const std::string& path);

// ---- rows ------------------------------------------------------------------

// Opens app.imageFileName for a pass over the rows of app.image (as
// describeWithLibtiff left it) and allocates the pass's buffers. false:
// the file cannot be opened or its buffers do not fit.
bool beginLibtiffPass();

// Decodes the next row into row (at least app.image.bytesPerRow bytes).
// false: the row cannot be decoded (the message hook has said why) or all
// rows were read; the row is then unchanged.
bool readLibtiffRow(uint8_t* row);

// Closes the file and frees the pass's buffers; safe when none is open.
void endLibtiffPass();

// ---- messages --------------------------------------------------------------

// Receives each of libtiff's warnings and errors as one line that names
// the library ("libtiff: LZWDecode: Corrupted LZW table at scanline 5",
// "libtiff warning: ..."), error true for errors and for warnings met while
// rows are decoded; libpng's and libjpeg's lines come the same way
// (image/rasterreader.h). nullptr: one line "filum: TEXT" on standard
// error. user is handed to the hook.
using LibtiffMessageHook = void (*)(bool error, const std::string& text, void* user);
void setLibtiffMessageHook(LibtiffMessageHook hook, void* user = nullptr);

// Hands another image library's line, which names the library, to the hook.
void imageLibraryMessage(bool error, const std::string& line);
