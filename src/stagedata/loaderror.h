// The shared report of a data file that failed to load.
#pragma once
#include <cstdint>
#include <string>

#include "core/datafile.h"

// Reports the failed load of path through the report log and an error box, which say why: that the
// file was refused for being newer than this program, or the reason ReadFailureReason finds (files
// of its kind hold at most maxBytes).
void ShowLoadError(const std::string& path, uint64_t maxBytes = kMaxGameDataFileBytes);
