// Reading a TIFF header and its first image file directory into
// app.image, with questionable tags flagged (notice 5) and data errors
// reported (notice 1, which clears app.imageOk).
//
// The reader never rejects an image itself; checkImageUsable() makes the
// refusals that the main loop and the batch tool make right after it.
// Nothing read from the file is trusted: every offset and count is checked
// against the file's size before it is used or allocated for.
//
// What it accepts: uncompressed, one plane, 1, 4 or 8 bits of grey, one or
// several strips, "II" or "MM". Everything else is read as far as it goes
// and flagged on the tag that makes it doubtful (259 compressed, 262 palette
// or no PhotometricInterpretation, 273 no StripOffsets, 322 tiled, 258 odd
// bit depths), so that the user can confirm or correct it.
#pragma once

#include <string>

// ---- reading --------------------------------------------------------------

// Reads app.imageFileName into app.image; sets app.imageOk to true first.
// A file that is not a TIFF leaves app.image at its initial values with
// isTiff false, so that the user can describe a raw image instead. A file
// that cannot be opened clears app.imageOk (notice 1) and isTiff.
void readTiffHeader();

// The initial state of a header read: sizes, depth and colour mode 0,
// "pixel" at 1.0 per pixel, isTiff true, no questionable tag, no strips.
// photometric and bytesPerRow keep their values.
void resetImageInfo();

// ---- the caller's refusals --------------------------------------------------

// The refusals after a header read: an RGB image (notice 5 naming 262), an
// image wider than 32759 pixels (notice 6) or higher than 65535 lines
// (notice 8), checked in this order. Each that applies clears app.imageOk
// and raises its notice; the result is false with the first one's reason,
// "rgb", "width" or "height", or true with reason '' when none applies.
bool checkImageUsable(std::string* reason);

// ---- the strip table ------------------------------------------------------------

// Empties app.image.stripTable.
void freeStripTable();
