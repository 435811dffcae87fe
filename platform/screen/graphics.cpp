// The graphics screen in memory: 1024 x 768 palette indices (768 KB) and
// 256 colour registers, the drawing operations on them and the mode's life
// cycle. A bar writes whole row spans, so filling the screen costs about a
// millisecond; putPixel is one clipped store.
#include "platform/screen/graphics.h"

#include <algorithm>
#include <cstring>

#include "platform/screen/graphicsfont.h"

namespace {

// Both corners are inclusive and in screen coordinates. setViewport keeps them ordered and on the
// screen, and the drawing code relies on that: clipping to the viewport is its only bounds check
// before it writes to pixels.
struct Viewport {
  int x1 = 0, y1 = 0, x2 = graphicsWidth - 1, y2 = graphicsHeight - 1;
};

// Row by row, index y * graphicsWidth + x. Nothing here resizes the vector, so the reference
// screenIndices hands out stays usable across mode changes.
std::vector<uint8_t> pixels(std::size_t(graphicsWidth) * graphicsHeight, 0);
PaletteTable registers{};
Viewport view;
uint8_t lineColor = 15;
uint8_t fillColor = 15;
int lineThickness = 1;
uint64_t changes = 0;

bool opened = false;  // a successful initGraphics and no closeGraphics since
// Implies opened: initGraphics sets both, closeGraphics clears both, and setGraphMode sets this
// one only while opened is true.
bool shown = false;   // in graphics mode (not returned to text)

const GraphicsBackend* backend = nullptr;

void noteChange() { ++changes; }

// The default registers of the mode: the 16 PC colours, 16 greys, a wheel
// of 24 hues in three strengths and three saturations, then black.
void loadDefaultPalette() {
  static const uint8_t pc[16][3] = {
      {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},
      {42, 21, 0},  {42, 42, 42}, {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
      {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63},
  };
  static const uint8_t greys[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
  for (int i = 0; i < 16; ++i) registers[std::size_t(i)] = {pc[i][0], pc[i][1], pc[i][2]};
  for (int i = 0; i < 16; ++i) registers[std::size_t(16 + i)] = {greys[i], greys[i], greys[i]};
  std::size_t next = 32;
  static const int strength[3] = {63, 28, 16};
  for (int s = 0; s < 3; ++s) {
    for (int saturation = 0; saturation < 3; ++saturation) {
      int high = strength[s];
      int low = high * saturation / 2;  // 0, half and... the pale colours
      for (int hue = 0; hue < 24; ++hue) {
        // six sectors of four steps: one component rises or falls between low and high
        int sector = hue / 4, step = hue % 4;
        // Rising stops one step short of high because the next sector starts there. With low 0 and
        // high 63, rising gives 0, 15, 31, 47 and falling gives 63, 48, 32, 16.
        int rising = low + (high - low) * step / 4, falling = high - (high - low) * step / 4;
        int r = 0, g = 0, b = 0;
        switch (sector) {
          case 0: r = high; g = rising; b = low; break;
          case 1: r = falling; g = high; b = low; break;
          case 2: r = low; g = high; b = rising; break;
          case 3: r = low; g = falling; b = high; break;
          case 4: r = rising; g = low; b = high; break;
          default: r = high; g = low; b = falling; break;
        }
        // The wheel fills 3 * 3 * 24 = 216 registers, 32 to 247. The test keeps it out of the last
        // eight if the loop counts grow.
        if (next < 248) registers[next++] = {uint8_t(r), uint8_t(g), uint8_t(b)};
      }
    }
  }
  for (; next < 256; ++next) registers[next] = {};
}

// Needs x1 <= x2 and a span inside the screen. A reversed span would turn into a huge unsigned
// length for memset.
void fillSpan(int x1, int x2, int y, uint8_t color) {
  // screen coordinates, already clipped
  std::memset(pixels.data() + std::size_t(y) * graphicsWidth + x1, color, std::size_t(x2 - x1 + 1));
}

// A solid rectangle in screen coordinates, clipped to the viewport.
void fillClipped(int x1, int y1, int x2, int y2, uint8_t color) {
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  x1 = std::max(x1, view.x1);
  y1 = std::max(y1, view.y1);
  x2 = std::min(x2, view.x2);
  y2 = std::min(y2, view.y2);
  // Clipping a rectangle that lies wholly outside reverses its edges: 1030 to 1040 on the full
  // screen becomes 1030 to 1023. Returning here keeps such a span from fillSpan.
  if (x1 > x2 || y1 > y2) return;
  for (int y = y1; y <= y2; ++y) fillSpan(x1, x2, y, color);
}

// Clips pixel by pixel, so a glyph that straddles the viewport's edge is cut there rather than
// dropped.
void plot(int x, int y, uint8_t color) {
  // screen coordinates
  if (x < view.x1 || x > view.x2 || y < view.y1 || y > view.y2) return;
  pixels[std::size_t(y) * graphicsWidth + std::size_t(x)] = color;
}

}  // namespace

// ---- messages and backends -------------------------------------------------------

std::string graphErrorMessage(int result) {
  switch (result) {
    case graphOk: return "No error";
    case graphNotInitialised: return "Graphics not started";
    case graphNotDetected: return "The display cannot show 256 colours";
    case graphNotFound: return "No graphics display found";
    case graphNoMemory: return "Not enough memory for the graphics screen";
    case graphModeFailed: return "The graphics mode could not be entered";
    default: return "Graphics error (" + std::to_string(result) + ")";
  }
}

// Keeps only the pointer, so the record must outlive its use. Nothing is closed here; a session
// open on the old backend has to be closed before the switch, as startHeadlessGraphics does.
void setGraphicsBackend(const GraphicsBackend* newBackend) { backend = newBackend; }

namespace {

int noDisplayOpen(const std::string&) { return graphNotFound; }

// Null entries are allowed: each caller tests the pointer before using it, and initGraphics takes
// a null open as graphNotFound.
const GraphicsBackend noDisplayBackend = {noDisplayOpen, nullptr, nullptr, nullptr, nullptr};

int headlessResult = graphOk;
int headlessFailures = 0;  // opens still to fail with headlessResult
std::vector<std::string> headlessOpens;

int headlessOpen(const std::string& display) {
  // Recorded before the result is chosen, so failed opens are listed too.
  headlessOpens.push_back(display);
  if (headlessFailures == 0) return graphOk;
  --headlessFailures;
  return headlessResult;
}

const GraphicsBackend headlessBackend = {headlessOpen, nullptr, nullptr, nullptr, nullptr};

}  // namespace

const GraphicsBackend* noDisplayGraphicsBackend() { return &noDisplayBackend; }

void startHeadlessGraphics() {
  // Must come before backend is replaced, so that the close call reaches the backend that was
  // opened.
  closeGraphics();
  headlessFailures = 0;
  headlessOpens.clear();
  std::fill(pixels.begin(), pixels.end(), 0);
  registers = {};
  backend = &headlessBackend;
}

// Replaces any failures still pending instead of adding to them; a count of 0 makes the next open
// succeed.
void failHeadlessGraphics(int result, int count) {
  headlessResult = result;
  headlessFailures = count;
}

const std::vector<std::string>& headlessGraphicsOpens() { return headlessOpens; }

// ---- the mode ------------------------------------------------------------------

int initGraphics(const std::string& display) {
  if (backend == nullptr || backend->open == nullptr) return graphNotFound;
  // A restart closes the running session first. If the open below then fails, graphics stay
  // closed, while the old pixels and registers are left as they were.
  if (opened) closeGraphics();
  int result = backend->open(display);
  if (result != graphOk) return result;
  opened = true;
  shown = true;
  loadDefaultPalette();
  view = Viewport{};
  lineColor = fillColor = 15;
  lineThickness = 1;
  std::fill(pixels.begin(), pixels.end(), 0);
  noteChange();
  return graphOk;
}

// Pixels, registers, colours and line thickness survive the return from text mode; only the
// viewport is reset, even when the screen was already shown. The change is counted so that a
// backend comparing screenChanges draws again.
int setGraphMode() {
  if (!opened) return graphNotInitialised;
  if (!shown) {
    shown = true;
    if (backend != nullptr && backend->show != nullptr) backend->show();
  }
  view = Viewport{};
  noteChange();
  return graphOk;
}

void restoreTextMode() {
  if (!shown) return;
  // opened stays true, which is what lets setGraphMode come back without a new open.
  shown = false;
  if (backend != nullptr && backend->hide != nullptr) backend->hide();
}

void closeGraphics() {
  if (!opened) return;
  // Clearing the flags makes a second call do nothing. The screen memory is not touched, so it can
  // still be read after closing.
  opened = false;
  shown = false;
  if (backend != nullptr && backend->close != nullptr) backend->close();
}

void presentGraphics() {
  if (shown && backend != nullptr && backend->present != nullptr) backend->present();
}

bool graphicsOpen() { return opened; }
bool graphicsShown() { return shown; }

int graphMaxX() { return graphicsWidth - 1; }
int graphMaxY() { return graphicsHeight - 1; }
int graphMaxColor() { return graphicsColors - 1; }

// ---- drawing -------------------------------------------------------------------------

void setViewport(int x1, int y1, int x2, int y2) {
  view.x1 = std::clamp(x1, 0, graphicsWidth - 1);
  view.y1 = std::clamp(y1, 0, graphicsHeight - 1);
  // The lower bound is the corner just stored, so the viewport is never empty: x1 = 100 with x2 =
  // 50 gives a single column at 100. It also keeps the bounds given to clamp in order.
  view.x2 = std::clamp(x2, view.x1, graphicsWidth - 1);
  view.y2 = std::clamp(y2, view.y1, graphicsHeight - 1);
}

void clearDevice() {
  view = Viewport{};
  std::fill(pixels.begin(), pixels.end(), 0);
  noteChange();
}

void setColor(uint8_t color) { lineColor = color; }
void setLineThickness(int thickness) { lineThickness = thickness < 1 ? 1 : thickness; }
void setFillColor(uint8_t color) { fillColor = color; }

void rectangle(int x1, int y1, int x2, int y2) {
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  // Pixels added on each side of the thin line: thickness 1 gives 0, thickness 3 gives 1 and so a
  // line three pixels wide.
  int half = lineThickness / 2;
  int ox = view.x1, oy = view.y1;
  x1 += ox; x2 += ox; y1 += oy; y2 += oy;
  // Each of the four bars is extended by half at its ends, so they overlap at the corners and
  // leave no notch in a thick frame.
  fillClipped(x1 - half, y1 - half, x2 + half, y1 + half, lineColor);  // top
  fillClipped(x1 - half, y2 - half, x2 + half, y2 + half, lineColor);  // bottom
  fillClipped(x1 - half, y1 - half, x1 + half, y2 + half, lineColor);  // left
  fillClipped(x2 - half, y1 - half, x2 + half, y2 + half, lineColor);  // right
  noteChange();
}

void bar(int x1, int y1, int x2, int y2) {
  // The corners may come in either order, since fillClipped sorts them after the viewport's offset
  // is added.
  fillClipped(x1 + view.x1, y1 + view.y1, x2 + view.x1, y2 + view.y1, fillColor);
  noteChange();
}

void putPixel(int x, int y, uint8_t color) {
  plot(x + view.x1, y + view.y1, color);
  // Counted even when the pixel was clipped away, so a higher count does not prove that the
  // picture differs.
  ++changes;
}

void outTextXY(int x, int y, const std::string& text, int size) {
  size = std::clamp(size, 1, 3);
  int cell = 8 * size;
  int left = x + view.x1, top = y + view.y1;
  // Read as unsigned so that codes from 128 up do not turn negative. Each byte advances one cell
  // to the right; a line break gets no special treatment.
  for (unsigned char ch : text) {
    const std::vector<uint8_t>& mask = glyphMask(ch, cell);
    for (std::size_t i = 0; i < mask.size(); ++i) {
      // The mask is read row by row, cell entries a row: at size 2 the cell is 16, so entry 35 is
      // column 3 of row 2. Zero entries are skipped, which leaves the background showing through.
      if (mask[i] != 0) plot(left + int(i % std::size_t(cell)), top + int(i / std::size_t(cell)), lineColor);
    }
    left += cell;
  }
  noteChange();
}

// ---- registers -----------------------------------------------------------------------

void readPalette(int first, int count, PaletteTable& table) {
  // Cutting the range does not shift it, as table and registers share one index: first 250 with
  // count 10 copies entries 250 to 255, and the rest of table keeps its values.
  int from = std::max(first, 0), to = std::min(first + count, graphicsColors);
  for (int i = from; i < to; ++i) table[std::size_t(i)] = registers[std::size_t(i)];
}

void writePalette(int first, int count, const PaletteTable& table) {
  int from = std::max(first, 0), to = std::min(first + count, graphicsColors);
  for (int i = from; i < to; ++i) {
    const PaletteEntry& e = table[std::size_t(i)];
    // Masking keeps the low six bits, so a larger component wraps round instead of stopping at the
    // maximum: 64 becomes 0 and 70 becomes 6.
    registers[std::size_t(i)] = {uint8_t(e.red & 63), uint8_t(e.green & 63), uint8_t(e.blue & 63)};
  }
  noteChange();
}

// ---- reading the screen -----------------------------------------------------------------

uint8_t screenPixel(int x, int y) {
  // Takes screen coordinates and ignores the viewport, unlike the drawing calls.
  if (x < 0 || y < 0 || x >= graphicsWidth || y >= graphicsHeight) return 0;
  return pixels[std::size_t(y) * graphicsWidth + std::size_t(x)];
}

// A live view, not a snapshot: later drawing shows through the reference, so copy it to compare
// two states.
const std::vector<uint8_t>& screenIndices() { return pixels; }

const PaletteTable& screenPalette() { return registers; }

uint64_t screenChanges() { return changes; }
