// filum-batch's progress bar on a terminal's standard error: one line,
// "filum-batch [#####.....] 3/10", erased before anything else is written
// to the terminal and drawn again after each image.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

struct ProgressBar {
  bool enabled = false;  // standard error is a terminal and the run is not --quiet
  bool shown = false;    // the line is on the terminal now
};

void drawProgress(ProgressBar& bar, std::size_t done, std::size_t total);
void eraseProgress(ProgressBar& bar);

// Writes text to a channel (writeOrDie); a real terminal stream first
// loses the bar.
void channelWrite(ProgressBar& bar, std::FILE* channel, const std::string& text, const char* what);
