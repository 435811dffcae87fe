// The commands of filum-batch. Each returns the process's exit status
// (ExitStatus, cli/options.h).
#pragma once

#include <string>
#include <vector>

#include "cli/options.h"

// --info FILE...: the header as the reader leaves it, one block per file.
int runInfo(const std::vector<std::string>& files);

// The analysis of every image of the options; the exit status.
int runBatch(const BatchOptions& options);

// --self-test: a scan of wires of known sizes drawn in memory and measured
// with the settings in force; 0 when every diameter's errors are within
// their tolerances, 1 otherwise (each said).
int runSelfTest(const BatchOptions& options);

// --merge OUTPUT PART...: the output files of runs over consecutive parts
// of a list (summary, per-object, CSV, profile or manifest files, all of one
// kind) merged into the file one run over the whole list writes. OUTPUT must
// not exist. The exit status.
int runMerge(const std::vector<std::string>& args);

// --merge OUT DIR...: the reports (--report) of the parts of a run into
// the report of the whole run, OUT, a new directory. The exit status.
int runReportMerge(const std::vector<std::string>& args);
