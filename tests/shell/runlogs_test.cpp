#include "shell/runlogs.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "core/log.h"
#include "platform/fs/path.h"
#include "support/bytes.h"
#include "support/tempdir.h"

namespace {
std::string LogText(const std::string& path) {
  const std::vector<uint8_t> bytes = ReadFileBytes(path);
  return std::string(bytes.begin(), bytes.end());
}
}  // namespace

class RunLogsTest : public TempDirTest {
 protected:
  void TearDown() override {
    ResetLogsForTest();
    TempDirTest::TearDown();
  }
};

TEST_F(RunLogsTest, StartsTheReportLogInTheGameFolderWhereverItIsMoved) {
  std::filesystem::create_directories("game");
  ASSERT_EQ(::chdir("game"), 0);
  ASSERT_TRUE(WriteFileBytes("Report_Game.txt", {'o', 'l', 'd', '\n'}));
  EXPECT_EQ(StartRunLogs(), 1);
  EXPECT_FALSE(DebugLogIsOn());
  EXPECT_EQ(LogText("Report_Game.txt"), "App : ver 914\r\n");

  // The game folder renamed while it plays, and a link to another folder with a log of its own put at
  // its name: the entries go on in the game's own log.
  std::filesystem::create_directories(dir_ + "/other");
  ASSERT_TRUE(WriteFileBytes(dir_ + "/other/Report_Game.txt", {'k', 'e', 'e', 'p'}));
  ASSERT_EQ(::rename((dir_ + "/game").c_str(), (dir_ + "/moved").c_str()), 0);
  ASSERT_EQ(::symlink("other", (dir_ + "/game").c_str()), 0);
  EXPECT_EQ(ReportLog("later"), 1);
  EXPECT_EQ(LogText(dir_ + "/moved/Report_Game.txt"), "App : ver 914\r\nlater\r\n");
  EXPECT_EQ(LogText(dir_ + "/other/Report_Game.txt"), "keep");
}

TEST_F(RunLogsTest, FailsWhenTheReportLogCannotBeMade) {
  std::filesystem::create_directory("Report_Game.txt");
  EXPECT_EQ(StartRunLogs(), 0);
  EXPECT_EQ(ReportLog("nothing"), 0);
}

// A game folder may come with a link under the log's name: the file it leads to is never emptied.
TEST_F(RunLogsTest, ALinkUnderTheLogsNameIsNotFollowed) {
  std::filesystem::create_directory("elsewhere");
  ASSERT_TRUE(WriteFileBytes("elsewhere/notes.txt", {'k', 'e', 'e', 'p'}));
  std::filesystem::create_symlink("elsewhere/notes.txt", "Report_Game.txt");
  std::string failure;
  EXPECT_EQ(StartRunLogs(&failure), 0);
  EXPECT_NE(failure.find("Report_Game.txt"), std::string::npos) << failure;
  const std::vector<uint8_t> bytes = ReadFileBytes("elsewhere/notes.txt");
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "keep");
}
