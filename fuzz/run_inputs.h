// The fuzz targets of the program that replays inputs without a fuzzer: each target's entry point
// under a name of its own.
#pragma once
#include <cstddef>
#include <cstdint>

struct FuzzTargetEntry {
  const char* name;
  int (*run)(const uint8_t* data, size_t size);
};
extern const FuzzTargetEntry kFuzzTargets[];
extern const size_t kFuzzTargetCount;
