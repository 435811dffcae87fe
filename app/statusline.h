// The status line under the menu bar: the current image (its name, size,
// depth and resolution, its place in a batch) and the thresholds the next
// analysis will use, or that no image is chosen.
#pragma once

#include <string>

// The line's text, at most 78 characters: "roots.tif  2480 x 3508, 8-bit,
// 300 dpi  thresholds 0 to 143" and the like; "No image chosen: File picks
// one" when none is.
std::string statusLineText();

// Writes the line on screen row 2, columns 1 to 80, over whatever window
// is current; the console's window and cursor are left as they were.
void drawStatusLine();
