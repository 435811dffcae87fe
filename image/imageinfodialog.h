// The image file information dialog: the current image's size, header
// length, bit depth, polarity and colour mode, shown for the user to
// confirm or correct after the header has been read, and written back into
// the image pass when accepted.
//
// It is also how a file that is not a TIFF at all is analysed: the user
// describes the raw image by its height, width, header length and depth.
// After an accepted correction the image buffers follow the new sizes; an
// image described as RGB is refused as an RGB header is (notice 5 naming
// tag 262, imageOk false), since its rows would be measured as grey bytes.
#pragma once

#include <cstdint>

#include "core/settingsrecord.h"
#include "image/imagepass.h"
#include "ui/dialog.h"

// " Image File Information ": window (13,6)-(67,24), seven items: height,
// width and header bytes (whole numbers 1 to 3), bits per pixel (4), the
// polarity toggle (5, "Negative"/"Positive"), the colour toggle (6,
// "B/W"/"RGB") and the OK box. Its header line is set at every call.
extern DialogDef imageInfoDef;

// Whether the main loop shows the dialog after a header read: the user asks
// for it (forceInspection), a tag was questionable, or the file is not a
// TIFF.
bool imageInformationWanted(const ImagePass& pass, const Settings& settings);

// Runs the dialog for the pass's image; questionableTag (0 none) chooses
// the header line. Esc leaves pass.image as read (a file that is not a TIFF
// is then given up: imageOk false, buffers released). A bit depth other
// than 1, 4, 8 or 24 beeps and shows the dialog again with the values as
// entered; 24 is stored as 8 bits of RGB. On acceptance pass.image takes the values
// and bytesPerRow follows the width and depth; then an RGB image is refused
// (notice 5, imageOk false, buffers released), a row that no longer fits
// is the " Sorry! " box with code 1 (Esc there: imageOk false, buffers
// released), and otherwise the buffers are allocated again for the new
// sizes. The caller moves on to File whenever imageOk is false afterwards.
void imageInformationDialog(ImagePass& pass, uint16_t questionableTag);
