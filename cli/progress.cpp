/*
 * Redraws one terminal line in place from its start, and remembers whether it is there, so that
 * erasing an absent bar writes nothing.
 */
#include "cli/progress.h"

#include "platform/os/system.h"

namespace {
constexpr int barWidth = 30;  // characters between the brackets
}

void eraseProgress(ProgressBar& bar) {
  if (!bar.shown) return;
  std::fputs("\r\033[K", stderr);
  std::fflush(stderr);
  bar.shown = false;
}

void drawProgress(ProgressBar& bar, std::size_t done, std::size_t total) {
  if (!bar.enabled) return;
  // A run of no images shows a full bar; 3 of 10 fills 3 * 30 / 10 = 9 places. done must not
  // exceed total, or the count of dots below turns negative.
  const int filled = total == 0 ? barWidth : static_cast<int>(done * barWidth / total);
  std::string line(static_cast<std::size_t>(filled), '#');
  line.append(static_cast<std::size_t>(barWidth - filled), '.');
  std::fprintf(stderr, "\rfilum-batch [%s] %zu/%zu", line.c_str(), done, total);
  std::fflush(stderr);
  bar.shown = true;
}

void channelWrite(ProgressBar& bar, std::FILE* channel, const std::string& text, const char* what) {
  if (channel == stderr || channel == stdout) eraseProgress(bar);
  writeOrDie(channel, text, what);
}
