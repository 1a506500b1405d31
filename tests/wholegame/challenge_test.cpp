// The demo's challenge and free modes, run from the program's entry headless with scripted keys:
// the title's challenge, a world of the stage select played to its clear, its best score on the list
// and in the challenge file after a restart; the title's free stage chosen in the file chooser by keys
// alone, played, and left for the title from the pause menu.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "gamedata/savedata.h"
#include "gamefolder/gamefolder.h"
#include "platform/win/dialogs.h"
#include "scenes/scenestage.h"
#include "scenes/scenetitle.h"
#include "stagedata/cmdtable.h"
#include "stagedata/stagedata.h"
#include "support/test_logs.h"
#include "road_driver.h"
#include "wholegame_fixture.h"

namespace {

constexpr const char* kChallengeFile = "user_data\\challenge\\Challenge.dat";

// The rows of the list that hold worlds 1 and 2 (y 160 and 192) and their best scores.
std::vector<uint32_t> ListRows(const video::Frame& f) {
  return std::vector<uint32_t>(f.pixels.begin() + 160 * f.width, f.pixels.begin() + 224 * f.width);
}

// One visit of the stage select, as the script saw it when its list was up.
struct ListVisit {
  int rows = -1, cursor = -1;
  int cleared = -1, best = -1, open = -1;
  video::Frame picture;
};

class DemoModes : public WholeGameTest {
 protected:
  // A run from the title into the challenge: the first world is chosen on the first visit of the
  // list when `play` is set (and played to its clear); on the other visits the list is left for the
  // title, where the program is asked to close.
  std::vector<ListVisit> RunChallenge(bool play, std::vector<Step>* steps) {
    HeadlessRun run;
    run.frameLimit = 4000;  // a guard: the script closes the program
    RoadDriver road;
    std::vector<ListVisit> visits;
    bool closed = false, listUp = false;
    int framesOnList = 0;
    road.onStep = [&](const RoadDriver::View& v) {
      if (v.scene == SCENE_STAGESELECT && v.state == 1) {
        listUp = true;
        framesOnList = 0;
        visits.emplace_back();
      }
      if (v.scene != SCENE_STAGESELECT) listUp = false;
    };
    road.choose = [&](const RoadDriver::View& v) -> int {
      if (v.scene == SCENE_TITLE && v.state == 1) {
        if (visits.empty()) return ChooseKind(static_cast<cSceneTitle*>(v.object)->m_vEntry, v.cursor.m_nRow, TITLE_CHALLENGE);
        if (!closed) PostMessage(g_hMainWnd, WM_CLOSE, 0, 0);
        closed = true;
      } else if (v.scene == SCENE_STAGESELECT && v.state == 1 && framesOnList >= 10) {
        const auto* list = static_cast<const cSceneStageSelect*>(v.object);
        ListVisit& visit = visits.back();
        if (visit.rows < 0) {
          visit.rows = list->m_nStageCount;
          visit.cursor = v.cursor.m_nRow;
          const cSaveData& save = g_SaveData;
          visit.open = save.m_nChallengeOpen;
          if (save.m_vChallenge.Size() > 0) {
            visit.cleared = save.m_vChallenge.At(0).m_nFirst;
            visit.best = save.m_vChallenge.At(0).m_nSecond;
          }
        }
        return play && visits.size() == 1 ? 'Z' : 'X';
      } else if (v.scene == SCENE_PLAY && v.state == PLAY_RESULT) {
        return 'Z';
      }
      return 0;
    };
    road.Attach(run);
    auto roadPoll = run.onPoll;
    run.onPoll = [&](int poll) {
      roadPoll(poll);
      if (std::set<int> keys = WalkRightAndShoot(poll); !keys.empty()) run.keysAtPoll[poll] = keys;
    };
    run.onPicture = [&](const video::Frame& f) {
      if (listUp && ++framesOnList == 10) visits.back().picture = f;
    };
    EXPECT_EQ(run.Run(), 0);
    EXPECT_TRUE(closed) << "the run did not come back to the title";
    EXPECT_TRUE(BoxTexts(run).empty()) << ::testing::PrintToString(BoxTexts(run));
    *steps = road.steps;
    return visits;
  }
};

// The first world played to its clear: the list shows its best and opens the second world, and the
// challenge file keeps both, so that a new start of the program shows the same list.
TEST_F(DemoModes, AChallengeWorldClearedShowsItsBestOnTheListAndKeepsItAfterARestart) {
  GameFolder demo = DemoGame();
  ASSERT_TRUE(WriteGameFolder(demo));
  std::vector<Step> steps;
  const std::vector<ListVisit> first = RunChallenge(true, &steps);
  ASSERT_EQ(first.size(), 2u) << "the list before and after the play";
  // Before the play: one world open, nothing cleared.
  EXPECT_EQ(first[0].rows, 1);
  EXPECT_EQ(first[0].cleared, 0);
  EXPECT_EQ(first[0].best, 0);
  // After it: the first world cleared with the stage's score, the second one open.
  EXPECT_EQ(first[1].rows, 2);
  EXPECT_EQ(first[1].cleared, 1);
  EXPECT_GT(first[1].best, 0);
  EXPECT_EQ(first[1].open, 2);
  EXPECT_EQ(first[1].cursor, 0) << "the row played stays chosen";
  EXPECT_NE(ListRows(first[1].picture), ListRows(first[0].picture)) << "the mark, the best and the second row";
  RoadDriver passed;
  passed.steps = steps;
  EXPECT_EQ(passed.Scenes(), (std::vector<int>{SCENE_TITLE, SCENE_STAGESELECT, SCENE_PLAY, SCENE_STAGESELECT, SCENE_TITLE}));

  cSaveData saved;
  ASSERT_EQ(saved.Load(kChallengeFile), 1);
  ASSERT_GE(saved.m_vChallenge.Size(), 3);
  EXPECT_EQ(saved.m_vChallenge.At(0).m_nFirst, 1);
  EXPECT_EQ(saved.m_vChallenge.At(0).m_nSecond, first[1].best);
  EXPECT_EQ(saved.m_vChallenge.At(1).m_nFirst, 0);
  EXPECT_EQ(saved.m_nChallengeOpen, 2);

  ResetGameGlobals();
  const std::vector<ListVisit> again = RunChallenge(false, &steps);
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(again[0].rows, 2);
  EXPECT_EQ(again[0].cleared, 1);
  EXPECT_EQ(again[0].best, first[1].best);
  EXPECT_EQ(ListRows(again[0].picture), ListRows(first[1].picture)) << "the same list as before the restart";
}

// A world whose stage names the next one by a path out of the game folder ("..\\"): the name comes
// from the stage's data, so it is looked for inside the game folder only. A stage of that name beside
// the game folder is neither listed nor played; the world counts as cleared, its last stage played.
TEST_F(DemoModes, ANextStageNamedOutsideTheGameFolderIsNotLookedForThere) {
  std::filesystem::create_directories(dir_ + "/game");
  std::filesystem::current_path(dir_ + "/game");
  GameFolder demo = DemoGame();
  cStageData* world = nullptr;
  for (auto& [path, stage] : demo.stages)
    if (path == "data\\stg4\\c01-1.stg4_914") world = &stage;
  ASSERT_NE(world, nullptr);
  int changed = 0;
  for (cItemData& item : world->m_vItem)
    for (cFlowCmd& cmd : item.m_vCmd)
      if (cmd.m_nCategory == CMD_CATEGORY_ITEM && cmd.m_nKind == ICMD_STAGE_CLEAR) {
        cmd.m_vParam.At(0) = 2;  // the next stage by its file
        cmd.m_strText = "..\\outside\\Next";
        ++changed;
      }
  ASSERT_EQ(changed, 1);
  ASSERT_TRUE(WriteGameFolder(demo));
  std::filesystem::create_directories(dir_ + "/outside");
  cStageData next(*world);
  ASSERT_EQ(next.Save((dir_ + "/outside/Next.stg4_914").c_str()), 1);

  std::vector<Step> steps;
  const std::vector<ListVisit> visits = RunChallenge(true, &steps);  // no box: nothing failed to load
  ASSERT_EQ(visits.size(), 2u);
  EXPECT_EQ(visits[1].cleared, 1);
  RoadDriver passed;
  passed.steps = steps;
  EXPECT_EQ(passed.Scenes(), (std::vector<int>{SCENE_TITLE, SCENE_STAGESELECT, SCENE_PLAY, SCENE_STAGESELECT, SCENE_TITLE}));
}

// The title's free stage: the chooser is worked by keys alone (Tab to the list, Down to the stage,
// Return for OK); the stage plays until the pause menu's first entry leads back to the title.
TEST_F(DemoModes, AFreeStageChosenByKeysIsPlayedAndLeftForTheTitle) {
  GameFolder demo = DemoGame();
  ASSERT_TRUE(WriteGameFolder(demo));
  HeadlessRun run;
  run.frameLimit = 3000;
  auto key = [](int vk) {
    dlg::ScriptStep step;
    step.kind = dlg::ScriptStep::Key;
    step.vk = vk;
    return step;
  };
  std::string chosen;
  dlg::ScriptStep look;
  look.kind = dlg::ScriptStep::Call;
  look.call = [&chosen](HWND chooser) {
    char name[256] = {};
    GetDlgItemTextA(chooser, kChooserName, name, sizeof name);
    chosen = name;
  };
  // The list: the folders (the parent and "old_ver") first, then the files in order of their names,
  // Caves, Keep, Meadow and the challenge's; it opens on its first entry, the parent.
  run.dialogSteps = {key(VK_TAB), key(VK_TAB), key(VK_TAB)};
  for (int i = 0; i < 4; ++i) run.dialogSteps.push_back(key(VK_DOWN));
  run.dialogSteps.push_back(look);
  run.dialogSteps.push_back(key(VK_RETURN));

  RoadDriver road;
  bool closed = false, requested = false;
  int playFrames = 0, gameType = -1;
  std::string stage;
  road.onStep = [&](const RoadDriver::View& v) {
    if (v.scene == SCENE_PLAY && v.state == PLAY_MAIN && stage.empty()) {
      stage = g_SaveData.m_strStage;
      gameType = cApp::m_nGameType;
    }
  };
  road.choose = [&](const RoadDriver::View& v) -> int {
    if (v.scene == SCENE_TITLE && v.state == 1) {
      if (!requested) {
        const int k = ChooseKind(static_cast<cSceneTitle*>(v.object)->m_vEntry, v.cursor.m_nRow, TITLE_FREE);
        requested = k == 'Z';
        return k;
      }
      if (playFrames > 0 && !closed) PostMessage(g_hMainWnd, WM_CLOSE, 0, 0);
      closed = closed || playFrames > 0;
    } else if (v.scene == SCENE_PLAY && v.state == PLAY_MAIN && ++playFrames == 120) {
      return VK_SPACE;
    } else if (v.scene == SCENE_PLAY && v.state == PLAY_PAUSE && v.sub == 1) {
      return v.cursor.m_nRow == 0 ? 'Z' : VK_UP;  // "しゅうりょう"
    }
    return 0;
  };
  road.Attach(run);
  EXPECT_EQ(run.Run(), 0);
  EXPECT_TRUE(BoxTexts(run).empty()) << ::testing::PrintToString(BoxTexts(run));
  EXPECT_EQ(chosen, "Meadow.stg4_914");
  EXPECT_TRUE(closed) << "the play did not lead back to the title";
  EXPECT_EQ(stage, "data\\stg4\\Meadow.");
  EXPECT_EQ(gameType, GAMETYPE_FREE);
  EXPECT_GE(playFrames, 120);
  EXPECT_EQ(road.Scenes(), (std::vector<int>{SCENE_TITLE, SCENE_PLAY, SCENE_TITLE}));
  EXPECT_TRUE(road.Passed({SCENE_PLAY, PLAY_PAUSE}));
}

}  // namespace
