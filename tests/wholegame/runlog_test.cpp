// The run log of the player program when the disk does not take it: the run goes on, and says once on
// standard error that its log is lost. A game folder whose path the system cannot take is told as such.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "gamefolder/gamefolder.h"
#include "support/process.h"
#include "support/tempdir.h"

namespace {

class RunLogTest : public TempDirTest {};

TEST_F(RunLogTest, ARunLogThatCannotBeWrittenIsToldOfOnce) {
  std::filesystem::create_directory("game");
  std::filesystem::current_path(dir_ + "/game");
  GameFolder demo = DemoGame();
  ASSERT_TRUE(WriteGameFolder(demo));
  std::filesystem::current_path(dir_);
  // No file of the player's may grow: the log is made, empty, and takes no entry. Its output goes
  // through a pipe, to a reader without the limit.
  Process run({"/bin/sh", "-c",
               "(" + std::string(kNoFileMayGrow) + "exec \"$0\" --headless --frames=30 --print-frames) 2>&1 | cat",
               PLAYER_PROGRAM},
              dir_ + "/game", ChildEnvironment(dir_), dir_ + "/run");
  run.Wait();  // the pipe's reader's status
  EXPECT_NE(run.Out().find("frame 30 "), std::string::npos) << run.Out();
  EXPECT_EQ(CountOf(run.Out(), "Report_Game.txt cannot be written"), 1u) << run.Out();
  EXPECT_EQ(std::filesystem::file_size(dir_ + "/game/Report_Game.txt"), 0u);
}

TEST_F(RunLogTest, AFolderWhosePathIsTooLongIsToldAsSuch) {
  // 17 folders of 250 bytes: a path of over 4,096 bytes, made and entered one folder at a time.
  const std::string name(250, 'd');
  std::vector<int> folders = {open(dir_.c_str(), O_RDONLY | O_DIRECTORY)};
  for (int i = 0; i < 17; ++i) {
    ASSERT_EQ(mkdirat(folders.back(), name.c_str(), 0700), 0);
    folders.push_back(openat(folders.back(), name.c_str(), O_RDONLY | O_DIRECTORY));
    ASSERT_GE(folders.back(), 0);
  }
  ASSERT_EQ(mkdirat(folders.back(), "data", 0700), 0);  // a game's folder, whose run log is asked for
  Process run({"/bin/sh", "-c", "for i in $(seq 17); do cd -P \"$1\" || exit 9; done; exec \"$0\" --headless --frames=5",
               PLAYER_PROGRAM, name},
              dir_, ChildEnvironment(dir_), dir_ + "/run");
  EXPECT_EQ(run.Wait(), 1) << run.Err();
  EXPECT_NE(run.Err().find("the game folder's path is too long"), std::string::npos) << run.Err();
  EXPECT_EQ(run.Err().find("must be writable"), std::string::npos) << run.Err();
  // The folders go one at a time too: the whole path is too long to remove at once.
  EXPECT_EQ(unlinkat(folders.back(), "data", AT_REMOVEDIR), 0);
  for (size_t i = folders.size() - 1; i > 0; --i) {
    close(folders[i]);
    EXPECT_EQ(unlinkat(folders[i - 1], name.c_str(), AT_REMOVEDIR), 0);
  }
  close(folders[0]);
}

}  // namespace
