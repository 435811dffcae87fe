// What filum-batch says on standard error: every line begins with its name,
// "filum-batch: ", so that a line in the log of a pipeline of programs says
// whose it is.
#pragma once

#include <string>

// "filum-batch: " and text.
std::string batchMessage(const std::string& text);

// "filum-batch: " and the printf-formatted text on standard error, in one
// write, so that the lines of worker processes sharing it stay whole.
void sayBatchMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
