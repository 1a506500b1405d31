// A script for the whole-game runs that walk a road through the scenes: it reacts to the scene and
// its state after each frame and presses the key the road needs there.
#pragma once
#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "core/mainwnd.h"
#include "platform/win/keys.h"
#include "platform/win/messages.h"
#include "scenes/app.h"
#include "scenes/menucursor.h"
#include "scenes/scenemapmenu.h"
#include "scenes/sceneplay.h"
#include "scenes/scenetitle.h"
#include "scenes/scene.h"
#include "support/headless_run.h"

struct Step {
  int scene, state;
  bool operator==(const Step&) const = default;
};

// A script for HeadlessRun::onPoll: it keeps each change of scene and state, and asks `choose` for
// the key of the poll from the scene's state after the frame before. A key is held for one poll and
// released in the next, so that each press is new to the one-shot buttons.
class RoadDriver {
 public:
  struct View {
    int scene, state, sub;
    cScene* object;
    const cMenuCursorState& cursor;
  };
  // The key to press (0 for none); it may also look at the game or post a close.
  std::function<int(const View&)> choose;
  // Called once per change of scene or state, on the game thread.
  std::function<void(const View&)> onStep;
  std::vector<Step> steps;

  void Attach(HeadlessRun& run) {
    run.onPoll = [this, &run](int poll) {
      const int scene = cApp::m_nScene;
      cScene* object = cApp::SceneOf(scene);
      const View v{scene, object ? object->m_nState : -1, object ? object->m_nSubState : 0, object,
                   *g_MenuCursor.m_pCur};
      if (steps.empty() || !(steps.back() == Step{v.scene, v.state})) {
        steps.push_back({v.scene, v.state});
        if (onStep) onStep(v);
      }
      if (pressed_) {
        pressed_ = false;
        return;
      }
      if (int key = choose ? choose(v) : 0) {
        run.keysAtPoll[poll] = {key};
        pressed_ = true;
      }
    };
  }
  // The states of the play scene in the order they were entered (each run of one state once).
  std::vector<int> PlayStates() const {
    std::vector<int> out;
    for (const Step& s : steps)
      if (s.scene == SCENE_PLAY && s.state >= 0 && (out.empty() || out.back() != s.state)) out.push_back(s.state);
    return out;
  }
  bool Passed(Step s) const { return std::find(steps.begin(), steps.end(), s) != steps.end(); }
  // The scenes in the order they were entered.
  std::vector<int> Scenes() const {
    std::vector<int> out;
    for (const Step& s : steps)
      if (out.empty() || out.back() != s.scene) out.push_back(s.scene);
    return out;
  }

 private:
  bool pressed_ = false;
};

// Down the menu to the row whose kind is `kind`, then accept.
inline int ChooseKind(const std::vector<int>& entries, int row, int kind) {
  return row < static_cast<int>(entries.size()) && entries[row] == kind ? 'Z' : VK_DOWN;
}

inline std::vector<std::string> BoxTexts(const HeadlessRun& run) {
  std::vector<std::string> texts;
  for (const MessageBoxRecord& box : run.Boxes()) texts.push_back(box.text);
  return texts;
}


// The story's road: the title's new game in slot 0, the world map walked right onto the first node
// and its stage entered, the result passed, then the map menu's way back to the title, where the
// program is asked to close. `mapVisits` counts the entries into the map so far.
inline int StoryRoadKey(const RoadDriver::View& v, int mapVisits, bool* closed) {
  if (v.scene == SCENE_TITLE && v.state == 1) {
    if (mapVisits == 0) return ChooseKind(static_cast<cSceneTitle*>(v.object)->m_vEntry, v.cursor.m_nRow, TITLE_NEWGAME);
    if (!*closed) PostMessage(g_hMainWnd, WM_CLOSE, 0, 0);
    *closed = true;
  } else if (v.scene == SCENE_TITLE && v.state == 2 && v.sub == 1) {
    return 'Z';  // slot 0, empty
  } else if (v.scene == SCENE_WORLDMAP && v.state == 1) {
    return mapVisits == 1 ? VK_RIGHT : 'X';  // walk onto the node; after the clear, open the menu
  } else if (v.scene == SCENE_WORLDMAP && v.state == 2 && v.sub == 1) {
    return v.cursor.m_nRow == 1 ? VK_UP : 'Z';  // from "やっぱりやめる" up to "ステージに挑む"
  } else if (v.scene == SCENE_PLAY && v.state == PLAY_RESULT) {
    return 'Z';  // a result that waits for a key
  } else if (v.scene == SCENE_MAPMENU && v.state == 1) {
    return ChooseKind(static_cast<cSceneMapMenu*>(v.object)->m_vEntry, v.cursor.m_nRow, 3);  // "タイトルへ"
  } else if (v.scene == SCENE_MAPMENU && v.state == 5 && v.sub == 1) {
    return v.cursor.m_nRow == 1 ? VK_UP : 'Z';  // "タイトルへ戻る"
  }
  return 0;
}

// The keys of a poll in the demo's stages: the hero walks right and shoots every eighth poll, which
// clears the first stage. Empty outside the main state of play.
inline std::set<int> WalkRightAndShoot(int poll) {
  if (cApp::m_nScene != SCENE_PLAY || !g_pScenePlay || g_pScenePlay->m_nState != PLAY_MAIN) return {};
  if (poll % 8 == 0) return {VK_RIGHT, 'X'};
  return {VK_RIGHT};
}
