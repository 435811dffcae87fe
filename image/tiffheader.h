// Reading a TIFF header and its first image file directory into
// app.image, with questionable tags flagged (notice 5) and data errors
// reported (notice 1, which clears app.imageOk).
//
// The reader never rejects an image itself; checkImageUsable() makes the
// refusals that the main loop and the batch tool make right after it.
// Nothing read from the file is trusted: every offset and count is checked
// against the file's size before it is used or allocated for.
#pragma once

#include <string>

// Reads app.imageFileName into app.image; sets app.imageOk to true first.
void readTiffHeader();

// The refusals after a header read: an RGB image (notice 5 naming 262), an
// image wider than 32759 pixels (notice 6) or higher than 65535 lines
// (notice 8). Clears app.imageOk and returns false with reason "rgb",
// "width" or "height"; returns true with reason '' otherwise.
bool checkImageUsable(std::string* reason);

// Empties app.image.stripTable.
void freeStripTable();
