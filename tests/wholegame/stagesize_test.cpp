// Stages of every shape the file format allows, played by the player program: stages lower than the
// screen, narrower than it, one cell high or wide, and the largest the grid takes all play, also with
// characters, blocks and shots outside the map's grid; a map larger than that, or of a size below
// nothing, is refused at load with the load failure's message, without taking its memory.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "authoring/stageauthor.h"
#include "gamefolder/gamefolder.h"
#include "platform/text/cp932.h"
#include "support/process.h"
#include "support/stage_builder.h"
#include "support/tempdir.h"

namespace {

namespace fs = std::filesystem;

// A stage of width x height cells: the hero in the left column one row above the bottom (in the
// only row of a stage one row high, where it falls out of the map), and a floor under it along at
// most the first 40 columns. `screenPixels`: the pixel size is at least the screen's, as a stage
// made smaller than the screen keeps it.
cStageData ShapedStage(int width, int height, bool screenPixels) {
  cStageData stage;
  stage.Reset();
  stage.m_vVarName.clear();
  stage.m_strName = "Shape";
  CutStage(stage, width, height, screenPixels);
  const auto bottom = static_cast<int16_t>(height - 1);
  PlaceHero(stage, 0, static_cast<int16_t>(std::max(height - 2, 0)));
  if (height > 1) PlaceFloor(stage, bottom, 0, static_cast<int16_t>(std::min(width, 40) - 1));
  return stage;
}

// A stage of width x height cells whose computer characters stand outside the map's grid (the stage
// and its 10 cells of margin), beside, above, below and past its corners, walking, flying through
// blocks, stopped by blocks and dying at blocks, at scale 1 and 3, each firing shots three times a
// block wide; solid blocks line the grid's outer ring, where the edge searches of an object beyond
// it land.
cStageData OutsideStage(int width, int height, bool screenPixels) {
  cStageData stage = ShapedStage(width, height, screenPixels);
  const auto first = int16_t{-10}, right = static_cast<int16_t>(width + 9), bottom = static_cast<int16_t>(height + 9);
  PlaceFloor(stage, first, first, right);
  PlaceFloor(stage, bottom, first, right);
  for (auto y = static_cast<int16_t>(first + 1); y < bottom; ++y) {
    PlaceBlock(stage, first, y);
    PlaceBlock(stage, right, y);
  }
  const std::pair<int, int> places[] = {{-12, 0},      {width + 11, 0},       {0, height + 11},
                                        {0, -12},      {-13, -13},            {width + 12, height + 12},
                                        {-200, -200},  {width + 200, height + 200}};
  int n = 0;
  for (const auto& [x, y] : places) {
    for (int mode = 0; mode <= 3; ++mode) {
      cCharaData& c = PlaceComChara(stage, static_cast<int16_t>(x), static_cast<int16_t>(y), 2);
      c.m_cMoveMode = static_cast<int8_t>(mode);
      c.m_cScale = static_cast<int8_t>(++n % 2 ? 1 : 3);
      c.m_cSide = 1;
      cFlowCmd shot = MakeCommand(CMD_CATEGORY_OBJECT, CMD_SHOT, {}, 4);
      shot.m_pEdShot->m_nCount = 2;
      shot.m_pEdShot->m_sSpread = 90;
      shot.m_pEdShot->m_bAim = 1;
      shot.m_pEdShot->m_sSpeed = 3;
      shot.m_pEdShot->m_sLife = 40;
      shot.m_pEdShot->m_nScale = 3;
      cFlowCmd move = MakeCommand(CMD_CATEGORY_OBJECT, CMD_MOVE_STRAIGHT, {}, 8);
      move.m_pEdMove->m_nDir = static_cast<int8_t>(n % 8);
      move.m_pEdMove->m_sMoveSpeed = 60;
      c.m_vFlow.push_back(MakeFlow(FLOW_TRIG_ALWAYS, {move, shot}));
    }
  }
  return stage;
}

class StageSizeTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    runtime_ = dir_ + "/run";
    ASSERT_EQ(mkdir(runtime_.c_str(), 0700), 0);
    game_ = dir_ + "/game";
    fs::create_directory(game_);
    // The hero walks right, then left, across the whole run.
    std::string keys;
    for (int poll = 1; poll <= 200; ++poll) keys += std::to_string(poll) + (poll <= 100 ? " 39\n" : " 37\n");
    keysFile_ = dir_ + "/keys.txt";
    FILE* f = std::fopen(keysFile_.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs(keys.c_str(), f);
    std::fclose(f);
  }
  // The game folder with these stages, each at "data\stg4\<name>.stg4_914".
  void WriteGame(const std::vector<std::pair<std::string, cStageData>>& stages,
                 GameFolder folder = BasicGameFolder()) {
    for (const auto& [name, stage] : stages) folder.stages.emplace_back("data\\stg4\\" + name + ".stg4_914", stage);
    fs::current_path(game_);
    ASSERT_TRUE(WriteGameFolder(folder));
    fs::current_path(dir_);
  }
  Process TestPlay(const std::string& name, int frames) {
    return Process({PLAYER_PROGRAM, "--headless", "--frame-clock", "--frames=" + std::to_string(frames),
                    "--print-frames", "--keys=" + keysFile_, "--test-play", "data\\stg4\\" + name + ".stg4_914"},
                   game_, ChildEnvironment(dir_, runtime_), dir_ + "/" + name);
  }
  // Plays the stage for 200 frames: the play lasts to the run's end, closed by the frame limit with
  // status 0 and nothing on standard error, and no checked access failed on the way.
  void ExpectPlaysToTheEnd(const std::string& name) {
    SCOPED_TRACE(name);
    Process run = TestPlay(name, 200);
    EXPECT_EQ(run.Wait(), 0) << run.Err();
    EXPECT_EQ(run.Err(), "");
    const std::string report = ReadWholeFile(game_ + "/Report_Game.txt");
    EXPECT_EQ(report.find("err "), std::string::npos) << report;
    EXPECT_NE(run.Out().find("frame 200 scene 4"), std::string::npos) << "played to the run's end: " << run.Out();
  }
  std::string runtime_, game_, keysFile_;
};

TEST_F(StageSizeTest, StagesOfAnyShapeUpToTheLargestGridPlay) {
  const struct {
    int width, height;
    bool screenPixels;
  } shapes[] = {
      {1, 1, true},    {20, 1, true},   {20, 1, false}, {40, 5, true},   {5, 15, true},
      {1, 40, true},   {3, 14, true},   {16364, 1, true}, {1, 16364, true}, {16364, 12, false},
  };
  std::vector<std::pair<std::string, cStageData>> stages;
  for (const auto& s : shapes)
    stages.emplace_back(std::to_string(s.width) + "x" + std::to_string(s.height) + (s.screenPixels ? "s" : ""),
                        ShapedStage(s.width, s.height, s.screenPixels));
  WriteGame(stages);
  for (const auto& [name, stage] : stages) ExpectPlaysToTheEnd(name);
}

// The demo's stages cut to other sizes keep their blocks and characters where they were, so that
// many lie outside the map's grid: below a stage one row high (where its characters stand, and fall),
// right of one a few columns wide.
TEST_F(StageSizeTest, TheDemosStagesCutToAnySizePlay) {
  GameFolder demo = DemoGame();
  const struct {
    size_t stage;
    int width, height;
    bool screenPixels;
  } cuts[] = {
      {0, 40, 1, false}, {0, 40, 1, true}, {0, 40, 2, false}, {0, 1, 15, false},
      {0, 1, 1, true},   {1, 50, 1, false}, {2, 3, 2, false}, {2, 40, 1, true},
  };
  std::vector<std::pair<std::string, cStageData>> stages;
  for (const auto& c : cuts) {
    cStageData stage = demo.stages.at(c.stage).second;
    CutStage(stage, c.width, c.height, c.screenPixels);
    stages.emplace_back("Cut" + std::to_string(c.stage) + "_" + std::to_string(c.width) + "x" +
                            std::to_string(c.height) + (c.screenPixels ? "s" : ""),
                        stage);
  }
  WriteGame(stages, demo);
  for (const auto& [name, stage] : stages) ExpectPlaysToTheEnd(name);
}

// Characters of every move mode and two scales, and their wide shots, outside the grid on every side:
// they touch no cell there (neither the grid's edge nor a cell of another row), and the stage plays.
TEST_F(StageSizeTest, CharactersOutsideTheGridTouchNoCell) {
  const struct {
    int width, height;
    bool screenPixels;
  } shapes[] = {{1, 1, true}, {20, 1, true}, {1, 15, true}, {12, 9, true}, {40, 1, false}, {40, 15, false}};
  std::vector<std::pair<std::string, cStageData>> stages;
  for (const auto& s : shapes)
    stages.emplace_back("Out" + std::to_string(s.width) + "x" + std::to_string(s.height) + (s.screenPixels ? "s" : ""),
                        OutsideStage(s.width, s.height, s.screenPixels));
  WriteGame(stages);
  for (const auto& [name, stage] : stages) ExpectPlaysToTheEnd(name);
}

TEST_F(StageSizeTest, AMapLargerThanTheGridTakesOrOfNoSizeIsRefusedAtLoad) {
  // A small file whose header claims a huge map, maps one cell past the largest grid, and sizes below
  // nothing.
  const std::string tooLarge = "マスは大きすぎます", noSize = "マスは正しい大きさではありません";
  const struct {
    const char* name;
    cStageData stage;
    std::string says;
  } cases[] = {
      {"Claim", ShapedStage(32767, 44, false), tooLarge}, {"Wide", ShapedStage(16365, 1, false), tooLarge},
      {"Tall", ShapedStage(1, 16365, false), tooLarge},   {"Narrow", ShapedStage(-20, 15, false), noSize},
      {"Low", ShapedStage(20, -1, false), noSize},
  };
  std::vector<std::pair<std::string, cStageData>> stages;
  for (const auto& c : cases) stages.emplace_back(c.name, c.stage);
  WriteGame(stages);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Process run = TestPlay(c.name, 60);
    run.Wait();
    const std::string failed = std::string("ステージファイル data\\stg4\\") + c.name + ".stg4_914 の読み込みに失敗しました！";
    EXPECT_NE(run.Err().find(Cp932ToUtf8(failed)), std::string::npos) << run.Err();
    const std::string report = ReadWholeFile(game_ + "/Report_Game.txt");
    const std::string why = std::string("ステージファイル data\\stg4\\") + c.name + ".stg4_914 の大きさ ";
    EXPECT_NE(report.find(why), std::string::npos) << "the report says why: " << Cp932ToUtf8(report);
    EXPECT_NE(report.find(c.says, report.find(why)), std::string::npos) << Cp932ToUtf8(report);
    EXPECT_EQ(run.Out().find(" scene 4"), std::string::npos) << "not played";
  }
}

}  // namespace
