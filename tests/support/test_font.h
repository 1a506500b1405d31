// The game's three fonts and the digit pictures made again with the built-in test face, so that
// text draws the same pixels on every machine and build: for pictures compared with stored ones.
// Called on the thread that draws, after start-up made the fonts.
#pragma once
#include <cstdio>

#include "gfx/font.h"
#include "gfx/globals.h"
#include "gfx/surface.h"
#include "platform/text/fontface.h"
#include "scenes/surfacesets.h"
#include "shell/appinit.h"

inline bool MakeTestFonts() {
  for (int i = 0; i < 3; ++i) {
    ReleaseFontObject(&g_Font[i]);
    DDReleaseSurface(&g_DigitSD[i]);
  }
  for (DDFONTDATA& data : g_FontData) std::snprintf(data.szFaceName, sizeof data.szFaceName, "%s", text::kTestFaceName);
  return MakeGameFonts();
}
