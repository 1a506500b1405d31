// The shared report of a data file that failed to load.
#pragma once
#include <cstdint>
#include <string>

#include "core/datafile.h"

// Reports the failed load of path, just read on the calling thread, through the report log and an
// error box, which say why: that the file was refused for being newer than this program, or the
// reason ReadFailureReason gives.
void ShowLoadError(const std::string& path);
