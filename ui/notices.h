// Message boxes: the " OK " box that waits for the user's answer (also the
// last item of every dialog), and the boxed form of the program's notices,
// installed as app.noticeHook by the interactive program.
//
// A notice box is a framed window in red (04h) with its title in the top
// line, an alert (the bell character or the error beep), its lines written
// through the console output one per row from row 1, each starting with a
// blank, and an " OK " box at a fixed cell in 70h. Closing it restores the
// screen and the window that was active before.
#pragma once

#include <cstdint>

#include "core/state.h"

// Draws " OK " in attr at (column, row) of the current window and waits:
// Enter or O accepts (done, exitKey 0), Esc cancels (done, 27), Left, Up or
// Shift-Tab gives 15 and Right, Down or Tab 16 (not done), a quit key ends
// the program, any other key beeps. The caller sets exitKey to 1 first.
void okBox(bool& done, int column, int row, uint8_t attr, uint8_t& exitKey);

// Opens the box of a notice, gives its alert, writes its lines and the " OK "
// box, and tells where the " OK " box stands; the box is left open. The
// collision report (noticeCollision, a = the stack's capacity) first closes
// every window but the background and clears the screen, and sets
// analysisAborted.
void drawNoticeBox(NoticeCode code, uint32_t a, uint32_t b, int* okColumn, int* okRow);

// The notice box of code with its numbers a and b; the side effects are
// applied by showNotice (app/state.h), which calls this.
void showNoticeBox(NoticeCode code, uint32_t a, uint32_t b);

// Makes showNotice draw boxes.
void installNoticeBoxes();
