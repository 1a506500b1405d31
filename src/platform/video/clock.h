// Vertical-blank timing of the video layer, on the program clock (timeGetTime/Sleep): tests put a
// fake clock in place, which a sleep advances at once, so pacing never waits for real.
#pragma once
#include <cstdint>

namespace video {

// The first vertical blank at or after `ms` of a display refreshing `hz` times a second whose
// refresh started at `origin`; blanks fall on the grid origin + k * 1000 / hz (integer milliseconds)
// of the clock.
uint32_t VBlankAtOrAfter(int hz, uint32_t ms, uint32_t origin = 0);
// Waits for the first vertical blank after `*last` (the blank a previous wait returned) on the grid
// from `origin` and returns it. Without a blank before (`last` null) the present time is the blank,
// at once. Under a FrameClock it waits for nothing: the blank is the present time, or the
// millisecond after `*last` when no frame was shown since.
uint32_t WaitVBlank(int hz, const uint32_t* last, uint32_t origin = 0);

// The blanks one device's frames meet. Its display's refresh is taken to start with the device's
// first frame, which goes up at once; each later frame waits for the first blank after the last.
class VBlankTimer {
 public:
  uint32_t Wait(int hz);

 private:
  bool started_ = false;
  uint32_t first_ = 0;
  uint32_t last_ = 0;
};

}  // namespace video
