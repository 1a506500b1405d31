/*
 * Runs the play scene's state machine one frame at a time and checks what each path leaves behind:
 * state, sub-state, sounds, close requests and save progress. The fixture resets the game globals,
 * keeps one input slot and sets a fade speed of 30. Frame writes the held buttons into that slot
 * and runs one scene step. FramesInState, Enter and ConfirmRow build on Frame to wait out a state,
 * open a menu state and pick a row. A second fixture checks that a text thrown from a scene's
 * set-up is written to the report log and becomes a close request.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "gamedata/cmd.h"
#include "gamedata/option.h"
#include "gamedata/replay.h"
#include "gamedata/savedata.h"
#include "gamedata/systemdata.h"
#include "gfx/globals.h"
#include "gfx/screenfx.h"
#include "objects/item.h"
#include "objects/objlists.h"
#include "platform/win/keys.h"
#include "scenes/app.h"
#include "scenes/map_fixture.h"
#include "scenes/menucursor.h"
#include "scenes/sceneplay.h"
#include "scenes/surfacesets.h"
#include "stagedata/flow.h"
#include "stagedata/stagedata.h"
#include "support/closerequests.h"
#include "support/game_reset.h"
#include "support/stage_builder.h"
#include "support/tempdir.h"
#include "support/test_logs.h"

namespace {

constexpr int kConfirm = 1;  // button 1
constexpr int kCancel = 2;   // button 2

// The play scene's states run headless: no graphics library, so every drawing call finds no surface
// and draws nothing; states, sounds, close requests and the progress are what the tests read.
class PlayStatesTest : public MapTest {
 protected:
  // Globals go back to their defaults before the map fixture builds its stage, so one test's
  // scene, save data and app statics cannot leak into the next.
  void SetUp() override {
    ResetGameGlobals();
    MapTest::SetUp();
    // Frame writes into slot 0, so exactly one input slot must exist.
    g_vInput.assign(1, cInput());
    g_SaveData.Reset(3);
    g_SystemData.m_vText.assign(40, std::string());
    // Pause labels come from texts 19..22, given lengths 2, 3, 4 and 5. The widest label therefore
    // sets the window's width, which the centring check in the pause test depends on.
    for (int i = 0; i < 4; ++i) g_SystemData.m_vText[19 + i] = std::string(2 + i, 'M');
    cApp::m_nGameType = GAMETYPE_FREE;
    cApp::m_nPlayMode = 3;
    cApp::m_nFadeSpeed = 30;  // four calls per fade
    cApp::m_nFps = 60;
    g_bEditorLaunched = 0;
    g_lstItem.clear();
    // Drops any close request left over from earlier set-up, so each test counts only its own.
    TakeCloseRequests();
    // Fades keep their angle for the whole run: start both from the beginning.
    DDFadeOut(nullptr, 0, 255, 0, 0, 0, 30.0, nullptr, 1);
    DDFadeIn(nullptr, 0, 255, 0, 0, 0, 30.0, nullptr, 1);
  }
  void TearDown() override {
    g_bEditorLaunched = 0;
    // The surface-reload test points the app's bitmap table at g_BitmapSet. Clearing it here keeps
    // later tests' Init calls from reloading those sheets.
    DDAppBitmaps = nullptr;
    DDAppCount = 0;
    g_lstItem.clear();
    MapTest::TearDown();
    ResetGameGlobals();
  }

  // One frame of the scene with these buttons held (the menu states latch them themselves).
  void Frame(int buttons = 0, int dir = 0) {
    // Buttons and direction are bit sets that are cut to 16 bits. Frame() with no arguments
    // therefore releases every button, which the menu tests need between presses.
    g_vInput[0].m_wButton = static_cast<uint16_t>(buttons);
    g_vInput[0].m_wDir = static_cast<uint16_t>(dir);
    scene_.Run();
  }
  // Frames with nothing pressed until the state changes; the number of frames run.
  int FramesInState(int limit = 1000) {
    const int state = scene_.m_nState;
    int n = 0;
    while (scene_.m_nState == state && n < limit) {
      Frame();
      ++n;
    }
    return n;
  }
  // Enters a menu-like state: its first frame (sub-state 0) places the cursor.
  void Enter(int state) {
    scene_.m_nState = state;
    scene_.m_nSubState = 0;
    Frame();
  }
  // Puts the cursor on the row and confirms.
  void ConfirmRow(int row) {
    // Writes the row straight into the active cursor rather than stepping to it, so no move sound
    // is played before the confirm.
    g_MenuCursor.m_pCur->m_nRow = row;
    Frame(kConfirm);
  }
  std::vector<int> EnabledPauseEntries() const {
    std::vector<int> entries;
    for (int i = 0; i < scene_.m_vPauseCmd.Size(); ++i)
      if (scene_.m_vPauseCmd[i].m_bEnable) entries.push_back(i);
    return entries;
  }
  static int CountSound(int n) {
    int c = 0;
    for (int s : Sounds()) c += s == n;
    return c;
  }
  // The hero, dying, with no death effect: its death ends after cApp::m_nFps + 1 advancing draws.
  cHero& DyingHero() {
    // With m_bDead set and no death effect, OnHeroDown counts m_nDeadFrames up on each advancing
    // call.
    cHero& hero = AddHero();
    hero.m_bDead = 1;
    return hero;
  }
};

// Example: the fade-in at speed 30 ends after 4 calls, the first shared with Init. Each banner
// then shows for 79 frames, plus one frame that switches to play, so both banners give 159 banner
// frames.
TEST_F(PlayStatesTest, FadeInAndBannersTakeTheirFramesBeforeThePlayStep) {
  struct Case {
    const char* name;
    int stageBanner, startBanner, playMode, editorSingle;
    int bannerFrames;  // frames run in the banner state, the last one switching to play
  };
  const Case cases[] = {
      {"both banners", 1, 1, 3, 0, 79 + 79 + 1},
      {"stage number only", 1, 0, 3, 0, 79 + 1},
      {"start banner only", 0, 1, 3, 0, 79 + 1},
      {"no banner", 0, 0, 3, 0, 1},
      {"replay word instead of both", 1, 1, 4, 0, 79 + 1},
      {"editor test play", 1, 1, 3, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_StageData.m_bStageBanner = c.stageBanner;
    g_StageData.m_bStartBanner = c.startBanner;
    cApp::m_nPlayMode = c.playMode;
    g_bEditorLaunched = c.editorSingle;
    g_bFreeStagePlay = c.editorSingle;
    // State -1 makes the next Run call Init, so every case starts from a fresh entry into the
    // scene.
    scene_.m_nState = -1;
    // Banner frame counters persist across cases, so they are zeroed here. Otherwise a later case
    // would start part-way through its banner.
    scene_.m_nStateFrames = scene_.m_nBanner2Frames = 0;
    Frame();
    EXPECT_EQ(scene_.m_nState, PLAY_FADEIN) << "Init and the first fade step share the first frame";
    EXPECT_EQ(FramesInState(), 3) << "the fade-in at speed 30 takes four calls";
    EXPECT_EQ(scene_.m_nState, PLAY_BANNER);
    // In replay mode (play mode 4) a single replay word takes the place of both banners, so it
    // costs 79 + 1 frames. Editor test play skips the banners entirely.
    EXPECT_EQ(FramesInState(), c.bannerFrames);
    EXPECT_EQ(scene_.m_nState, PLAY_MAIN);
    EXPECT_EQ(scene_.m_nStateFrames, 0);
  }
}

TEST_F(PlayStatesTest, PlayStartsWithTheHerosBaseAnimationRestarted) {
  g_StageData.m_bStageBanner = g_StageData.m_bStartBanner = 0;
  cHero& hero = AddHero();
  // Three sequences are allocated so that the flying base sequence, index 2, exists to be
  // restarted.
  hero.m_AnimSeq.m_vSeq.resize(3);
  for (int flying : {0, 1}) {
    SCOPED_TRACE(flying);
    // Sequence 1, frame 2 is set each pass so that a reset to 0 or 2 with frame 0 can be seen.
    hero.SetMoveMode(flying);
    hero.m_AnimSeq.m_nSeq = 1;
    hero.m_AnimSeq.m_nFrame = 2;
    scene_.m_nState = PLAY_BANNER;
    Frame();
    EXPECT_EQ(scene_.m_nState, PLAY_MAIN);
    EXPECT_EQ(hero.m_AnimSeq.m_nSeq, flying ? 2 : 0);
    EXPECT_EQ(hero.m_AnimSeq.m_nFrame, 0);
  }
}

// Story entries 2 and 3 need their switch plus the stage's flag. Challenge entry 2 needs its retry
// switch plus a first clear of challenge 1 (stage 2 minus one). Free play and replay show entries
// 0..2 whatever the switches.
TEST_F(PlayStatesTest, PauseMenuEntriesFollowGameTypeSwitchesAndRecords) {
  struct Case {
    const char* name;
    int gameType, storyRestart, storyLeave, challengeRestart, stageFlag, challengeCleared;
    std::vector<int> enabled;
  };
  const Case cases[] = {
      {"story, both switches, stage cleared", 0, 1, 1, 0, 1, 0, {0, 1, 2, 3}},
      {"story, both switches, stage not cleared", 0, 1, 1, 0, 0, 0, {0, 1}},
      {"story, restart switch only", 0, 1, 0, 0, 1, 0, {0, 1, 2}},
      {"story, leave switch only", 0, 0, 1, 0, 1, 0, {0, 1, 3}},
      {"challenge, restart switch, cleared before", 1, 1, 1, 1, 1, 1, {0, 1, 2}},
      {"challenge, restart switch, never cleared", 1, 1, 1, 1, 1, 0, {0, 1}},
      {"challenge, no restart switch", 1, 0, 0, 0, 1, 1, {0, 1}},
      {"free stage", 2, 0, 0, 0, 0, 0, {0, 1, 2}},
      {"replay", 3, 1, 1, 1, 1, 1, {0, 1, 2}},
  };
  // Stage 2 selects flag 2 and challenge record 1, which the cases set.
  g_SaveData.m_nStageNo = 2;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cApp::m_nGameType = c.gameType;
    g_SystemData.m_bStoryRetryRule = c.storyRestart;
    g_SystemData.m_bStoryMapRule = c.storyLeave;
    g_SystemData.m_bChallengeRetryRule = c.challengeRestart;
    g_SaveData.m_vFlag[2] = c.stageFlag;
    g_SaveData.m_vChallenge[1].m_nFirst = c.challengeCleared;
    // The menu is built anew on every frame, whatever it held before.
    scene_.m_vPauseCmd.assign(6, cCmd());
    scene_.m_vPauseCmd[0].m_bEnable = 0;
    g_PauseAnchor.x = 0;
    Enter(PLAY_PAUSE);
    EXPECT_EQ(EnabledPauseEntries(), c.enabled);
    ASSERT_EQ(scene_.m_vPauseCmd.Size(), 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(scene_.m_vPauseCmd[i].m_strLabel, g_SystemData.m_vText[19 + i]);
    // The window is centred on 320 for the labels it shows now.
    EXPECT_EQ(g_PauseAnchor.x + LayoutCmdWindow(scene_.m_vPauseCmd).nWidth / 2, 320);
    EXPECT_EQ(g_MenuCursor.m_pCur->m_nRow, 1) << "the menu opens on resume";
  }
}

// Space is read by the scene above the states. It remembers the interrupted state and its
// sub-state, and the pause menu restores both on resume or cancel.
TEST_F(PlayStatesTest, SpaceOpensThePauseMenuOverGameOverAndResumeOrCancelReturns) {
  g_SystemData.m_bSpacePause = 1;
  for (int leaveBy : {kConfirm, kCancel}) {
    SCOPED_TRACE(leaveBy == kConfirm ? "resume" : "cancel");
    Sounds().clear();
    scene_.m_nState = PLAY_GAMEOVER;
    scene_.m_nSubState = 3;
    // Cleared so the closing press can be seen to set it.
    scene_.m_bPauseRelease = 0;
    // Holds the space key down for every frame until it is released below.
    SetKeyStateStandIn(VK_SPACE, true);
    Frame();
    EXPECT_EQ(scene_.m_nState, PLAY_PAUSE);
    EXPECT_EQ(scene_.m_nSubState, 0);
    EXPECT_EQ(scene_.m_nPausedState, PLAY_GAMEOVER);
    // Sound 4 is played on opening, then 1 for a confirm or 2 for a cancel when closing.
    EXPECT_EQ(Sounds(), std::vector<int>{4});
    // Space is not read by the menu itself: held, it neither closes nor re-opens it.
    Frame();
    Frame();
    EXPECT_EQ(scene_.m_nState, PLAY_PAUSE);
    SetKeyStateStandIn(VK_SPACE, false);
    // The press is held for this frame only. The menu latches it, and the scene returns to game
    // over at sub-state 3.
    Frame(leaveBy);
    EXPECT_EQ(scene_.m_nState, PLAY_GAMEOVER);
    EXPECT_EQ(scene_.m_nSubState, 3);
    EXPECT_EQ(scene_.m_bPauseRelease, 1) << "the closing press must not reach the game";
    EXPECT_EQ(Sounds(), (std::vector<int>{4, leaveBy == kConfirm ? 1 : 2}));
  }
}

// m_bSpacePause stays 0 from the reset, so the held key is never acted on and no sound is played.
TEST_F(PlayStatesTest, WithoutThePauseSwitchSpaceDoesNothing) {
  scene_.m_nState = PLAY_GAMEOVER;
  SetKeyStateStandIn(VK_SPACE, true);
  Frame();
  EXPECT_EQ(scene_.m_nState, PLAY_GAMEOVER);
  EXPECT_TRUE(Sounds().empty());
}

// Rows map to entries, and each row ends in a different place. Row 0 goes to the title, or closes
// the program in single-stage play. Row 2 restarts through the banner with the cursor back at 0.
// Row 3 leaves for the world map with m_bMapReturn set.
TEST_F(PlayStatesTest, PauseMenuChoices) {
  struct Case {
    const char* name;
    int gameType, singleStage, row;
    int wantState, wantNextScene, wantCloses, wantMapReturn, wantRow;
  };
  // Story mode with every entry enabled: rows are entries.
  const Case cases[] = {
      {"leave to the title", 0, 0, 0, PLAY_FADEOUT, SCENE_TITLE, 0, 0, 1},
      {"leave in single-stage mode closes", 2, 1, 0, PLAY_FADEOUT, -1, 1, 0, 0},
      {"restart: set-up resets the cursor", 0, 0, 2, PLAY_BANNER, -1, 0, 0, 0},
      {"leave the stage for the world map", 0, 0, 3, PLAY_FADEOUT, SCENE_WORLDMAP, 0, 1, 3},
  };
  // Both story switches plus stage 1's flag enable all four entries, so every row tried is
  // selectable.
  g_SystemData.m_bStoryRetryRule = g_SystemData.m_bStoryMapRule = 1;
  g_SaveData.m_nStageNo = 1;
  g_SaveData.m_vFlag[1] = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cApp::m_nGameType = c.gameType;
    // Play mode 1 is set for every case so that the fade-out target is decided only by game type
    // and the single-stage switch.
    cApp::m_nPlayMode = 1;
    g_bFreeStagePlay = c.singleStage;
    cApp::m_nNextScene = -1;
    g_SaveData.m_bMapReturn = 0;
    // The attempt's snapshot, and a progress that the attempt changed.
    g_SaveData.m_nLife = 5;
    g_SaveData.m_vCommonVar[7] = 0;
    // The snapshot stores 5 lives and variable 7 at 0. The changes after it stand for what the
    // attempt did, and only a restart puts them back.
    g_SaveData.SnapshotVars();
    g_SaveData.m_nLife = 2;
    g_SaveData.m_vCommonVar[7] = 99;
    Sounds().clear();
    Enter(PLAY_PAUSE);
    ConfirmRow(c.row);
    EXPECT_EQ(scene_.m_nState, c.wantState);
    EXPECT_EQ(cApp::m_nNextScene, c.wantNextScene);
    EXPECT_EQ(TakeCloseRequests(), c.wantCloses);
    EXPECT_EQ(g_SaveData.m_bMapReturn, c.wantMapReturn);
    EXPECT_EQ(g_MenuCursor.m_pCur->m_nRow, c.wantRow);
    // Only the confirm sound is played, whichever row is chosen.
    EXPECT_EQ(Sounds(), std::vector<int>{1});
    if (c.row == 2) {
      EXPECT_EQ(g_SaveData.m_nLife, 5) << "a restart puts the attempt's lives back";
      EXPECT_EQ(g_SaveData.m_vCommonVar[7], 0);
    }
  }
}

// A stage cleared, restarted from the pause menu over its result and cleared again counts once.
TEST_F(PlayStatesTest, RestartFromTheResultsPauseMenuCountsTheStageOnce) {
  // Space pause is switched on so the result state can be paused below.
  g_SystemData.m_bSpacePause = 1;
  g_SaveData.m_nTotalScore = 1000;
  g_SaveData.m_nTotalPlayTime = 2000;
  g_SaveData.m_nTotalHP = 30;
  g_SaveData.m_nTotalSP = 40;
  // Sets up the stage, and the attempt's totals, before the first clear.
  scene_.SetupStage(0, 1);
  auto totals = [] {
    const cSaveData& s = g_SaveData;
    return std::vector<int>{s.m_nTotalScore, s.m_nTotalTimeLeft, s.m_nTotalPlayTime, s.m_nTotalHP, s.m_nTotalSP};
  };
  // One displayed frame of play that ends with the stage cleared by 70 points, the hero at 8 HP and 2 SP.
  auto clear = [this] {
    scene_.m_nState = PLAY_MAIN;
    g_vHero[0].m_nHP = 8;
    g_vHero[0].m_nSP = 2;
    g_SaveData.m_nScore = 70;
    scene_.m_nStageEnd = 1;
    Frame();
    ASSERT_EQ(scene_.m_nState, PLAY_RESULT);
  };
  clear();
  const std::vector<int> once = totals();
  // Each total adds the clear's figures: 1000 + 70 = 1070 score, 2000 + 1 frame of play time, 30 +
  // 8 = 38 HP and 40 + 2 = 42 SP. No time is left to add.
  EXPECT_EQ(once, (std::vector<int>{1070, 0, 2001, 38, 42}));
  SetKeyStateStandIn(VK_SPACE, true);
  // One frame with space held moves the result into the pause menu.
  Frame();
  SetKeyStateStandIn(VK_SPACE, false);
  ASSERT_EQ(scene_.m_nState, PLAY_PAUSE);
  // This released frame runs the menu's entry step, which places the cursor before the confirm.
  Frame();
  ConfirmRow(2);
  ASSERT_EQ(scene_.m_nState, PLAY_BANNER);
  // The totals return to their values from before the first clear, so the second clear adds only
  // once.
  EXPECT_EQ(totals(), (std::vector<int>{1000, 0, 2000, 30, 40})) << "the restart takes the stage's totals back";
  FramesInState();
  clear();
  // After the banner and a second clear, the totals match the single clear exactly.
  EXPECT_EQ(totals(), once);
}

// The last advancing call ends the death and removes a life, unless lives are unlimited or replay.
// It then picks retry, restart or game over. A replay instead restores the snapshot's 4 lives.
TEST_F(PlayStatesTest, EndOfTheHerosDeath) {
  struct Case {
    const char* name;
    int gameType, playMode, retryWindow, lives;
    int wantState, wantLives;
  };
  const Case cases[] = {
      {"story with the retry window", 0, 0, 1, 3, PLAY_RETRY, 2},
      {"story without it restarts", 0, 0, 0, 3, PLAY_BANNER, 2},
      {"challenge ignores the retry switch", 1, 2, 1, 3, PLAY_BANNER, 2},
      {"last life lost", 0, 0, 1, 0, PLAY_GAMEOVER, 0},
      {"unlimited lives", 0, 0, 0, kUnlimitedLife, PLAY_BANNER, kUnlimitedLife},
      {"replay starts over with the attempt's lives", 3, 4, 1, 1, PLAY_BANNER, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_vHero.clear();
    cHero& hero = DyingHero();
    cApp::m_nGameType = c.gameType;
    cApp::m_nPlayMode = c.playMode;
    g_SystemData.m_bDeathToMap = c.retryWindow;
    g_SaveData.m_nLife = 4;
    // The snapshot holds 4 lives, which only the replay case reads back when its death ends.
    g_SaveData.SnapshotVars();
    g_SaveData.m_nLife = c.lives;
    scene_.m_nState = PLAY_MAIN;
    scene_.m_nSubState = 5;
    // Frozen frames do not advance the death.
    for (int i = 0; i < 100; ++i) ASSERT_EQ(scene_.OnHeroDown(1), 0);
    // m_nFps advancing calls bring m_nDeadFrames up to m_nFps, and the death still has not ended.
    // The next call is the m_nFps + 1-th, which ends it and returns 1.
    for (int i = 0; i < cApp::m_nFps; ++i) ASSERT_EQ(scene_.OnHeroDown(0), 0);
    EXPECT_EQ(scene_.m_nState, PLAY_MAIN);
    EXPECT_EQ(g_SaveData.m_nLife, c.lives);
    EXPECT_EQ(hero.m_nDeadFrames, cApp::m_nFps);
    EXPECT_EQ(scene_.OnHeroDown(0), 1);
    EXPECT_EQ(scene_.m_nState, c.wantState);
    EXPECT_EQ(g_SaveData.m_nLife, c.wantLives);
    if (c.wantState == PLAY_RETRY) {
      EXPECT_EQ(scene_.m_nSubState, 0);
    }
  }
}

// Each of five misses starts with the counter at m_nFps, so a single call ends it. Lives still
// never drop from kUnlimitedLife.
TEST_F(PlayStatesTest, UnlimitedLivesNeverReachGameOver) {
  g_SaveData.m_nLife = kUnlimitedLife;
  for (int miss = 0; miss < 5; ++miss) {
    g_vHero.clear();
    DyingHero().m_nDeadFrames = cApp::m_nFps;
    scene_.m_nState = PLAY_MAIN;
    ASSERT_EQ(scene_.OnHeroDown(0), 1);
    EXPECT_EQ(scene_.m_nState, PLAY_BANNER);
  }
  EXPECT_EQ(g_SaveData.m_nLife, kUnlimitedLife);
}

// The counter is already past its end, yet a call made inside a modal frame (depth 1) defers the
// ending.
TEST_F(PlayStatesTest, DeathEndingInAFrozenModalFrameWaitsForTheNextTopLevelFrame) {
  DyingHero().m_nDeadFrames = cApp::m_nFps + 1;
  g_SaveData.m_nLife = 3;
  scene_.m_nState = PLAY_MAIN;
  scene_.m_nModalDepth = 1;
  EXPECT_EQ(scene_.OnHeroDown(1), 0);
  EXPECT_EQ(scene_.m_nState, PLAY_MAIN);
  EXPECT_EQ(g_SaveData.m_nLife, 3);
  scene_.m_nModalDepth = 0;
  // At depth 0 even a frozen call ends the death, going to restart with 3 - 1 = 2 lives.
  EXPECT_EQ(scene_.OnHeroDown(1), 1);
  EXPECT_EQ(scene_.m_nState, PLAY_BANNER);
  EXPECT_EQ(g_SaveData.m_nLife, 2);
}

// A miss in story mode played through the running scene: the play step ends the death, the retry
// window stays open for many frames over the dead hero, and a continue plays the stage again.
TEST_F(PlayStatesTest, EachMissTakesOneLifeThroughTheRetryWindow) {
  // Story mode with m_bDeathToMap on, so each ended death opens the retry window. The snapshot
  // keeps 4 lives.
  cApp::m_nGameType = GAMETYPE_STORY;
  cApp::m_nPlayMode = 0;
  g_SystemData.m_bDeathToMap = 1;
  g_SaveData.m_nLife = 4;
  g_SaveData.SnapshotVars();
  AddHero();
  scene_.m_nState = PLAY_MAIN;
  for (int lives : {3, 2}) {
    SCOPED_TRACE(lives);
    ASSERT_EQ(scene_.m_nState, PLAY_MAIN);
    g_vHero[0].m_nHP = 0;  // the next play step finds it out of HP: it dies
    FramesInState();
    ASSERT_EQ(scene_.m_nState, PLAY_RETRY);
    EXPECT_EQ(g_SaveData.m_nLife, lives);
    // 120 frames are more than the death's m_nFps + 1, so any second count of the death would show
    // up here as a lost life.
    for (int i = 0; i < 120; ++i) Frame();
    EXPECT_EQ(scene_.m_nState, PLAY_RETRY);
    EXPECT_EQ(g_SaveData.m_nLife, lives) << "the window's frames take no life";
    // Row 0 continues. Set-up rebuilds the hero list, so the new hero is alive and the loop can
    // kill it again.
    ConfirmRow(0);
    ASSERT_EQ(scene_.m_nState, PLAY_BANNER);
    ASSERT_EQ(g_vHero.size(), 1u);
    EXPECT_EQ(g_vHero[0].m_bDead, 0) << "the stage starts again with a new hero";
    FramesInState();
  }
  EXPECT_EQ(g_SaveData.m_nLife, 2);
}

// Cancel is ignored. Row 0 restarts through the banner, while row 1 fades out to the world map
// with m_bMapReturn set to 1.
TEST_F(PlayStatesTest, RetryWindowHasNoCancel) {
  for (int row : {0, 1}) {
    SCOPED_TRACE(row);
    g_SaveData.m_bMapReturn = 0;
    cApp::m_nNextScene = -1;
    Enter(PLAY_RETRY);
    EXPECT_EQ(g_MenuCursor.m_pCur->m_nRow, 0) << "the window opens on retry";
    Frame(kCancel);
    // A released frame clears the menu's latch so that the confirm that follows is read as a new
    // press.
    Frame();
    EXPECT_EQ(scene_.m_nState, PLAY_RETRY);
    Sounds().clear();
    ConfirmRow(row);
    EXPECT_EQ(Sounds(), std::vector<int>{1});
    EXPECT_EQ(scene_.m_nState, row == 0 ? PLAY_BANNER : PLAY_FADEOUT);
    EXPECT_EQ(cApp::m_nNextScene, row == 0 ? -1 : SCENE_WORLDMAP);
    EXPECT_EQ(g_SaveData.m_bMapReturn, row);
  }
}

TEST_F(PlayStatesTest, GameOverEndsOnConfirm) {
  g_StageData.m_bGameOverBanner = 1;
  scene_.m_nState = PLAY_GAMEOVER;
  cApp::m_nNextScene = -1;
  // Cancel does nothing here. Only confirm ends game over, heading for the title.
  Frame(kCancel);
  Frame();
  EXPECT_EQ(scene_.m_nState, PLAY_GAMEOVER);
  Frame(kConfirm);
  EXPECT_EQ(scene_.m_nState, PLAY_FADEOUT);
  EXPECT_EQ(cApp::m_nNextScene, SCENE_TITLE);
  EXPECT_EQ(Sounds(), std::vector<int>{1});
}

// The count rises by 4 each frame when the clear word is shown, and starts full when it is not.
// Confirm is taken only once the count reaches 200. With no result, the state ends on its own as
// soon as the count is full.
TEST_F(PlayStatesTest, ResultEndsAfterTwoHundredCountedFrames) {
  struct Case {
    const char* name;
    int noResult, clearWord;
    int calls;  // frames until the result ends: without the switch confirm is pressed on every second one
  };
  const Case cases[] = {
      // Counted 4, 8, ... at the end of frames 1, 2, ...: 200 is seen at the start of frame 51,
      // and the next press comes on frame 52.
      {"clear word combed in at 4 a frame", 0, 1, 52},
      {"no clear word: counted full at once", 0, 0, 2},
      {"no result: ends by itself", 1, 1, 51},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_StageData.m_bResultAuto = c.noResult;
    g_StageData.m_bClearBanner = c.clearWord;
    scene_.m_nState = PLAY_RESULT;
    scene_.m_nSubState = 0;
    Sounds().clear();
    int calls = 0;
    while (scene_.m_nState == PLAY_RESULT && calls < 1000) {
      ++calls;
      // Confirm is held only on even-numbered frames, so every press is a new one after a released
      // frame.
      Frame(!c.noResult && calls % 2 == 0 ? kConfirm : 0);
    }
    EXPECT_EQ(calls, c.calls);
    EXPECT_EQ(scene_.m_nState, PLAY_FADEOUT);
    EXPECT_EQ(Sounds(), std::vector<int>{1});
    EXPECT_EQ(scene_.m_nStateFrames, 0);
  }
}

// Space is held in both passes. Only a shown result opens the pause menu, while the automatic one
// carries on counting.
TEST_F(PlayStatesTest, NoResultSwitchIgnoresThePauseKey) {
  g_SystemData.m_bSpacePause = 1;
  SetKeyStateStandIn(VK_SPACE, true);
  for (int noResult : {0, 1}) {
    SCOPED_TRACE(noResult);
    g_StageData.m_bResultAuto = noResult;
    scene_.m_nState = PLAY_RESULT;
    scene_.m_nSubState = 0;
    Frame();
    EXPECT_EQ(scene_.m_nState, noResult ? PLAY_RESULT : PLAY_PAUSE);
  }
}

// The fade-out takes 4 frames at speed 30 and leaves state -1, so the next entry runs Init. The
// scene becomes the title when g_bFreeStageTitle is set, and the named next scene otherwise.
TEST_F(PlayStatesTest, FadeOutNamesTheNextSceneWhenComplete) {
  for (int freeStageTitle : {0, 1}) {
    SCOPED_TRACE(freeStageTitle);
    g_bFreeStageTitle = freeStageTitle;
    cApp::m_nPlayMode = 0;  // story: no stage reload
    cApp::m_nScene = SCENE_PLAY;
    cApp::m_nNextScene = SCENE_WORLDMAP;
    cApp::m_nPrevScene = SCENE_TITLE;
    // The fade-out is checked to put the frame rate back to 60 from this 30.
    cApp::m_nFps = 30;
    scene_.m_nState = PLAY_FADEOUT;
    EXPECT_EQ(FramesInState(), 4);
    EXPECT_EQ(scene_.m_nState, -1);
    EXPECT_EQ(cApp::m_nScene, freeStageTitle ? SCENE_TITLE : SCENE_WORLDMAP);
    EXPECT_EQ(cApp::m_nPrevScene, SCENE_PLAY);
    EXPECT_EQ(cApp::m_nFps, 60);
    EXPECT_EQ(TakeCloseRequests(), 0);
  }
}

// The stage is read again only after free play not started by the stage select, or after
// single-stage play. Example: "Free.stg4" gives m_strStage "Free." and stage 1, and clears
// m_bMultiPart. A file that is missing still changes m_strStage, and raises one close request.
TEST_F(PlayStatesTest, FadeOutReadsTheStageAgainAfterAFreeOrSingleStagePlay) {
  ScopedTempDir dir;
  dir.SetUp();
  // The sample stage file must exist in the temporary folder before any case can reload it.
  ASSERT_TRUE(SaveSampleStage("Free.stg4"));
  struct Case {
    const char* name;
    int playMode, multiPart, singleStage;
    const char* path;
    bool wantReload;
    int wantCloses;
  };
  const Case cases[] = {
      {"free stage", 3, 0, 0, "Free.stg4", true, 0},
      {"free stage started by the stage select", 3, 1, 0, "Free.stg4", false, 0},
      {"single-stage play", 0, 1, 1, "Free.stg4", true, 0},
      {"story", 0, 0, 0, "Free.stg4", false, 0},
      {"stage file gone", 3, 0, 0, "Gone.stg4", true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cApp::m_nPlayMode = c.playMode;
    g_bFreeStagePlay = c.singleStage;
    g_StageData.m_strPath = c.path;
    g_SaveData.m_bMultiPart = c.multiPart;
    // A marker value that only a reload replaces, so comparing with it shows whether a read
    // happened.
    g_SaveData.m_strStage = "data\\stg4\\Old.";
    g_SaveData.m_nStageNo = 7;
    scene_.m_nState = PLAY_FADEOUT;
    FramesInState();
    EXPECT_EQ(scene_.m_nState, -1);
    EXPECT_EQ(g_SaveData.m_strStage != "data\\stg4\\Old.", c.wantReload);
    if (c.wantReload && !c.wantCloses) {
      EXPECT_EQ(g_SaveData.m_strStage, "Free.");
      EXPECT_EQ(g_SaveData.m_nStageNo, 1);
    }
    EXPECT_EQ(g_SaveData.m_bMultiPart, c.wantReload ? 0 : c.multiPart);
    EXPECT_EQ(TakeCloseRequests(), c.wantCloses);
  }
  dir.TearDown();
}

// Coming from another scene, Init sets the lives to the start count minus the one now in play: 3 -
// 1 = 2. From the play scene itself the lives are left as they are. The five rank entries are
// built either way.
TEST_F(PlayStatesTest, InitCountsLivesOnlyWhenComingFromAnotherScene) {
  g_SaveData.m_nStartLife = 3;
  g_SaveData.m_nLife = 7;
  cApp::m_nPrevScene = SCENE_WORLDMAP;
  scene_.Init();
  EXPECT_EQ(g_SaveData.m_nLife, 2) << "the entry's lives, one of them used";
  EXPECT_EQ(scene_.m_vRankPos.Size(), 5);
  EXPECT_EQ(scene_.m_vRankValue.Size(), 5);
  cApp::m_nPrevScene = SCENE_PLAY;
  scene_.Init();
  EXPECT_EQ(g_SaveData.m_nLife, 2);
}

// Each of the 8 picture entries takes its layer's file only for a non-fill layer. Fill layers and
// slots past the stage's 3 layers get empty names, whichever scene came before.
TEST_F(PlayStatesTest, InitGivesTheBackgroundEntriesThePictureLayersFiles) {
  g_StageData.ResizeBackLayer(3);
  g_StageData.m_vBackLayer[0].m_bFill = 0;
  g_StageData.m_vBackLayer[0].m_strPicture = "bmp\\Sky.bmp";
  g_StageData.m_vBackLayer[1].m_bFill = 1;
  g_StageData.m_vBackLayer[1].m_strPicture = "bmp\\Unused.bmp";
  g_StageData.m_vBackLayer[2].m_bFill = 0;
  g_StageData.m_vBackLayer[2].m_strPicture = "bmp\\Hills.bmp";
  // "old" is written into every slot first, so any slot Init leaves alone would show.
  for (int i = 0; i < 8; ++i) std::snprintf(g_BitmapSet[kLayerPicture + i].szFileName, 8, "old");
  for (int prev : {SCENE_TITLE, SCENE_PLAY}) {
    cApp::m_nPrevScene = prev;
    scene_.Init();
    const std::vector<std::string> want = {"bmp\\Sky.bmp", "", "bmp\\Hills.bmp", "", "", "", "", ""};
    std::vector<std::string> names;
    for (int i = 0; i < 8; ++i) names.push_back(g_BitmapSet[kLayerPicture + i].szFileName);
    EXPECT_EQ(names, want);
  }
}

// Coming from another scene, Init reloads the whole fixed set. The first sheet that is missing and
// not optional raises one close request, and Init returns before its last step, leaving the
// sub-state at 9. From the play scene only the picture entries reload, and a failure in them is
// optional here.
TEST_F(PlayStatesTest, InitStopsAndClosesWhenTheSurfacesCannotBeReloaded) {
  // The fixed set with no files in the game folder: the first sheet that is not optional fails.
  BuildBitmapSet();
  DDAppBitmaps = g_BitmapSet;
  DDAppCount = kAppSurfaceCount;
  g_SaveData.m_nStartLife = 3;
  g_SaveData.m_nLife = 7;
  for (int prev : {SCENE_TITLE, SCENE_PLAY}) {
    SCOPED_TRACE(prev);
    // A background picture that is missing fails too when it is named by the stage's layer and the
    // entry is not optional; entries 56..63 are optional, so only the full reload fails here.
    cApp::m_nPrevScene = prev;
    scene_.m_nSubState = 9;
    scene_.Init();
    // Either way the lives stay at 7. From the play scene lives are never counted, and from the
    // title Init stops before counting them.
    EXPECT_EQ(TakeCloseRequests(), prev == SCENE_PLAY ? 0 : 1);
    EXPECT_EQ(g_SaveData.m_nLife, 7) << "the counters of a new entry are not touched";
    EXPECT_EQ(scene_.m_nSubState, prev == SCENE_PLAY ? 0 : 9) << "a failed Init stops before its last step";
  }
}

// Both passes run free single-stage play. A replay (mode 4) keeps its recorded variable, its
// recording and the previous recording. Every other counter returns to the start of an entry.
TEST_F(PlayStatesTest, ResetPlayCountersStartsAFreshEntry) {
  for (int replay : {0, 1}) {
    SCOPED_TRACE(replay);
    cApp::m_nPlayMode = replay ? 4 : 3;
    g_bFreeStagePlay = 1;
    cSaveData& s = g_SaveData;
    // A pending variable set: index 12, value 34. Outside replay the reset writes it into the
    // common variables.
    s.m_bVarSet = 1;
    s.m_nVarIndex = 12;
    s.m_nVarValue = 34;
    s.m_vCommonVar[12] = 0;
    s.m_nStartLife = 3;
    s.m_nLife = 9;
    s.m_nScore = s.m_nTotalScore = s.m_nTotalTimeLeft = s.m_nTotalPlayTime = s.m_nTotalHP = s.m_nTotalSP = 5;
    s.m_bNextStart = 1;
    s.m_nStageNo = 4;
    g_ReplayData.m_vDir.assign(3, 1);
    g_ReplayData.m_nSeed = 77;
    g_PrevReplayData.m_vButton.assign(2, 1);
    scene_.m_nStageTime = scene_.m_nStateFrames = scene_.m_bPauseRelease = scene_.m_bRankEntered = 1;
    scene_.m_ScrollX.m_dPos = scene_.m_ScrollY.m_dPos = 100;
    scene_.m_lMesWindow.emplace_back();
    scene_.ResetPlayCounters();
    // Lives return to m_nStartLife (3), and every score and total sum to 0.
    EXPECT_EQ(s.m_vCommonVar[12], replay ? 0 : 34) << "a replay keeps its recorded variables";
    EXPECT_EQ(s.m_nLife, 3);
    EXPECT_EQ(s.m_nScore + s.m_nTotalScore + s.m_nTotalTimeLeft + s.m_nTotalPlayTime + s.m_nTotalHP + s.m_nTotalSP, 0);
    EXPECT_EQ(s.m_bNextStart, 0);
    EXPECT_EQ(s.m_nStageNo, 1);
    EXPECT_EQ(g_ReplayData.m_vDir.Size(), replay ? 3 : 0) << "a replay keeps the recording it plays";
    EXPECT_EQ(g_ReplayData.m_nSeed, replay ? 77 : 0);
    EXPECT_EQ(g_PrevReplayData.m_vButton.Size(), replay ? 2 : 0);
    EXPECT_EQ(scene_.m_nStageTime + scene_.m_nStateFrames + scene_.m_bPauseRelease + scene_.m_bRankEntered, 0);
    EXPECT_EQ(scene_.m_ScrollX.m_dPos, 0);
    EXPECT_EQ(scene_.m_ScrollY.m_dPos, 0);
    EXPECT_TRUE(scene_.m_lMesWindow.empty());
  }
}

TEST_F(PlayStatesTest, RefreshAppearanceLetsAnySwitchStartAnyCharacter) {
  // All switches start at 1 so the check below shows that the pass clears them before setting any.
  scene_.m_vSwitch.assign(kSwitchCount, 1);  // last pass's switches are forgotten
  cHero& hero = AddHero();
  // A off screen, B on screen, C on screen but its condition fails: all flying, so only the view
  // and switch 5 can start them. B comes after A in the list and still starts it.
  // The view starts at the stage's top-left corner, (320, 320) with the map's margins.
  cChara& a = Place(g_lstChara.emplace_back(), 3000, 400);
  cChara& b = Place(g_lstChara.emplace_back(), 400, 400);
  cChara& c = Place(g_lstChara.emplace_back(), 450, 400);
  for (cChara* ch : {&a, &b, &c}) {
    ch->SetMoveMode(1);
    ch->m_Chara.m_bAppearSwitch = 1;
    ch->m_Chara.m_sAppearSwitch = 5;
  }
  c.m_Chara.m_vCond.resize(1);
  c.m_Chara.m_vCond[0].m_nKind = COND_STAGE_VAR;
  c.m_Chara.m_vCond[0].m_nValue = 1;
  // A is 3000 to the right, outside the view, so only switch 5 from B can start it. C's condition
  // asks for stage variable 0 to be 1, so C stays inactive and sets no switch.
  scene_.RefreshAppearance();
  std::vector<int> active, onScreen, started;
  for (cChara& ch : g_lstChara) {
    active.push_back(ch.m_bActive);
    onScreen.push_back(ch.m_bOnScreen);
    started.push_back(ch.m_bStarted);
  }
  EXPECT_EQ(active, (std::vector<int>{1, 1, 0}));
  EXPECT_EQ(onScreen, (std::vector<int>{0, 1, 0}));
  // The hero is also made active and on screen, but no switch comes from it.
  EXPECT_EQ(started, (std::vector<int>{1, 1, 0}));
  EXPECT_EQ(hero.m_bActive, 1);
  EXPECT_EQ(hero.m_bOnScreen, 1);
  std::vector<int> set;
  for (int i = 0; i < kSwitchCount; ++i)
    if (scene_.m_vSwitch[i]) set.push_back(i);
  EXPECT_EQ(set, std::vector<int>{5});

  // Without B nobody sets the switch and A stays.
  g_lstChara.erase(std::next(g_lstChara.begin()));
  scene_.RefreshAppearance();
  EXPECT_EQ(g_lstChara.front().m_bStarted, 0);
}

// An item whose condition fails is made inactive, and its on-screen flag is cleared too. It
// becomes active once stage variable 0 is 1.
TEST_F(PlayStatesTest, RefreshAppearanceOfItemsAndShots) {
  AddHero();
  cItem& shown = g_lstItem.emplace_back();
  cItem& hidden = g_lstItem.emplace_back();
  hidden.m_Item.m_vCond.resize(1);
  hidden.m_Item.m_vCond[0].m_nKind = COND_STAGE_VAR;
  hidden.m_Item.m_vCond[0].m_nValue = 1;
  for (cItem* item : {&shown, &hidden}) {
    item->m_dX = item->m_dY = 400;
    item->m_dRight = item->m_dBottom = 416;
    // The flag is preset so that the clearing of the hidden item's flag can be seen.
    item->m_bOnScreen = 1;
  }
  scene_.RefreshAppearance();
  EXPECT_EQ(shown.m_bActive, 1);
  EXPECT_EQ(shown.m_bOnScreen, 1);
  EXPECT_EQ(hidden.m_bActive, 0);
  EXPECT_EQ(hidden.m_bOnScreen, 0);
  scene_.m_vStageVar[0] = 1;
  scene_.RefreshAppearance();
  EXPECT_EQ(hidden.m_bActive, 1);
}

// A scene whose set-up throws a text.
struct ThrowingScene : cScene {
  // Set-up throws a bare text, not an exception object, which is the case the scene's run loop
  // must report.
  void Init() override { throw "ステージ読み込み失敗"; }
  // RunStates calls the table entry indexed by m_nState. The single entry, Idle, counts how many
  // times the frame reached it.
  void Run() override { RunStates(*this, kStates); }
  int Idle() {
    ++runs;
    return 0;
  }
  int runs = 0;
  static int (ThrowingScene::*const kStates[1])();
};
// State 0 maps to Idle, the only valid index.
int (ThrowingScene::*const ThrowingScene::kStates[1])() = {&ThrowingScene::Idle};

class SceneFatalTest : public TempDirTest {
 protected:
  // Logging starts after the temporary folder exists, so the report log is written inside it.
  void SetUp() override {
    TempDirTest::SetUp();
    StartTestLogs();
  }
  void TearDown() override {
    StopTestLogs();
    TempDirTest::TearDown();
  }
};

// The thrown text becomes one line in Report_Game.txt and one close request, and the state stays
// at 0.
TEST_F(SceneFatalTest, ATextThrownBySetUpIsReportedAndClosesTheProgram) {
  ThrowingScene scene;
  scene.Run();
  // The report log is kept in a normal run, where the debug log is off.
  EXPECT_EQ(LogLines("Report_Game.txt"), std::vector<std::string>{"ステージ読み込み失敗"});
  EXPECT_EQ(TakeCloseRequests(), 1);
  EXPECT_EQ(scene.m_nState, 0);
  // A failed set-up does not end the frame: Idle still runs once after the report.
  EXPECT_EQ(scene.runs, 1) << "the frame goes on while the close request waits";
}

}  // namespace
