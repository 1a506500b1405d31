// Temporaries of saves (`*.tmp~`) left as symbolic links, found at the start and appearing during the
// run: each is removed as a link, where it leads is never touched, and the slots are saved again. A
// folder of files under a temporary's name is kept, and the slot is saved beside it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "gamedata/savedata.h"
#include "gamefolder/gamefolder.h"
#include "support/process.h"
#include "wholegame_fixture.h"

namespace {

namespace fs = std::filesystem;

class StaleTempTest : public WholeGameTest {
 protected:
  void SetUp() override {
    WholeGameTest::SetUp();
    victim_ = dir_ + "/victim.txt";
    std::ofstream(victim_) << "keep me";
    fs::create_directory(dir_ + "/game");
    fs::current_path(dir_ + "/game");
  }
  void TearDown() override {
    fs::current_path(dir_);
    WholeGameTest::TearDown();
  }
  // A new game in the second slot, then at once the world map's menu: its save into the first slot.
  static void ScriptNewGameAndSave(HeadlessRun& run) {
    Press(run, {{50, 'Z'}, {80, VK_DOWN}, {100, 'Z'}});
    Press(run, {{170, 'X'}, {210, 'Z'}, {230, VK_UP}, {240, 'Z'}, {250, VK_UP}, {260, 'Z'}});
    run.frameLimit = 280;
  }
  std::string victim_;
};

TEST_F(StaleTempTest, ALinkLeftAsASavesTemporaryIsRemovedAndTheSlotIsSaved) {
  GameFolder demo = DemoGame();
  ASSERT_TRUE(WriteGameFolder(demo));
  fs::create_directories("user_data/story");
  // Found at the start: the options' and the second slot's temporaries.
  for (const char* temp : {"user_data/Option.dat.tmp~", "user_data/story/Story02.dat.tmp~"})
    fs::create_symlink(victim_, temp);

  // The first slot's temporary turns into a link while the run is on the world map.
  HeadlessRun run;
  ScriptNewGameAndSave(run);
  run.onFrame = [](int frame) {
    if (frame == 160) fs::create_symlink("../../../victim.txt", "user_data/story/Story01.dat.tmp~");
  };
  EXPECT_EQ(run.Run(), 0);
  for (const MessageBoxRecord& box : run.Boxes()) EXPECT_EQ(box.caption, "終了確認") << "only the close asks: " << box.text;

  for (const char* temp :
       {"user_data/Option.dat.tmp~", "user_data/story/Story01.dat.tmp~", "user_data/story/Story02.dat.tmp~"}) {
    EXPECT_FALSE(fs::exists(fs::symlink_status(temp))) << temp;
  }
  cSaveData saved;
  EXPECT_EQ(saved.Load("user_data\\story\\Story01.dat"), 1) << "the menu's save after the link appeared";
  EXPECT_EQ(ReadWholeFile(victim_), "keep me");
}

TEST_F(StaleTempTest, AFolderOfFilesUnderASlotsTemporaryNameIsKeptAndTheSlotIsSavedBesideIt) {
  GameFolder demo = DemoGame();
  ASSERT_TRUE(WriteGameFolder(demo));
  fs::create_directories("user_data/story/Story01.dat.tmp~");
  std::ofstream("user_data/story/Story01.dat.tmp~/notes.txt") << "mine";

  HeadlessRun run;
  ScriptNewGameAndSave(run);
  EXPECT_EQ(run.Run(), 0);
  for (const MessageBoxRecord& box : run.Boxes()) EXPECT_EQ(box.caption, "終了確認") << "only the close asks: " << box.text;

  cSaveData saved;
  EXPECT_EQ(saved.Load("user_data\\story\\Story01.dat"), 1) << "the menu's save beside the folder";
  EXPECT_EQ(ReadWholeFile("user_data/story/Story01.dat.tmp~/notes.txt"), "mine");
  for (const auto& entry : fs::directory_iterator("user_data/story")) {
    if (entry.path().filename() != "Story01.dat.tmp~") {
      EXPECT_NE(entry.path().extension(), ".tmp~") << "left behind: " << entry.path();
    }
  }
}

}  // namespace
