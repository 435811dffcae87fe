// Fuzz target: filum-batch --merge on any parts. The input is cut into up
// to four parts at each "\n@@part@@\n"; each becomes a file of its own and
// the merge runs over them into a file that is removed again. Whatever the
// parts hold, the merge ends with a status and a message, holding no more
// than a few buffers. Its messages go to standard error, which scripts/fuzz.sh
// closes for this target (-close_fd_mask=2) while libFuzzer keeps its own.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "core/state.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (initState(), true);
  (void)ready;
  static const std::string base =
      fuzzing::scratchDirectory() + "/filum-fuzz-merge-" + std::to_string(std::random_device()());
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::string separator = "\n@@part@@\n";
  std::vector<std::string> args = {base + "-merged"};
  std::size_t start = 0;
  while (args.size() <= 4) {
    const std::size_t end = input.find(separator, start);
    const std::string part = input.substr(start, end == std::string::npos ? std::string::npos : end - start);
    const std::string path = base + "-part" + std::to_string(args.size());
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return 0;
    std::fwrite(part.data(), 1, part.size(), file);
    std::fclose(file);
    args.push_back(path);
    if (end == std::string::npos) break;
    start = end + separator.size();
  }
  runMerge(args);
  for (const std::string& path : args) std::remove(path.c_str());
  return 0;
}
