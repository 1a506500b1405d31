// The demo's story road played by the player program, headless, with the player's folders behind a
// symbolic link: one that leads out of the game folder is neither listed nor read nor written through
// (the folder it leads to is watched the whole run), and the game plays on as with an empty folder;
// one that stays inside is read as before. Saves are never written through either, which the run says
// once, with the link.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gamefolder/gamefolder.h"
#include "shell/wndplacement.h"
#include "support/folderwatch.h"
#include "support/process.h"
#include "wholegame_fixture.h"

namespace {

namespace fs = std::filesystem;

// The scenes and states a run went through, each once in a row (--print-frames).
std::vector<std::string> Scenes(const std::string& out) {
  std::vector<std::string> scenes;
  size_t at = 0;
  for (size_t end; (end = out.find('\n', at)) != std::string::npos; at = end + 1) {
    const std::string line = out.substr(at, end - at);
    if (line.rfind("frame ", 0) != 0) continue;
    const std::string scene = line.substr(line.find(" scene "));
    if (scenes.empty() || scenes.back() != scene) scenes.push_back(scene);
  }
  return scenes;
}

class LinkedFoldersTest : public WholeGameTest {
 protected:
  // The demo's story road as the program's key script: new game in the second slot, the first stage
  // cleared (saved there by itself), the map menu's save into the first slot.
  Process StartRoad(const fs::path& game, const std::string& name) {
    HeadlessRun road;
    ScriptStoryClearAndSave(road);
    std::ofstream keys(dir_ + "/road.keys");
    for (const auto& [poll, vks] : road.keysAtPoll) {
      keys << poll;
      for (int vk : vks) keys << " " << vk;
      keys << "\n";
    }
    keys.close();
    return Process({PLAYER_PROGRAM, "--headless", "--frame-clock", "--print-frames",
                    "--frames=" + std::to_string(road.frameLimit), "--keys=" + dir_ + "/road.keys"},
                   game, ChildEnvironment(dir_), dir_ + "/" + name);
  }
  fs::path Demo(const std::string& name) {
    const fs::path game = dir_ + "/" + name;
    fs::copy(dir_ + "/demo", game, fs::copy_options::recursive);
    return game;
  }
  void SetUp() override {
    WholeGameTest::SetUp();
    fs::create_directory(dir_ + "/demo");
    fs::current_path(dir_ + "/demo");
    GameFolder demo = DemoGame();
    ASSERT_TRUE(WriteGameFolder(demo));
    fs::current_path(dir_);
  }
};

TEST_F(LinkedFoldersTest, TheRoadPlaysOnWithThePlayersFoldersBehindALink) {
  // The road in the plain demo: the scenes it goes through, and the saves it leaves, which are planted
  // behind the links.
  const fs::path plain = Demo("plain");
  Process first = StartRoad(plain, "plain");
  ASSERT_EQ(first.Wait(), 0) << first.Err();
  const std::vector<std::string> road = Scenes(first.Out());
  ASSERT_NE(std::find_if(road.begin(), road.end(), [](const std::string& s) { return s.rfind(" scene 4 ", 0) == 0; }),
            road.end())
      << "the stage was not played";
  EXPECT_EQ(first.Err().find("cannot be written"), std::string::npos) << first.Err();
  const fs::path saved = plain / "user_data";
  ASSERT_TRUE(fs::exists(saved / "story" / "Story01.dat"));
  // A run without a window leaves no window place: one is planted as a run in a window leaves it.
  ASSERT_TRUE(cWndPlacement().Save("Window.dat"));

  struct Case {
    const char* name;
    const char* link;     // in the game folder
    const char* target;   // where it leads, from the test's folder
    const char* planted;  // the folder of the planted files, inside the target
    bool outside;
    std::string why;
  };
  const Case cases[] = {
      {"story out", "user_data/story", "away-story", "", true,
       "user_data\\story is a symbolic link that leads out of the game folder"},
      {"user_data out", "user_data", "away-user", "story", true,
       "user_data is a symbolic link that leads out of the game folder"},
      // Inside the game folder a link is read through, never written through.
      {"story in", "user_data/story", "story in/kept", "", false,
       "user_data\\story is a symbolic link, which saves are never written through"},
  };
  std::vector<Process> runs;
  std::vector<std::unique_ptr<FolderWatch>> watches;
  std::vector<std::map<std::string, std::string>> before;
  for (const Case& c : cases) {
    const fs::path game = Demo(c.name), target = dir_ + "/" + c.target, link = game / c.link;
    fs::create_directories(target / c.planted);
    fs::copy_file(saved / "story" / "Story01.dat", target / c.planted / "Story01.dat");
    fs::copy_file(dir_ + "/Window.dat", target / "Window.dat");
    fs::remove_all(link);
    fs::create_directory_symlink(fs::relative(target, link.parent_path()), link);
    before.push_back(FolderContents(target));
    watches.push_back(std::make_unique<FolderWatch>(target));
    ASSERT_TRUE(watches.back()->Watching());
    runs.push_back(StartRoad(game, c.name));
  }
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    Process& run = runs[i];
    EXPECT_EQ(run.Wait(), 0) << run.Err();
    const std::vector<std::string> events = watches[i]->Events();
    EXPECT_EQ(FolderContents(dir_ + "/" + c.target), before[i]);
    if (c.outside) {
      // Nothing behind the link was listed, opened or written: the road went as in an empty folder.
      EXPECT_EQ(events, std::vector<std::string>{});
      EXPECT_EQ(Scenes(run.Out()), road);
    } else {
      // Read (the planted save among the slots), never written.
      EXPECT_NE(std::find(events.begin(), events.end(), "open Story01.dat"), events.end())
          << ::testing::PrintToString(events);
      for (const std::string& e : events)
        EXPECT_TRUE(e.rfind("open ", 0) == 0 || e.rfind("read ", 0) == 0) << e;
    }
    EXPECT_EQ(CountOf(run.Err(), "the game's saves cannot be written"), 1u) << run.Err();
    const std::string said = "player: the game's saves cannot be written (user_data\\story\\Story02.dat: " + c.why +
                             "): what this run saves is lost\n";
    EXPECT_NE(run.Err().find(said), std::string::npos) << run.Err();
  }
}

}  // namespace
