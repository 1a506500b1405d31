// The demo's title worked by the keys in a window, as a player works it.
#pragma once
#include <algorithm>
#include <vector>

#include "gamefolder/gamefolder.h"
#include "scenes/menuscene.h"
#include "scenes/scenetitle.h"
#include "support/window_run.h"

// The title's last entry, which quits, chosen by the keys on the demo's title (its menu taking
// them): Up from the first entry, round to the last, then Z.
inline bool ChooseTheTitlesQuitEntry(const VirtualDisplay& display, Process& run) {
  const std::vector<int> entries = EnabledKinds(DemoGame().system.m_vTitleCmd);
  const auto quit = std::find(entries.begin(), entries.end(), TITLE_QUIT);
  return quit != entries.end() &&
         ChooseMenuEntry(display, run, static_cast<int>(quit - entries.begin()), static_cast<int>(entries.size()));
}
