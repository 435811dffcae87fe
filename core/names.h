// The names of the binary operations and of the colour channels, as the
// options take them and the records write them: one table each.
#pragma once

#include <cstdint>
#include <string>

#include "core/imageinfo.h"
#include "core/settingsrecord.h"

// none, dilate, erode, open, close (opNone to opClosing); "none" for any other value.
const char* operationName(uint8_t binaryOperation);
// false: no operation of that name.
bool operationFromName(const std::string& name, uint8_t* binaryOperation);

// none, luma, red, green, blue.
const char* channelName(ColorChannel channel);
// luma, red, green or blue (not none). false: no channel of that name.
bool channelFromName(const std::string& name, ColorChannel* channel);

// How a reader that reads colour by a channel says so: "colour read as its
// luma" or "colour read as its red channel".
std::string colourReading(ColorChannel channel);

// The grey value of a colour sample by channel: the channel itself, or
// the luma (Rec. 601 weights, rounded). Every reader of colour uses it.
inline uint32_t channelValue(ColorChannel channel, uint32_t r, uint32_t g, uint32_t b) {
  switch (channel) {
    case channelRed: return r;
    case channelGreen: return g;
    case channelBlue: return b;
    default: return (299 * r + 587 * g + 114 * b + 500) / 1000;
  }
}

// Why a colour image is not read without a channel.
constexpr const char* colourRefusal = "a colour image (--channel luma, red, green or blue reads it as grey)";
