// The run log of the player program when the disk does not take it: the run goes on, and says once on
// standard error that its log is lost.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "gamefolder/gamefolder.h"
#include "support/process.h"
#include "support/tempdir.h"

namespace {

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class RunLogTest : public TempDirTest {};

TEST_F(RunLogTest, ARunLogThatCannotBeWrittenIsToldOfOnce) {
  std::filesystem::create_directory("game");
  std::filesystem::current_path(dir_ + "/game");
  GameFolder demo = DemoGame();
  ASSERT_TRUE(WriteGameFolder(demo));
  std::filesystem::current_path(dir_);
  // No file of the player's may grow: the log is made, empty, and takes no entry. Its output goes
  // through a pipe, to a reader without the limit.
  Process run({"/bin/sh", "-c", "(ulimit -f 0 && exec \"$0\" --headless --frames=30 --print-frames) 2>&1 | cat",
               PLAYER_PROGRAM},
              dir_ + "/game", ChildEnvironment(dir_), dir_ + "/run");
  run.Wait();  // the pipe's reader's status
  EXPECT_NE(run.Out().find("frame 30 "), std::string::npos) << run.Out();
  EXPECT_EQ(Count(run.Out(), "Report_Game.txt cannot be written"), 1u) << run.Out();
  EXPECT_EQ(std::filesystem::file_size(dir_ + "/game/Report_Game.txt"), 0u);
}

}  // namespace
