// The fuzz targets without a fuzzer: `fuzz_inputs TARGET PATH...` runs every file of the folders (and
// files) given, in name order, through the target named, once. A reader's fault ends the program
// through the sanitizers or the target's checks, after the input's path was printed ("input: PATH")
// to stderr; a missing folder is skipped, but some input must run.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "run_inputs.h"

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  const FuzzTargetEntry* target = nullptr;
  for (size_t i = 0; argc > 1 && i < kFuzzTargetCount; ++i)
    if (std::string(argv[1]) == kFuzzTargets[i].name) target = &kFuzzTargets[i];
  if (!target) {
    std::fprintf(stderr, "usage: %s TARGET PATH...; the targets:", argv[0]);
    for (size_t i = 0; i < kFuzzTargetCount; ++i) std::fprintf(stderr, " %s", kFuzzTargets[i].name);
    std::fprintf(stderr, "\n");
    return 2;
  }
  std::vector<fs::path> inputs;
  for (int i = 2; i < argc; ++i) {
    std::error_code ec;
    // Absolute: the target makes a temporary game folder its current folder.
    const fs::path arg = fs::absolute(argv[i]);
    if (fs::is_regular_file(arg, ec)) {
      inputs.push_back(arg);
    } else if (fs::is_directory(arg, ec)) {
      for (const auto& entry : fs::recursive_directory_iterator(arg, ec))
        if (entry.is_regular_file()) inputs.push_back(entry.path());
    } else {
      std::printf("no inputs at %s\n", argv[i]);
    }
  }
  std::sort(inputs.begin(), inputs.end());
  for (const fs::path& p : inputs) {
    std::ifstream in(p, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::fprintf(stderr, "input: %s\n", p.string().c_str());
    target->run(bytes.data(), bytes.size());
  }
  std::printf("ran %zu inputs\n", inputs.size());
  return inputs.empty() ? 1 : 0;
}
