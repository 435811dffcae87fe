// The boxed form of the program's notices, installed as app.noticeHook by
// the interactive program; the " OK " box that answers them is the key
// reader's (ui/keyreader.h).
//
// A notice box is a framed window in red (04h) with its title in the top
// line, an alert (the bell character or the error beep), its lines written
// through the console output one per row from row 1, each starting with a
// blank, and an " OK " box at a fixed cell in 70h. Closing it restores the
// screen and the window that was active before.
#pragma once

#include <cstdint>

#include "core/state.h"

// Opens the box of a notice, gives its alert, writes its lines and the " OK "
// box, and tells where the " OK " box stands; the box is left open. The
// collision report (noticeCollision, a = the stack's capacity) first closes
// every window but the background and clears the screen.
void drawNoticeBox(NoticeCode code, uint32_t a, uint32_t b, int* okColumn, int* okRow);

// The notice box of code with its numbers a and b; the side effects are
// applied by showNotice (core/state.h), which calls this.
void showNoticeBox(NoticeCode code, uint32_t a, uint32_t b);

// Makes showNotice draw boxes.
void installNoticeBoxes();
