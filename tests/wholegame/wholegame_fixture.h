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
    Press(run, {{50, 'Z'}, {80, VK_DOWN}, {100, 'Z'}});
    Press(run, {{150, VK_RIGHT}, {153, VK_RIGHT}, {156, VK_RIGHT}, {170, VK_UP}, {175, 'Z'}});
    Hold(run, 280, 460, VK_RIGHT);
    Press(run, {{495, 'Z'}});
    Press(run, {{555, 'X'}, {595, 'Z'}, {615, VK_UP}, {625, 'Z'}, {635, VK_UP}, {645, 'Z'}});
    run.frameLimit = 665;
  }
};
