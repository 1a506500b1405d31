// Whole-game tests: the headless runner's fixture (a fresh game folder, the game-wide state as at
// program start) and key scripts written as presses and holds.
#pragma once
#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>

#include "support/headless_run.h"

class WholeGameTest : public HeadlessRunTest {
 protected:
  // Keys pressed at one input poll each.
  static void Press(HeadlessRun& run, std::initializer_list<std::pair<int, int>> presses) {
    for (auto [poll, vk] : presses) run.keysAtPoll[poll].insert(vk);
  }
  // A key held from one poll to another (inclusive).
  static void Hold(HeadlessRun& run, int first, int last, int vk) {
    for (int poll = first; poll <= last; ++poll) run.keysAtPoll[poll].insert(vk);
  }
  // The demo's story from the title: new game in the second slot (where the game saves by itself
  // after a stage), the world map onto the first entrance, the first stage straight to its clear,
  // the result confirmed, then the world-map menu's save into the first slot.
  static void ScriptStoryClearAndSave(HeadlessRun& run) {
    // Title: new game, in the second slot (the slot the run saves to by itself after a stage).
    Press(run, {{50, 'Z'}, {80, VK_DOWN}, {100, 'Z'}});
    // World map: three steps right onto the first entrance, "yes" in its box.
    Press(run, {{150, VK_RIGHT}, {153, VK_RIGHT}, {156, VK_RIGHT}, {170, VK_UP}, {175, 'Z'}});
    // Play: straight to the star over the score item on the way, knocked back by the walker on the
    // way; the result is confirmed.
    Hold(run, 280, 520, VK_RIGHT);
    Press(run, {{555, 'Z'}});
    // World map again: the menu, its save entry, up onto the first slot, "yes".
    Press(run, {{615, 'X'}, {655, 'Z'}, {675, VK_UP}, {685, 'Z'}, {695, VK_UP}, {705, 'Z'}});
    run.frameLimit = 725;
  }
};
