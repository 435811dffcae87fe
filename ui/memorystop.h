// The " Sorry! " box for memory that has run out.
//
// The six line buffers and the raw row buffer of an image are allocated
// when the image is opened (image/imagepass.h) and allocated again when
// the image information dialog changes its sizes. A block that does not
// fit is never a crash: it is this box.
#pragma once

// Stop codes: which block did not fit.
enum MemoryStopCode : int {
  stopRowBuffer = 0,   // the row buffer of an image being opened: the program ends
  stopImageWidth = 1,  // a row made too long in the image information dialog: Esc
                       // lets the user choose another image
  stopLineBuffer = 2,  // a line buffer of an image being opened: the program ends
};

// Leaves the graphics display (through closeGraphicsHook), opens the
// " Sorry! " box at (16,9)-(64,15) in red, rings the bell, says what ran
// out and waits for a key. Returns only for code 1 when the key is Esc,
// with the image given up (imageLoaded false).
// Every other key and code ends the program through exitProgram.
void outOfMemoryStop(int code);
