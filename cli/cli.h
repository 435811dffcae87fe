// The commands of filum-batch. Each returns the process's exit status.
#pragma once

#include <string>
#include <vector>

// --info FILE...: the header as the reader leaves it, one block per file.
int runInfo(const std::vector<std::string>& files);
