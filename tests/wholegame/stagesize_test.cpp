// Stages of every shape the file format allows, played by the player program: stages lower than the
// screen, narrower than it, one cell high or wide, and the largest the grid takes all play; a map
// larger than that, or of a size below nothing, is refused at load with the load failure's message,
// without taking its memory.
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
  SetStageSize(stage, width, height);
  if (screenPixels) {
    stage.m_nWidthPx = std::max(stage.m_nWidthPx, 640);
    stage.m_nHeightPx = std::max(stage.m_nHeightPx, 480);
  }
  const auto bottom = static_cast<int16_t>(height - 1);
  PlaceHero(stage, 0, static_cast<int16_t>(std::max(height - 2, 0)));
  if (height > 1) PlaceFloor(stage, bottom, 0, static_cast<int16_t>(std::min(width, 40) - 1));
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
  void WriteGame(const std::vector<std::pair<std::string, cStageData>>& stages) {
    GameFolder folder = BasicGameFolder();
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
  for (const auto& [name, stage] : stages) {
    SCOPED_TRACE(name);
    Process run = TestPlay(name, 200);
    EXPECT_EQ(run.Wait(), 0) << run.Err();
    const std::string report = ReadWholeFile(game_ + "/Report_Game.txt");
    EXPECT_EQ(report.find("err "), std::string::npos) << report;
    EXPECT_EQ(report.find("ステージファイル"), std::string::npos) << report;
    EXPECT_NE(run.Out().find(" scene 4"), std::string::npos) << "the stage was played: " << run.Err();
  }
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
