/*
 * Holds the process-wide state behind the header's stopwatch, frame counter, frames-per-second
 * counter and two pacers; each counter or pacer sets its own start time on its first call.
 * StopwatchElapsed and StopwatchLap share one stopwatch start. FpsLimiter samples the stored lap
 * and the last closed FPS window without advancing either, so its averages only move if the game
 * thread itself calls StopwatchLap(1) and FpsCount(1). FrameTimerWait and FpsLimiterWait read what
 * the last FrameTimer or FpsLimiter call left, so they are called after that call returned false.
 */
#include "core/timing.h"

#include <atomic>
#include <cmath>

#include "core/text.h"
#include "platform/time/clock.h"

namespace {

// The stopwatch is also used on the window thread, hence atomics.
std::atomic<uint32_t> g_dwStopwatchStart{0};
// StopwatchLap(0) returns this 1 until the first measurement stores a real lap.
std::atomic<uint32_t> g_dwLastLap{1};

uint32_t g_dwFrameCounter = 0;

bool g_bFpsCountStarted = false;
uint32_t g_dwFpsWindowStart = 0;
uint32_t g_dwFpsFrames = 0;
// The count that FpsCount reports between window closes.
uint32_t g_dwFpsLastWindow = 0;

bool g_bFrameTimerStarted = false;
uint32_t g_dwFrameReleased = 0;  // time of the call that last let a frame run
uint32_t g_dwFrameInterval = 0;  // the wait after it

// A ring of the last 16 samples and their average, renewed each time the ring is full.
struct SampleRing {
  uint32_t values[16] = {};
  int pos = 0;
  uint32_t average = 0;
  // The average changes only on every 16th Add; the sum is taken in 64 bits, so sixteen values of
  // up to 2^32-1 cannot overflow.
  void Add(uint32_t v) {
    values[pos++] = v;
    if (pos < 16) return;
    pos = 0;
    uint64_t sum = 0;
    for (uint32_t x : values) sum += x;
    average = static_cast<uint32_t>(sum / 16);
  }
};

bool g_bGridStarted = false;
uint32_t g_dwGridStart = 0;
uint32_t g_dwGridFrame = 0;
uint32_t g_dwGridFps = 0;
// Cleared when FpsLimiter takes a sample and set again only when a frame runs with stats on, so a
// frame held back over several polls is sampled once, not once per poll.
int g_bStatsReady = 1;
SampleRing g_FrameTimes;
SampleRing g_FrameCounts;

FpsLimiterGraphics g_Graphics;

}  // namespace

uint32_t StopwatchStart() {
  uint32_t now = timeGetTime();
  g_dwStopwatchStart.store(now, std::memory_order_relaxed);
  return now;
}

uint32_t StopwatchElapsed(int restart) {
  // The subtraction is unsigned, so a clock wrap between start and now still gives the true
  // difference.
  uint32_t e = timeGetTime() - g_dwStopwatchStart.load(std::memory_order_relaxed);
  if (restart) StopwatchStart();
  return e;
}

uint32_t StopwatchLap(int measure) {
  if (!measure) return g_dwLastLap.load(std::memory_order_relaxed);
  uint32_t lap = timeGetTime() - g_dwStopwatchStart.load(std::memory_order_relaxed);
  g_dwLastLap.store(lap, std::memory_order_relaxed);
  return lap;
}

int EveryNFrames(int mode, uint32_t n) {
  if (mode == 0) {
    g_dwFrameCounter = 0;
    return 0;
  }
  // Mode 2 only looks at the counter; it counts no frame.
  if (mode == 2) return g_dwFrameCounter == 0 ? 1 : 0;
  // With n 3, the first two counting calls give 0 and the third gives 1 and resets; with n 0 or 1,
  // every counting call fires.
  if (++g_dwFrameCounter >= n) {
    g_dwFrameCounter = 0;
    return 1;
  }
  return 0;
}

uint32_t FpsCount(int count) {
  if (!g_bFpsCountStarted) {
    g_bFpsCountStarted = true;
    g_dwFpsWindowStart = timeGetTime();
  }
  if (count) {
    uint32_t now = timeGetTime();
    // With the window opened at 5000, a call at 6003 closes it; it returns the frames counted from
    // 5000 to 6002 and is not itself counted.
    if (now - g_dwFpsWindowStart >= 1000) {
      g_dwFpsWindowStart = now;
      g_dwFpsLastWindow = g_dwFpsFrames;
      g_dwFpsFrames = 0;
      return g_dwFpsLastWindow;
    }
    ++g_dwFpsFrames;
  }
  return g_dwFpsLastWindow;
}

bool FrameTimer(uint32_t fps) {
  uint32_t now = timeGetTime();
  if (!g_bFrameTimerStarted) {
    g_bFrameTimerStarted = true;
    g_dwFrameReleased = now;
    g_dwFrameInterval = 0;
  }
  // fps 0 lets every frame run without touching the release time; the first call runs because the
  // interval is still 0.
  if (fps == 0) return true;
  if (now - g_dwFrameReleased < g_dwFrameInterval) return false;
  g_dwFrameReleased = now;
  // Integer division: fps 60 gives 16 ms, so about 62 frames a second; fps above 1000 gives 0 and
  // every call returns true.
  g_dwFrameInterval = 1000 / fps;
  return true;
}

uint32_t FrameTimerWait() {
  const uint32_t passed = timeGetTime() - g_dwFrameReleased;
  // With a 16 ms interval and 10 ms passed, the caller sleeps 6 ms.
  return passed < g_dwFrameInterval ? g_dwFrameInterval - passed : 1;
}

bool FpsLimiter(uint32_t fps, int stats, DDSURFACEDATA* sheet) {
  if (fps == 0 || !g_Graphics.isDirect3D || !g_Graphics.isDirect3D()) return true;
  if (!g_bGridStarted || fps != g_dwGridFps) {
    // A new rate starts a new second: a frame number beyond it would otherwise stall the grid.
    g_bGridStarted = true;
    g_dwGridStart = timeGetTime();
    g_dwGridFrame = 0;
    g_dwGridFps = fps;
  }
  if (stats && sheet && g_bStatsReady) {
    g_bStatsReady = 0;
    g_FrameTimes.Add(StopwatchLap(0));
    g_FrameCounts.Add(FpsCount(0));
  }
  uint32_t now = timeGetTime();
  // With fps 60, frame 3 is due 50 ms after the second's start: at 49 ms it waits, at 50 ms it
  // runs; the double keeps fractional due times from adding up.
  if (static_cast<double>(now - g_dwGridStart) < g_dwGridFrame * 1000.0 / fps) return false;
  if (++g_dwGridFrame >= fps) {
    g_dwGridFrame = 0;
    // The next second starts at the present time, not at the old start plus 1000, so a late last
    // frame shifts the next second's grid.
    g_dwGridStart = now;
  }
  if (stats && sheet) {
    if (g_Graphics.debugText) {
      std::string text = StrPrintf("FPS-Ave %u(%u)\ndwTime_OneSec %u\nnFrameCt_OneSec %u", g_FrameCounts.average,
                                   g_FrameTimes.average, g_dwGridStart, g_dwGridFrame);
      g_Graphics.debugText(0, 16, 8, 16, sheet, text.c_str());
    }
    g_bStatsReady = 1;
  }
  return true;
}

uint32_t FpsLimiterWait(uint32_t fps) {
  // A different fps restarts the grid on the next FpsLimiter call, so no due time is known yet.
  if (fps == 0 || fps != g_dwGridFps) return 1;
  // FpsLimiter lets the frame run once the time since the second's start reaches its due time.
  const double left = g_dwGridFrame * 1000.0 / fps - static_cast<double>(timeGetTime() - g_dwGridStart);
  // 16.67 ms left gives a 17 ms sleep; anything up to 1 ms gives 1.
  return left > 1 ? static_cast<uint32_t>(std::ceil(left)) : 1;
}

void SetFpsLimiterGraphics(const FpsLimiterGraphics& graphics) { g_Graphics = graphics; }

void ResetTimingForTest() {
  g_dwStopwatchStart = 0;
  g_dwLastLap = 1;
  g_dwFrameCounter = 0;
  g_bFpsCountStarted = false;
  g_dwFpsWindowStart = g_dwFpsFrames = g_dwFpsLastWindow = 0;
  g_bFrameTimerStarted = false;
  g_dwFrameReleased = g_dwFrameInterval = 0;
  g_bGridStarted = false;
  g_dwGridStart = g_dwGridFrame = g_dwGridFps = 0;
  g_bStatsReady = 1;
  g_FrameTimes = SampleRing();
  g_FrameCounts = SampleRing();
  g_Graphics = FpsLimiterGraphics();
}
