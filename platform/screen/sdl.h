// The real graphics backend: an SDL2 window showing the 1024 x 768 screen
// of platform/graphics.h through an 8-bit palettised surface, scaled to the
// window (which the user may resize) with its proportions kept. Changing a
// colour register recolours the picture at the next frame without drawing
// it again. Keys typed into the window join the console's keyboard in PC
// codes; the window is hidden while the program is in text mode and closed
// at exit.
#pragma once

#include "platform/screen/graphics.h"

const GraphicsBackend* sdlGraphicsBackend();
