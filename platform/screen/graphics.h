// The graphics display: a 256-colour indexed screen of 1024 x 768 pixels
// with 256 colour registers of 6-bit components, and the few drawing
// operations the program draws with (viewport with clipping, pixels, bars,
// rectangles, text in sizes 1 to 3).
//
// The screen is held here, in memory, as palette indices: the framebuffer is
// the single source of truth, as display memory was. A backend (a record of
// function pointers) only shows it: the SDL2 window presents the indices
// through the colour registers, so writing the palette recolours the picture
// without redrawing it; the headless backend shows nothing and lets tests
// read pixels and registers and save the screen as a PNG; the "no display"
// backend answers every start with "not found".
//
// Result codes follow the graphics library the program was designed for:
// 0 success, -3 no display found (the caller offers to try another one),
// any other negative code another failure.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// ---- screen and colour registers ------------------------------------------

constexpr int graphicsWidth = 1024;
constexpr int graphicsHeight = 768;
constexpr int graphicsColors = 256;

// One colour register: red, green, blue, each 0 to 63.
struct PaletteEntry {
  uint8_t red = 0, green = 0, blue = 0;
  bool operator==(const PaletteEntry&) const = default;
};
using PaletteTable = std::array<PaletteEntry, graphicsColors>;

// ---- result codes ------------------------------------------------------------

enum GraphResult : int {
  graphOk = 0,
  graphNotInitialised = -1,  // drawing or a mode change before a successful start
  graphNotDetected = -2,     // a display was found but cannot show the screen
  graphNotFound = -3,        // no display could be opened
  graphNoMemory = -5,        // not enough memory for the screen
  graphModeFailed = -10,     // the graphics mode could not be entered again
};

// The message for a result code (at most 50 characters).
std::string graphErrorMessage(int result);

// ---- the backend seam ----------------------------------------------------------

struct GraphicsBackend {
  // Opens the display named by display (the session's own when it names
  // none) and leaves it showing the screen; a GraphResult.
  int (*open)(const std::string& display);
  void (*show)();     // the screen is shown again after a return to text mode
  void (*hide)();     // back to the text screen; the screen's contents are kept
  void (*close)();    // shut down (program end only); open may be called again
  // Shows the screen as it is now. Without it the backend shows changes at
  // its next chance (the SDL window: the keyboard poll and the key wait).
  void (*present)();
};

// Installs a backend (nullptr: none, as the no-display backend).
void setGraphicsBackend(const GraphicsBackend* backend);

// The backend of a build without a display library: every open gives -3.
const GraphicsBackend* noDisplayGraphicsBackend();

// The headless backend, installed and reset: opens always succeed, nothing
// is shown. screenPixel, readPalette and saveScreenPng read the result.
void startHeadlessGraphics();

// Makes the next count opens of the headless backend give result; the
// opens after them succeed. For tests of the start-up's failure paths.
void failHeadlessGraphics(int result, int count);

// The displays the headless backend was asked to open since it was
// installed, in order.
const std::vector<std::string>& headlessGraphicsOpens();

// ---- the mode ----------------------------------------------------------------

// Starts the graphics mode on display: a GraphResult. On success the screen
// is cleared to colour 0, the registers hold the default palette (0 black,
// 15 white, the 16 PC colours, a grey ramp and colours above), the viewport
// is the whole screen and the screen is shown.
int initGraphics(const std::string& display);

// Re-enters the mode after restoreTextMode: a GraphResult.
int setGraphMode();

// Returns to the text screen without shutting graphics down.
void restoreTextMode();

// Shuts graphics down; safe when they never started.
void closeGraphics();

// Shows every change made so far, now (a benchmark's end of a picture).
void presentGraphics();

// The mode is open (started and not closed) and shown (not in text mode).
bool graphicsOpen();
bool graphicsShown();

int graphMaxX();      // 1023
int graphMaxY();      // 767
int graphMaxColor();  // 255

// ---- drawing (coordinates relative to the viewport; colours are indices) -------

// The viewport (x1, y1)-(x2, y2), corners included, in screen coordinates,
// cut to the screen; drawing is clipped to it.
void setViewport(int x1, int y1, int x2, int y2);

// Blanks the whole screen in colour 0 and makes the viewport the whole screen.
void clearDevice();

void setColor(uint8_t color);              // lines and text
void setLineThickness(int thickness);      // 1 normal, 3 thick (solid lines only)
void setFillColor(uint8_t color);          // bars (solid fill)

// Frame of the rectangle with corners (x1, y1) and (x2, y2) in the line
// colour and thickness; a thick line grows to both sides of the thin one.
void rectangle(int x1, int y1, int x2, int y2);

// Solid rectangle in the fill colour, both corners included.
void bar(int x1, int y1, int x2, int y2);

void putPixel(int x, int y, uint8_t color);

// Text in code page 437 with its top left corner at (x, y), in the line
// colour; size 1 to 3 makes each character cell 8 x 8 times size pixels.
void outTextXY(int x, int y, const std::string& text, int size);

// ---- colour registers -----------------------------------------------------------

// Reads or writes count registers from first, entry first at index first of
// table; the range is cut to the 256 registers.
void readPalette(int first, int count, PaletteTable& table);
void writePalette(int first, int count, const PaletteTable& table);

// ---- reading the screen (backends and tests) ---------------------------------------

// The palette index at screen coordinates (x, y); 0 outside the screen.
uint8_t screenPixel(int x, int y);

// The whole screen, row by row, graphicsWidth indices a row.
const std::vector<uint8_t>& screenIndices();

// The colour registers as they are now.
const PaletteTable& screenPalette();

// Saves the screen in the current colours as an 8-bit RGB PNG; false when
// the file cannot be written.
bool saveScreenPng(const std::string& path);

// The number of changes (drawing or registers) since the start: a backend
// that shows the screen compares it with the number it last showed.
uint64_t screenChanges();
