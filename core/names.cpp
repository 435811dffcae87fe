/*
 * Turns values into names and back by position in one table each, so a table's order must follow
 * the values of its enum.
 */
#include "core/names.h"

namespace {

// by value: opNone (1) to opClosing (5)
const char* const operationNames[] = {"none", "dilate", "erode", "open", "close"};
// by value: channelNone (0) to channelBlue (4)
const char* const channelNames[] = {"none", "luma", "red", "green", "blue"};

}  // namespace

const char* operationName(uint8_t binaryOperation) {
  // Tested before the subtraction, as 0 would otherwise index at -1. With opNone 1, the value 3
  // gives entry 2, "erode".
  if (binaryOperation < opNone || binaryOperation > opClosing) return operationNames[0];
  return operationNames[binaryOperation - opNone];
}

bool operationFromName(const std::string& name, uint8_t* binaryOperation) {
  for (int k = 0; k <= opClosing - opNone; ++k)
    if (name == operationNames[k]) {
      *binaryOperation = uint8_t(opNone + k);
      return true;
    }
  return false;
}

const char* channelName(ColorChannel channel) { return channelNames[channel <= channelBlue ? channel : 0]; }

bool channelFromName(const std::string& name, ColorChannel* channel) {
  // Starts past channelNone, so "none" is refused; a failed search leaves *channel as it was.
  for (int k = channelLuma; k <= channelBlue; ++k)
    if (name == channelNames[k]) {
      *channel = ColorChannel(k);
      return true;
    }
  return false;
}

std::string colourReading(ColorChannel channel) {
  return std::string("colour read as its ") + channelName(channel) + (channel == channelLuma ? "" : " channel");
}
