// The demo played through its play step with scripted keys, as a player meets it: the hero's jump
// reaches a platform four cells up and the items on it, and touching an enemy costs HP.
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
// up (cells 6 to 9), stands on it and, walking along it, takes the three score items that lie on it.
TEST_F(DemoPlay, TheJumpReachesAPlatformFourCellsUpAndItsItems) {
  ASSERT_NO_FATAL_FAILURE(Enter(0));
  ASSERT_EQ(g_SaveData.m_nScore, 0);
  double highest = 0;
  for (int i = 0; i < 30; ++i) {
    if (CellsRight() < 4)
      ASSERT_TRUE(Step({'Z', VK_RIGHT}));
    else
      ASSERT_TRUE(Step({'Z'}));
    highest = std::max(highest, PixelsUp());
  }
  ASSERT_TRUE(RunFrames(30));
  EXPECT_GT(highest, 4 * kCell) << "the jump's height";
  EXPECT_NEAR(PixelsUp(), 4 * kCell, 1.0) << "standing on the platform";
  for (int i = 0; i < 60 && CellsRight() < 7.3; ++i) ASSERT_TRUE(Step({VK_RIGHT}));
  ASSERT_TRUE(RunFrames(10));
  EXPECT_NEAR(PixelsUp(), 4 * kCell, 1.0) << "still on the platform";
  EXPECT_EQ(g_SaveData.m_nScore, 300) << "the three items on the platform";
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

}  // namespace
