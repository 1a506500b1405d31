// A story run of the demo from the title, played by scripted keys: new game, the world map, the first
// stage to its clear, the result, back on the world map, and a save from the world-map menu.
#include <gtest/gtest.h>

#include <algorithm>

#include "gamedata/savedata.h"
#include "scenes/app.h"
#include "scenes/menucursor.h"
#include "gamefolder/gamefolder.h"
#include "platform/fs/path.h"
#include "wholegame_fixture.h"

namespace {

// The first frame at which the record holds the scene (and play state, when given); -1 if none.
int FirstFrame(const std::vector<HeadlessFrame>& frames, int scene, int state = -3) {
  for (size_t i = 0; i < frames.size(); ++i)
    if (frames[i].scene == scene && (state == -3 || frames[i].state == state)) return static_cast<int>(i) + 1;
  return -1;
}

}  // namespace

TEST_F(WholeGameTest, AStoryRunClearsTheFirstStageAndTheWorldMapMenuSavesIt) {
  GameFolder demo = DemoGame();
  ASSERT_TRUE(WriteGameFolder(demo));
  HeadlessRun run;
  ScriptStoryClearAndSave(run);
  EXPECT_EQ(run.Run(), 0);

  const std::vector<HeadlessFrame> frames = run.Frames();
  const int play = FirstFrame(frames, SCENE_PLAY, PLAY_MAIN);
  const int result = FirstFrame(frames, SCENE_PLAY, PLAY_RESULT);
  ASSERT_GT(play, 0);
  ASSERT_GT(result, play) << "the stage was not cleared";
  EXPECT_LT(FirstFrame(frames, SCENE_WORLDMAP), play);
  const auto back = std::find_if(frames.begin() + result, frames.end(),
                                 [](const HeadlessFrame& f) { return f.scene == SCENE_WORLDMAP; });
  ASSERT_NE(back, frames.end()) << "the result did not lead back to the world map";
  EXPECT_EQ(frames.back().scene, SCENE_MAPMENU);

  // The run itself: the score item taken, one life in play of the five.
  const cSaveData live = g_SaveData;
  EXPECT_EQ(live.m_nScore, 100);
  EXPECT_EQ(live.m_nLife, 4);

  // The menu's save in the first slot; the second holds the run's own save after the stage.
  for (const char* slot : {"user_data\\story\\Story01.dat", "user_data\\story\\Story02.dat"}) {
    SCOPED_TRACE(slot);
    cSaveData saved;
    ASSERT_EQ(saved.Load(slot), 1);
    ASSERT_GT(saved.m_vFlag.Size(), 1);
    EXPECT_EQ(saved.m_vFlag.At(1), 1) << "stage 1 cleared";
    EXPECT_EQ(saved.m_vFlag.Size() > 2 ? saved.m_vFlag.At(2) : 0, 0);
    EXPECT_EQ(saved.m_nScore, live.m_nScore);
    EXPECT_EQ(saved.m_nLife, live.m_nLife);
  }
}

// Stepping onto the demo's first entrance opens its box on "no"; leaving the box that way steps the
// hero back to the cell he came from, and the map shows him there at the first frame it draws: the
// picture is that of the frame before the step, but for the hero's own cell (his walking frame).
TEST_F(WholeGameTest, LeavingAnEntrancesBoxShowsTheHeroBackWhereHeCameFrom) {
  GameFolder demo = DemoGame();
  ASSERT_TRUE(WriteGameFolder(demo));
  HeadlessRun run;
  // Title: new game; the world map: three steps right onto the first entrance, whose box is left
  // on "no", and no key after that.
  Press(run, {{50, 'Z'}, {80, VK_DOWN}, {100, 'Z'}, {150, VK_RIGHT}, {153, VK_RIGHT}, {156, VK_RIGHT}, {175, 'Z'}});
  run.frameLimit = 200;
  struct MapFrame {
    int state = -1;  // the world map's state; -1 on another scene
    std::pair<int, int> hero;
    video::Frame picture;
  };
  std::vector<MapFrame> frames;
  video::Frame shown;
  run.onPicture = [&](const video::Frame& picture) { shown = picture; };
  run.onFrame = [&](int) {
    MapFrame f;
    if (const cScene* map = cApp::m_nScene == SCENE_WORLDMAP ? cApp::SceneOf(SCENE_WORLDMAP) : nullptr) {
      f.state = map->m_nState;
      f.hero = {g_MenuCursor.m_pCur->m_nColumn, g_MenuCursor.m_pCur->m_nRow};
      f.picture = shown;
    }
    frames.push_back(std::move(f));
  };
  EXPECT_EQ(run.Run(), 0);

  // The box's frames (from the step onto the entrance, which draws nothing), the last frame the map
  // drew before them, and the first it drew after them (the frame on which the box was left draws
  // nothing either).
  const auto inBox = [](const MapFrame& f) { return f.state == 2; };
  const auto opened = std::find_if(frames.begin(), frames.end(), inBox);
  ASSERT_NE(opened, frames.end()) << "the entrance's box did not open";
  ASSERT_GT(opened - frames.begin(), 0);
  const auto left = std::find_if_not(opened, frames.end(), inBox);
  ASSERT_LT(left + 1 - frames.begin(), static_cast<long>(frames.size())) << "the box was not left";
  const MapFrame& before = *(opened - 1);
  const MapFrame& after = *(left + 1);
  ASSERT_EQ(before.state, 1);
  ASSERT_EQ(after.state, 1);
  EXPECT_NE(opened->hero, before.hero) << "the hero did not step onto the entrance";
  EXPECT_EQ(after.hero, before.hero);
  ASSERT_EQ(after.picture.pixels.size(), before.picture.pixels.size());
  size_t differ = 0;
  for (int y = 0; y < before.picture.height; ++y)
    for (int x = 0; x < before.picture.width; ++x) {
      const bool heroCell = x >= 288 && x < 320 && y >= 224 && y < 256;
      differ += !heroCell && before.picture.At(x, y) != after.picture.At(x, y);
    }
  EXPECT_EQ(differ, 0u) << "the map does not show the hero back on his cell";
}
