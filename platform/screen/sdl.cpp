// The SDL2 window. Each frame converts the 768 K palette indices through
// the 256 registers into a streaming texture (SDL's blit from an INDEX8
// surface, about a millisecond) and lets the renderer scale it. While the
// program draws, frames are shown from the keyboard poll at most every
// 40 ms (25 a second), so that drawing a large image costs little more than
// its putPixel calls; a key wait shows the latest change at once, so a
// threshold key recolours the window within one frame. Under Xvfb a frame
// costs 3 ms of this process and 6 to 11 ms of wall time
// (bench/bench_graphics, Recolour/backend:2).
#include "platform/screen/sdl.h"

#include <SDL.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>

#include "platform/console/console.h"
#include "platform/console/keys.h"
#include "platform/os/system.h"

namespace {

SDL_Window* window = nullptr;
SDL_Renderer* renderer = nullptr;
SDL_Texture* texture = nullptr;
SDL_Surface* indexed = nullptr;  // the screen's indices, with the registers as its palette
bool visible = false;
bool videoStarted = false;
uint64_t shownChanges = ~uint64_t(0);
std::chrono::steady_clock::time_point lastFrame, lastPump;
std::deque<uint8_t> keyQueue;
bool dropNextText = false;  // the text of an Alt-letter already queued as its scan code

// ---- frames ------------------------------------------------------------------

void drawFrame() {
  if (renderer == nullptr) return;
  SDL_Color colours[graphicsColors];
  const PaletteTable& registers = screenPalette();
  for (int i = 0; i < graphicsColors; ++i) {
    const PaletteEntry& e = registers[std::size_t(i)];
    // 6-bit components widened to 8 bits: 63 becomes 255
    colours[i] = {uint8_t((e.red << 2) | (e.red >> 4)), uint8_t((e.green << 2) | (e.green >> 4)),
                  uint8_t((e.blue << 2) | (e.blue >> 4)), 255};
  }
  SDL_SetPaletteColors(indexed->format->palette, colours, 0, graphicsColors);
  void* pixels = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(texture, nullptr, &pixels, &pitch) == 0) {
    SDL_Surface* target = SDL_CreateRGBSurfaceWithFormatFrom(pixels, graphicsWidth, graphicsHeight, 32, pitch,
                                                             SDL_PIXELFORMAT_ARGB8888);
    if (target != nullptr) {
      SDL_BlitSurface(indexed, nullptr, target, nullptr);
      SDL_FreeSurface(target);
    }
    SDL_UnlockTexture(texture);
  }
  SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
  SDL_RenderClear(renderer);
  SDL_RenderCopy(renderer, texture, nullptr, nullptr);
  SDL_RenderPresent(renderer);
  shownChanges = screenChanges();
  lastFrame = std::chrono::steady_clock::now();
}

void frameIfChanged(bool now) {
  if (!visible || shownChanges == screenChanges()) return;
  if (!now && std::chrono::steady_clock::now() - lastFrame < std::chrono::milliseconds(40)) return;
  drawFrame();
}

// ---- keys ----------------------------------------------------------------------

void queueExtended(uint8_t scan) {
  keyQueue.push_back(0);
  keyQueue.push_back(scan);
}

uint8_t scanCodeOf(SDL_Keycode key) {
  switch (key) {
    case SDLK_UP: case SDLK_KP_8: return scanUp;
    case SDLK_DOWN: case SDLK_KP_2: return scanDown;
    case SDLK_LEFT: case SDLK_KP_4: return scanLeft;
    case SDLK_RIGHT: case SDLK_KP_6: return scanRight;
    case SDLK_HOME: case SDLK_KP_7: return scanHome;
    case SDLK_END: case SDLK_KP_1: return scanEnd;
    case SDLK_PAGEUP: case SDLK_KP_9: return scanPageUp;
    case SDLK_PAGEDOWN: case SDLK_KP_3: return scanPageDown;
    case SDLK_INSERT: case SDLK_KP_0: return scanInsert;
    case SDLK_DELETE: case SDLK_KP_PERIOD: return scanDelete;
    default: return 0;
  }
}

// Keys that give no text: the editing and move keys, Enter, Esc, Tab,
// Backspace, Ctrl-C and the Alt-letters. Printable characters come as text.
void keyDown(const SDL_KeyboardEvent& event) {
  SDL_Keycode key = event.keysym.sym;
  Uint16 mod = event.keysym.mod;
  if ((mod & KMOD_ALT) != 0 && key >= SDLK_a && key <= SDLK_z) {
    queueExtended(letterScanCodes[key - SDLK_a]);
    dropNextText = true;
    return;
  }
  if ((mod & KMOD_CTRL) != 0 && key == SDLK_c) {
    keyQueue.push_back(charCtrlC);
    return;
  }
  // the keypad's digits and point are text while Num Lock is on
  bool numLock = (mod & KMOD_NUM) != 0;
  if (!(numLock && key >= SDLK_KP_1 && key <= SDLK_KP_PERIOD)) {
    if (uint8_t scan = scanCodeOf(key); scan != 0) {
      queueExtended(scan);
      return;
    }
  }
  switch (key) {
    case SDLK_RETURN: case SDLK_KP_ENTER: keyQueue.push_back(charEnter); break;
    case SDLK_ESCAPE: keyQueue.push_back(charEscape); break;
    case SDLK_BACKSPACE: keyQueue.push_back(charBackspace); break;
    case SDLK_TAB:
      if ((mod & KMOD_SHIFT) != 0) queueExtended(scanShiftTab); else keyQueue.push_back(charTab);
      break;
    default: break;
  }
}

// Typed text: ASCII as it is, anything else as its code page 437 character
// when it has one.
void textInput(const char* text) {
  if (dropNextText) {
    dropNextText = false;
    return;
  }
  const auto* s = reinterpret_cast<const unsigned char*>(text);
  while (*s != 0) {
    int length = *s < 0x80 ? 1 : *s < 0xE0 ? 2 : *s < 0xF0 ? 3 : 4;
    if (length == 1) {
      if (*s >= 32 && *s < 127) keyQueue.push_back(*s);
    } else {
      std::string one(reinterpret_cast<const char*>(s), std::size_t(length));
      for (int ch = 128; ch < 255; ++ch) {
        if (one == cp437ToUtf8(uint8_t(ch))) {
          keyQueue.push_back(uint8_t(ch));
          break;
        }
      }
    }
    for (int i = 0; i < length && *s != 0; ++i) ++s;
  }
}

void handle(const SDL_Event& event) {
  switch (event.type) {
    case SDL_KEYDOWN: keyDown(event.key); break;
    case SDL_TEXTINPUT: textInput(event.text.text); break;
    case SDL_WINDOWEVENT:
      // uncovered, resized or shown again: the whole frame once more
      if (event.window.event == SDL_WINDOWEVENT_EXPOSED || event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
        shownChanges = ~uint64_t(0);
      }
      break;
    case SDL_QUIT:
      // the window's close button: as Esc, which leaves every display
      keyQueue.push_back(charEscape);
      break;
    default: break;
  }
}

void pump() {
  if (window == nullptr) return;
  SDL_Event event;
  while (SDL_PollEvent(&event) != 0) handle(event);
}

bool windowShown() { return visible; }

bool windowKeyPressed() {
  if (!keyQueue.empty()) return true;
  // between image rows this is asked thousands of times a second: the
  // window's events are taken at most every 5 ms
  auto now = std::chrono::steady_clock::now();
  if (now - lastPump >= std::chrono::milliseconds(5)) {
    lastPump = now;
    pump();
    frameIfChanged(false);
  }
  return !keyQueue.empty();
}

int windowReadKey() {
  if (keyQueue.empty()) return charEscape;
  int key = keyQueue.front();
  keyQueue.pop_front();
  return key;
}

void windowWait(unsigned ms) {
  frameIfChanged(true);
  SDL_Event event;
  if (SDL_WaitEventTimeout(&event, int(ms)) != 0) {
    handle(event);
    pump();
  }
  frameIfChanged(true);
}

const WindowKeySource windowKeys = {windowShown, windowKeyPressed, windowReadKey, windowWait};

// ---- the backend -------------------------------------------------------------------

void sdlClose();

void release() {
  if (indexed != nullptr) SDL_FreeSurface(indexed);
  if (texture != nullptr) SDL_DestroyTexture(texture);
  if (renderer != nullptr) SDL_DestroyRenderer(renderer);
  if (window != nullptr) SDL_DestroyWindow(window);
  indexed = nullptr;
  texture = nullptr;
  renderer = nullptr;
  window = nullptr;
  visible = false;
  if (videoStarted) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  videoStarted = false;
}

// Chooses the display: an X11 display name (it has a colon), a Wayland
// socket name, or the session's own display for anything else. false: the
// session has none.
bool chooseDisplay(const std::string& display) {
  if (display.find(':') != std::string::npos) {
    setenv("DISPLAY", display.c_str(), 1);
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    return true;
  }
  if (display.rfind("wayland", 0) == 0) {
    setenv("WAYLAND_DISPLAY", display.c_str(), 1);
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "wayland");
    return true;
  }
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if ((x11 == nullptr || x11[0] == '\0') && (wayland == nullptr || wayland[0] == '\0')) return false;
  // never a console framebuffer driver: the terminal is the program's there
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,wayland");
  return true;
}

int sdlOpen(const std::string& display) {
  release();
  if (!chooseDisplay(display)) return graphNotFound;
  // the terminal's handlers restore it on SIGINT and SIGTERM; SDL keeps out
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return graphNotFound;
  videoStarted = true;
  window = SDL_CreateWindow("filum", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, graphicsWidth, graphicsHeight,
                            SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (window == nullptr) {
    release();
    return graphNotFound;
  }
  renderer = SDL_CreateRenderer(window, -1, 0);
  if (renderer == nullptr) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  if (renderer != nullptr) {
    SDL_RenderSetLogicalSize(renderer, graphicsWidth, graphicsHeight);
    texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, graphicsWidth,
                                graphicsHeight);
  }
  // the screen's own memory, seen as an 8-bit palettised surface
  indexed = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(screenIndices().data()), graphicsWidth,
                                               graphicsHeight, 8, graphicsWidth, SDL_PIXELFORMAT_INDEX8);
  if (renderer == nullptr || texture == nullptr || indexed == nullptr) {
    release();
    return graphNotDetected;
  }
  SDL_StartTextInput();
  visible = true;
  keyQueue.clear();
  shownChanges = ~uint64_t(0);
  setWindowKeySource(&windowKeys);
  static bool cleanupRegistered = false;
  if (!cleanupRegistered) {
    addExitCleanup(sdlClose);
    cleanupRegistered = true;
  }
  drawFrame();
  return graphOk;
}

void sdlShow() {
  if (window == nullptr) return;
  SDL_ShowWindow(window);
  SDL_RaiseWindow(window);
  visible = true;
  keyQueue.clear();
  shownChanges = ~uint64_t(0);  // the next poll or wait shows the screen as it is then
}

void sdlHide() {
  if (window == nullptr) return;
  SDL_HideWindow(window);
  visible = false;
  pump();
  keyQueue.clear();  // keys typed into the window are not for the text screen
}

void sdlClose() {
  setWindowKeySource(nullptr);
  keyQueue.clear();
  release();
}

void sdlPresent() {
  pump();
  frameIfChanged(true);
}

const GraphicsBackend sdlBackend = {sdlOpen, sdlShow, sdlHide, sdlClose, sdlPresent};

}  // namespace

const GraphicsBackend* sdlGraphicsBackend() { return &sdlBackend; }
