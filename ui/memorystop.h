// The " Sorry! " box for memory that has run out, and the rule that sends
// the image buffers to it when an image's sizes change.
//
// The six line buffers and the raw row buffer of an image are allocated
// when the image is opened (image/imagepass.h) and allocated again when
// the image information dialog changes its sizes; releaseImageBuffers
// (core/state.h) releases them. A block that does not fit is never a
// crash: it is this box.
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

// The sizes of the open image have changed: releases the buffers and
// allocates them again for app.image's width and bytesPerRow. A row that no
// longer fits (wider than the widest image, longer than 32759 bytes, or
// more than the heap gives) is outOfMemoryStop(1); when the user takes Esc
// there, the result is false, nothing is allocated and imageOk is false,
// so that File comes next. True when the buffers are in place.
bool reallocateImageMemory();
