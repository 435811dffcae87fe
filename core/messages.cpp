/*
 * Measures the formatted text in a first pass, writes it in a second and sends it prefixed in one
 * fprintf; the format brings its own line end.
 */
#include "core/messages.h"

#include <cstdarg>
#include <cstdio>

std::string batchMessage(const std::string& text) { return "filum-batch: " + text; }

void sayBatchMessage(const char* format, ...) {
  va_list args;
  va_start(args, format);
  // The measuring pass uses up args, so the writing pass needs a copy.
  va_list again;
  va_copy(again, args);
  const int n = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string text(n > 0 ? std::size_t(n) + 1 : 1, '\0');
  if (n > 0) std::vsnprintf(text.data(), text.size(), format, again);
  va_end(again);
  text.resize(n > 0 ? std::size_t(n) : 0);
  std::fprintf(stderr, "%s", batchMessage(text).c_str());
}
