// The demo played from game folders whose names the game's code page cannot hold (accents, an emoji
// beside Japanese, bytes that are not UTF-8) or that hold a backslash: it starts, plays, saves a slot
// and a replay, reads them back, and writes its run log, system report included, there.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>

#include "gamedata/replay.h"
#include "gamedata/savedata.h"
#include "gamefolder/gamefolder.h"
#include "platform/fs/path.h"
#include "stagedata/stagedata.h"
#include "support/process.h"
#include "wholegame_fixture.h"

namespace {

namespace fs = std::filesystem;

struct HostFolder {
  const char* what;
  const char* name;  // the folder's bytes as the host holds them
  const char* testName;
};

void PrintTo(const HostFolder& folder, std::ostream* os) { *os << folder.what; }

// Byte escapes: narrow literals are compiled to the game's code page, which holds none of these.
const HostFolder kFolders[] = {
    {"accent, emoji and Japanese", "jos\xC3\xA9 \xF0\x9F\x8E\xAE \xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0",
     "NoCodePageForm"},
    {"not UTF-8", "bad\xFF\xFE" "folder", "NotUtf8"},
    {"a backslash", "back\\slash", "Backslash"},
};

class HostFolderTest : public WholeGameTest, public testing::WithParamInterface<HostFolder> {
 protected:
  void SetUp() override {
    WholeGameTest::SetUp();
    folder_ = dir_ + "/" + GetParam().name + "/game";
    fs::create_directories(folder_);
    fs::current_path(folder_);
  }
  void TearDown() override {
    fs::current_path(dir_);
    WholeGameTest::TearDown();
  }
  std::string folder_;
};

INSTANTIATE_TEST_SUITE_P(Folders, HostFolderTest, testing::ValuesIn(kFolders),
                         [](const testing::TestParamInfo<HostFolder>& info) {
                           return std::string(info.param.testName);
                         });

TEST_P(HostFolderTest, TheDemoPlaysSavesAndLogsInTheFolder) {
  GameFolder demo = DemoGame();
  ASSERT_TRUE(WriteGameFolder(demo));

  // A story start, the first stage cleared (saved in the second slot by itself), then the menu's save
  // into the first slot.
  HeadlessRun story;
  ScriptStoryClearAndSave(story);
  ASSERT_EQ(story.Run(), 0) << "the start failed in " << GetParam().what;
  for (const MessageBoxRecord& box : story.Boxes()) EXPECT_EQ(box.caption, "終了確認") << "only the close asks: " << box.text;
  const int score = g_SaveData.m_nScore;
  EXPECT_EQ(score, 100) << "the stage was played";
  for (const char* slot : {"user_data\\story\\Story01.dat", "user_data\\story\\Story02.dat"}) {
    SCOPED_TRACE(slot);
    cSaveData saved;
    ASSERT_EQ(saved.Load(slot), 1);
    EXPECT_EQ(saved.m_nScore, score);
  }
  const std::string log = ReadWholeFile(folder_ + "/Report_Game.txt");
  EXPECT_EQ(log.rfind("App : ver 914\r\n", 0), 0u) << log;
  for (const char* line : {"\r\nOS : ", "\r\nMem Total : ", "\r\nMode : "})
    EXPECT_NE(log.find(line), std::string::npos) << "the system report: " << log;

  // A one-stage play whose replay is saved from the result under the proposed name, and read back.
  ResetGameGlobals();
  demo.systemIni += std::string("FreeStage=") + kDemoStagePaths[1] + "\r\n";
  ASSERT_TRUE(WriteGameFolder(demo));
  HeadlessRun live;
  Hold(live, 100, 300, VK_RIGHT);
  for (int poll = 110; poll < 280; poll += 40) Press(live, {{poll, 'X'}, {poll + 20, 'Z'}});
  Press(live, {{320, VK_F1}});
  dlg::ScriptStep ok;
  ok.kind = dlg::ScriptStep::Click;
  ok.id = IDOK;
  live.dialogSteps = {ok};
  live.frameLimit = 335;
  ASSERT_EQ(live.Run(), 0);
  for (const MessageBoxRecord& box : live.Boxes()) EXPECT_EQ(box.caption, "終了確認") << "only the close asks: " << box.text;
  std::vector<std::string> replays;
  for (const auto& entry : fs::directory_iterator(folder_ + "/user_data/rpl4")) replays.push_back(entry.path().filename());
  ASSERT_EQ(replays.size(), 1u) << "the replay was not saved in the folder";
  cReplayData loaded;
  cStageData stage, playStage;
  cSaveData save;
  ASSERT_EQ(loaded.LoadFile(("user_data\\rpl4\\" + replays[0]).c_str(), stage, playStage, save), 1);
  EXPECT_GT(loaded.m_vDir.Size(), 1);
  EXPECT_EQ(loaded.m_vButton, g_ReplayData.m_vButton);
}

}  // namespace

namespace {

// The editor's test play names the stage by its absolute place, inside a folder of such a name.
TEST_P(HostFolderTest, ATestPlayOfAStageNamedByItsAbsolutePlaceStartsIt) {
  if (std::string(GetParam().name).find('\\') != std::string::npos)
    GTEST_SKIP() << "a game path splits at every backslash: it cannot name a place inside such a folder";
  GameFolder demo = DemoGame();
  ASSERT_TRUE(WriteGameFolder(demo));
  std::string stage = folder_ + "/" + kDemoStagePaths[0];
  std::replace(stage.begin(), stage.end(), '\\', '/');
  Process run({PLAYER_PROGRAM, "--headless", "--frame-clock", "--frames=90", "--print-frames", "--test-play", stage},
              folder_, ChildEnvironment(dir_), dir_ + "/testplay");
  EXPECT_EQ(run.Wait(), 0) << run.Err();
  EXPECT_NE(run.Out().find("frame 90 scene 4"), std::string::npos) << run.Err();
  EXPECT_EQ(ReadWholeFile(folder_ + "/Report_Game.txt").find("の読み込みに失敗しました"), std::string::npos);
}

}  // namespace
