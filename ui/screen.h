// The screen writer: characters and attributes put straight into the
// console grid, without the console's text output, and the copy of a
// window's cells out to a buffer and back.
//
// Every positioned piece of text (frames and titles, dialog labels and
// fields, menu entries, the " OK " box, the banner) is drawn with it. All
// positions are 1-based and relative to the console's current text window,
// and clipped by it: a caller draws in window coordinates and cannot draw
// outside the window it is working in. Nothing here moves the cursor or
// changes textAttr.
#pragma once

#include <cstdint>
#include <string>

// ---- positioned text --------------------------------------------------------

// Writes text (at most 255 characters are taken) in attr from the cell
// (column, row) rightwards along one screen row. A start outside the window
// (column or row 0, or beyond the right or bottom border) writes nothing; a
// text longer than the rest of the row stops at the window's right border.
void writeText(int column, int row, const std::string& text, uint8_t attr);

// Writes count (0 to 255) copies of ch in attr, clipped as writeText.
void fillCells(int column, int row, int count, uint8_t ch, uint8_t attr);

// ---- whole-window transfers --------------------------------------------------

// Bytes a saved copy of the current window takes: two per cell (character,
// then attribute, as in PC display memory); 4000 for the full screen.
uint16_t windowAreaBytes();

// Copies every cell of the current window into buffer (windowAreaBytes()
// bytes), row after row from the window's top row.
void saveWindowArea(uint8_t* buffer);

// Puts a buffer made by saveWindowArea back; the current window must have the
// size it had when the buffer was filled.
void restoreWindowArea(const uint8_t* buffer);
