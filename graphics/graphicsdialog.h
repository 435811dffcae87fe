// Starting and leaving the graphics display from the text-mode program.
//
// startGraphics opens the graphics mode on first use, asking in the
// " Graphics Error " box for another display to try (app.driverPath holds
// it: an X11 display such as ":0", a Wayland socket name, or anything else,
// as at start the program's directory, for the session's own display) or
// giving graphics up. Later uses only switch between the text screen and
// the recorded mode.
#pragma once

// Starts graphics; on success sets app.graphicsActive, graphMode, maxColor,
// screenMaxX and screenMaxY. When the display is not found the user may
// type another one any number of times; an empty answer, or the one
// message of any other failure, gives graphics up: useGraphics is cleared.
void startGraphics(bool& useGraphics);

// What the display callers do first: start graphics when they never started
// (app.maxColor 0), else re-enter the recorded mode, and start them again
// when that fails. true: the graphics screen is shown and
// app.graphicsActive set; false: useGraphics may have been cleared, the
// caller goes on in text mode.
bool enterGraphics(bool& useGraphics);

// Back to the text screen (the graphics screen is kept for the next
// entry); app.graphicsActive cleared.
void leaveGraphics();
