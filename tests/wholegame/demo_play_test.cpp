// The demo played through its play step with scripted keys, as a player meets it: the hero's jump
// reaches a platform four cells up and the items on it, a running jump rises as high as a standing
// one, touching an enemy costs HP, shots pass the sign, and a walker turns back at a wall.
#include <gtest/gtest.h>

#include <algorithm>

#include "gamedata/savedata.h"
#include "objects/objlists.h"
#include "support/scene_harness.h"

namespace {

constexpr int kCell = 32;

class DemoPlay : public SceneHarnessTest {
 protected:
  void Enter(int stage) {
    GameFolder demo = DemoGame();
    ASSERT_TRUE(StartGame(demo)) << ::testing::PrintToString(TakeBoxTexts());
    ASSERT_EQ(EnterFreeStage(kDemoStagePaths[stage]), 1);
    ASSERT_TRUE(RunUntilState(PLAY_MAIN));
    ASSERT_TRUE(RunFrames(2));
    startX_ = Hero().m_dX;
    startY_ = Hero().m_dY;
  }
  static cHero& Hero() { return g_vHero.at(0); }
  // The hero's place in cells from where it started (the stage's cell 2 on the floor's row).
  double CellsRight() const { return (Hero().m_dX - startX_) / kCell; }
  double PixelsUp() const { return startY_ - Hero().m_dY; }
  // One frame with these keys held.
  bool Step(std::initializer_list<int> keys) {
    HoldKeys(frameNo_ + 1, frameNo_ + 1, keys);
    return RunFrames(1);
  }
  double startX_ = 0, startY_ = 0;
};

// The first stage: jumping from the start with Z held, the hero rises onto the platform four cells
// up (cells 9 to 12), stands on it and, walking along it, takes the three score items that lie on it.
TEST_F(DemoPlay, TheJumpReachesAPlatformFourCellsUpAndItsItems) {
  ASSERT_NO_FATAL_FAILURE(Enter(0));
  ASSERT_EQ(g_SaveData.m_nScore, 0);
  double highest = 0;
  for (int i = 0; i < 30; ++i) {
    if (CellsRight() < 7)
      ASSERT_TRUE(Step({'Z', VK_RIGHT}));
    else
      ASSERT_TRUE(Step({'Z'}));
    highest = std::max(highest, PixelsUp());
  }
  ASSERT_TRUE(RunFrames(30));
  EXPECT_GT(highest, 4 * kCell) << "the jump's height";
  EXPECT_NEAR(PixelsUp(), 4 * kCell, 1.0) << "standing on the platform";
  for (int i = 0; i < 60 && CellsRight() < 10.3; ++i) ASSERT_TRUE(Step({VK_RIGHT}));
  ASSERT_TRUE(RunFrames(10));
  EXPECT_NEAR(PixelsUp(), 4 * kCell, 1.0) << "still on the platform";
  EXPECT_EQ(g_SaveData.m_nScore, 300) << "the three items on the platform";
}

// The first stage from the start: a jump with the right arrow held rises as high as one standing, Z
// pressed with the arrow or after a run of a fifth of a second, and lands on the first platform.
TEST_F(DemoPlay, ARunningJumpRisesAsHighAsAStandingOne) {
  const struct {
    const char* name;
    int runFrames;  // -1: standing
  } kCases[] = {{"standing", -1}, {"Z with the arrow", 0}, {"Z after a run", 12}};
  double standing = 0;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(Enter(0));
    for (int i = 0; i < c.runFrames; ++i) ASSERT_TRUE(Step({VK_RIGHT}));
    const double floorY = Hero().m_dY;
    double highest = 0;
    for (int i = 0; i < 60; ++i) {
      if (c.runFrames < 0) ASSERT_TRUE(Step({'Z'}));
      else ASSERT_TRUE(Step({'Z', VK_RIGHT}));
      highest = std::max(highest, floorY - Hero().m_dY);
    }
    if (c.runFrames < 0) {
      standing = highest;
      EXPECT_GT(standing, 4 * kCell) << "above the platforms";
    } else {
      EXPECT_NEAR(highest, standing, 1.0);
      EXPECT_GT(CellsRight(), 6) << "it ran on";
    }
    RestartGame();
  }
}

// The first stage: walking right into the walker that comes from cell 12, the hero loses the walker's
// power in HP at the touch, and is safe from further touches for a while after it.
TEST_F(DemoPlay, TouchingAnEnemyCostsHp) {
  ASSERT_NO_FATAL_FAILURE(Enter(0));
  const int full = Hero().m_nHP;
  ASSERT_EQ(full, 10);
  int touchedAt = -1;
  for (int i = 0; i < 120 && touchedAt < 0; ++i) {
    ASSERT_TRUE(Step({VK_RIGHT}));
    if (Hero().m_nHP != full) touchedAt = i;
  }
  ASSERT_GE(touchedAt, 0) << "the hero walked past the walker unhurt";
  EXPECT_EQ(Hero().m_nHP, full - 2) << "the walker's power";
  EXPECT_LT(CellsRight(), 10.5) << "hurt at the walker, not further on";
  ASSERT_TRUE(RunFrames(30));
  EXPECT_EQ(Hero().m_nHP, full - 2) << "one touch, one loss";
}

// The first stage: the hero starts facing the stage, so that the first shots fly to the right, past
// the sign: it stands untouched, its message with it.
TEST_F(DemoPlay, TheFirstShotsPassTheSign) {
  ASSERT_NO_FATAL_FAILURE(Enter(0));
  EXPECT_EQ(Hero().m_nFacing, 1) << "facing the stage";
  ASSERT_FALSE(g_lstChara.empty());
  const cChara& sign = g_lstChara.front();
  const int signNo = sign.m_nObjNo, signHp = sign.m_nHP;
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(i % 10 < 5 ? Step({'X'}) : RunFrames(1));
  ASSERT_FALSE(g_lstChara.empty());
  EXPECT_EQ(g_lstChara.front().m_nObjNo, signNo) << "the sign stands";
  EXPECT_EQ(g_lstChara.front().m_nHP, signHp) << "untouched by the shots";
  EXPECT_EQ(g_pScenePlay->m_lMesWindow.Size(), 1) << "with its message";
}

// The first stage: the walker from cell 12, once at the left wall, turns about and walks back, while
// the hero waits on the first platform.
TEST_F(DemoPlay, AWalkerTurnsBackAtTheWall) {
  ASSERT_NO_FATAL_FAILURE(Enter(0));
  ASSERT_FALSE(g_lstChara.empty());
  const int signNo = g_lstChara.front().m_nObjNo;
  // Onto the first platform, out of the walker's way.
  for (int i = 0; i < 30; ++i) {
    if (CellsRight() < 7)
      ASSERT_TRUE(Step({'Z', VK_RIGHT}));
    else
      ASSERT_TRUE(Step({'Z'}));
  }
  ASSERT_TRUE(RunFrames(30));
  ASSERT_NEAR(PixelsUp(), 4 * kCell, 1.0);
  const cChara* walker = nullptr;
  for (const cChara& c : g_lstChara)
    if (c.m_nObjNo != signNo && (!walker || c.m_dX < walker->m_dX)) walker = &c;
  ASSERT_NE(walker, nullptr);
  const int walkerNo = walker->m_nObjNo;
  double leftmost = 1e9, last = 0;
  int facing = -1;
  for (int i = 0; i < 900; ++i) {
    ASSERT_TRUE(RunFrames(1));
    const cChara* w = nullptr;
    for (const cChara& c : g_lstChara)
      if (c.m_nObjNo == walkerNo) w = &c;
    ASSERT_NE(w, nullptr);
    leftmost = std::min(leftmost, w->m_dX);
    last = w->m_dX;
    facing = w->m_nFacing;
    if (last > leftmost + 2 * kCell) break;
  }
  EXPECT_LT(leftmost, startX_) << "it reached the wall's side of the start";
  EXPECT_GT(last, leftmost + 2 * kCell) << "and walked back";
  EXPECT_EQ(facing, 1);
}

}  // namespace
