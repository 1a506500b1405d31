// The run log of the player program when the disk does not take it: the run goes on, and says once on
// standard error that its log is lost. A game folder whose path the system cannot take keeps its log.
#include <gtest/gtest.h>

#include <dirent.h>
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

// Removes the entry `name` of an open folder with everything inside it, one folder at a time: a path
// too long for the system cannot be removed by its name.
void RemoveTreeAt(int folder, const std::string& name) {
  const int fd = openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    EXPECT_EQ(unlinkat(folder, name.c_str(), 0), 0) << name;
    return;
  }
  DIR* d = fdopendir(fd);
  ASSERT_NE(d, nullptr);
  std::vector<std::string> names;
  while (dirent* e = readdir(d))
    if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
  for (const std::string& n : names) RemoveTreeAt(dirfd(d), n);
  closedir(d);
  EXPECT_EQ(unlinkat(folder, name.c_str(), AT_REMOVEDIR), 0) << name;
}

// The run log is opened beneath the game folder, by its own name: a game folder whose path is longer
// than the system takes (over 4,096 bytes) plays, and its run log takes its entries.
TEST_F(RunLogTest, AGameInAFolderWhosePathIsTooLongPlaysAndKeepsItsLog) {
  // 17 folders of 250 bytes, made and entered one folder at a time, the demo game in the last.
  const std::string name(250, 'd');
  std::vector<int> folders = {open(dir_.c_str(), O_RDONLY | O_DIRECTORY)};
  for (int i = 0; i < 17; ++i) {
    ASSERT_EQ(mkdirat(folders.back(), name.c_str(), 0700), 0);
    folders.push_back(openat(folders.back(), name.c_str(), O_RDONLY | O_DIRECTORY));
    ASSERT_GE(folders.back(), 0);
  }
  ASSERT_EQ(fchdir(folders.back()), 0);
  GameFolder demo = DemoGame();
  ASSERT_TRUE(WriteGameFolder(demo));
  ASSERT_EQ(fchdir(folders.front()), 0);
  Process run({"/bin/sh", "-c",
               "for i in $(seq 17); do cd -P \"$1\" || exit 9; done; exec \"$0\" --headless --frames=30 --print-frames",
               PLAYER_PROGRAM, name},
              dir_, ChildEnvironment(dir_), dir_ + "/run");
  EXPECT_EQ(run.Wait(), 0) << run.Err();
  EXPECT_NE(run.Out().find("frame 30 "), std::string::npos) << run.Out();
  const int log = openat(folders.back(), "Report_Game.txt", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(log, 0);
  char head[16] = {};
  EXPECT_EQ(read(log, head, 15), 15);
  close(log);
  EXPECT_EQ(std::string(head), "App : ver 914\r\n");
  for (size_t i = folders.size() - 1; i > 0; --i) close(folders[i]);
  RemoveTreeAt(folders[0], name);
  close(folders[0]);
}

}  // namespace
