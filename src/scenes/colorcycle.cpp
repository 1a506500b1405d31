/*
 * Animates colours in two ways, chosen by lpDTCon. When it is set, StepColorCycle moves nine
 * values back and forth between 0 and 255 and turns them into presets 1..9 of g_ColorPreset.
 * Otherwise, on an 8-bit screen, LoadHbtPalette loads a blend table and the base palette,
 * rearranges entries 16..207 by variant and copies the result into the work palette.
 * StepColorCycle then rotates the 4-entry groups from 208 on that copy every sixth qualifying
 * call. ResetColorCycle zeroes the counters and presets they share.
 */
#include "scenes/colorcycle.h"

#include <string>

#include "core/datafile.h"
#include "core/log.h"
#include "core/text.h"
#include "gamedata/systemswitches.h"
#include "gfx/effect.h"
#include "gfx/globals.h"
#include "gfx/palette.h"
#include "gfx/screenfx.h"

// Entries 1..9 are written by StepColorCycle; entry 0 is left at its default.
cColorPreset g_ColorPreset[kColorPresetCount];

namespace {

// The first picture of the fixed bitmap set: the base palette.
constexpr const char* kPaletteFile = "bmp\\plt\\Palette.bmp";
// The 8-bit colour groups that rearrange and rotate: twelve groups of 16 from entry 16, and the
// eight groups of 4 from entry 208 that cycle.
constexpr int kVariantFirst = 16;
constexpr int kVariantLast = 207;
constexpr int kCycleFirst = 208;
constexpr int kCycleGroups = 8;
constexpr int kCycleGroupSize = 4;
constexpr int kCycleEvery = 6;

constexpr int kCycleValues = 9;
// Direction 0 means rising and 1 means falling; both are advanced by StepPingPong.
int g_nCycleValue[kCycleValues] = {};
int g_nCycleDir[kCycleValues] = {};
// Selects the kPhaseColours row for preset 9, advancing each time the ninth value turns back
// upward.
int g_nPhase9 = 0;
int g_nRotateCounter = 0;

struct PresetColour {
  int red, green, blue;  // 0 none, 1 the value, 4 the value / 4
  int blendMode;
};
// Presets 1..8; preset 9 takes its colour from its phase.
constexpr PresetColour kPresets[8] = {
    {1, 1, 1, 7}, {1, 1, 1, 10}, {1, 0, 0, 7}, {0, 1, 0, 7}, {0, 0, 1, 7}, {1, 1, 0, 7}, {1, 0, 4, 7}, {4, 0, 1, 7},
};
constexpr PresetColour kPhaseColours[4] = {{1, 0, 0, 7}, {0, 1, 0, 7}, {0, 0, 1, 7}, {1, 1, 0, 7}};

// Worked example: with kind 4 and v 200 this gives 50, with kind 1 it gives 200, and with kind 0
// it gives 0.
uint32_t Channel(int kind, int v) { return kind == 0 ? 0u : static_cast<uint32_t>(kind == 4 ? v >> 2 : v) & 0xFF; }

cColorPreset MakePreset(const PresetColour& c, int v) {
  // Alpha is forced to full. Preset 7 ({1,0,4}) at v 200 gives 0xFFC80032.
  return {0xFF000000u | Channel(c.red, v) << 16 | Channel(c.green, v) << 8 | Channel(c.blue, v), c.blendMode};
}

void SetScreenEntries(int start, int count) {
  // With no palette object this does nothing, and only DDWorkPalette changes.
  if (lpDDPal) lpDDPal->SetEntries(0, static_cast<DWORD>(start), static_cast<DWORD>(count), &DDWorkPalette[start]);
}

}  // namespace

// Returns 1 only on the falling turn. Rising with step 10 from 250 reaches 260 >= 255, so the
// value goes back to 250 and falls. Falling from 5 reaches -5 <= 0, so the value goes back to 5,
// rises, and 1 is returned.
int StepPingPong(int* value, int* direction, int step, int low, int high) {
  if (*direction == 0) {
    *value += step;
    if (*value >= high) {
      *value -= step;
      *direction = 1;
    }
    return 0;
  }
  *value -= step;
  if (*value > low) return 0;
  *value += step;
  *direction = 0;
  return 1;
}

int LoadHbtPalette(int variant) {
  // With nothing to load for this display, it reports success.
  if (lpDTCon || !lpDDCon || DDScreenBpp != 8) return 1;
  std::string number;
  FormatNumber(number, variant, 2, 1, 0);
  const std::string path = "bmp\\hbt\\hbt" + number + ".dat";
  if (!DDLoadBlendTable(DDBlendTable, path.c_str())) {
    // Reports the path and the read-failure reason, then returns 0 with the palette unchanged.
    ErrorBoxF("%s の読み込みに失敗！\n(%s)", path.c_str(), ReadFailureReason(path).c_str());
    return 0;
  }
  if (!DDLoadPaletteFromFile(DDPalette, kPaletteFile)) {
    DebugLog("DDLoadPaletteFromFile失敗");
    return 0;
  }
  // Variants up to 11 rotate entries 16..207 by variant*16. Above 11, every 16-entry group is
  // replaced by one source group: variant 12 repeats entries 16..31 twelve times, and variant 13
  // repeats 32..47.
  if (variant <= 11) {
    DDRotatePalette(DDPalette, kVariantFirst, kVariantLast, variant * 16, 1, DDPalette);
  } else {
    const int group = (variant - 11) * 16;
    for (int i = kVariantFirst; i <= kVariantLast; ++i) DDPalette[i] = DDPalette[group + (i - kVariantFirst) % 16];
  }
  // Cycling rotates this work copy, while DDPalette keeps the arrangement as loaded.
  for (int i = 0; i < 256; ++i) DDWorkPalette[i] = DDPalette[i];
  SetScreenEntries(0, 256);
  return 1;
}

void StepColorCycle() {
  if (lpDTCon) {
    const int step = ColourCycleStep();
    for (int i = 0; i < kCycleValues; ++i) {
      const int before = g_nCycleValue[i];
      const int turned = StepPingPong(&g_nCycleValue[i], &g_nCycleDir[i], step, 0, 255);
      // The preset uses the value from before the step, so the first call after a reset gives
      // black.
      g_ColorPreset[i + 1] = MakePreset(i < 8 ? kPresets[i] : kPhaseColours[g_nPhase9], before);
      // The phase changes after preset 9 is built, so the new colour first shows on the next call.
      if (i == 8 && turned) g_nPhase9 = (g_nPhase9 + 1) % 4;
    }
    return;
  }
  if (!lpDDCon || !ColourCycleOn() || DDScreenBpp != 8) return;
  // The counter only advances when the checks above pass.
  if (++g_nRotateCounter < kCycleEvery) return;
  for (int g = 0; g < kCycleGroups; ++g) {
    const int first = kCycleFirst + g * kCycleGroupSize;
    // Each group of four turns by one entry within itself; together the groups cover entries
    // 208..239.
    DDRotatePalette(DDWorkPalette, first, first + kCycleGroupSize - 1, 1, 1, DDWorkPalette);
  }
  // Only the 32 cycled entries are sent to the screen palette.
  SetScreenEntries(kCycleFirst, kCycleGroups * kCycleGroupSize);
  g_nRotateCounter = 0;
}

void ResetColorCycle() {
  for (int i = 0; i < kCycleValues; ++i) g_nCycleValue[i] = g_nCycleDir[i] = 0;
  g_nPhase9 = 0;
  g_nRotateCounter = 0;
  for (cColorPreset& p : g_ColorPreset) p = cColorPreset();
}
