// The file chooser of the title's free stage in the player's window on a virtual display, worked by
// keys as a keyboard sends them and read back from the screen: each folder shows with its first entry
// highlighted, Return takes what shows highlighted, and the game folder lists its folders, which
// lead back in. The replay's save chooser refuses a typed path outside the game folder, and a name
// that the game could not list again, and stays open; a name without its extension is saved with it,
// and the title's replay chooser lists it.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "gamefolder/gamefolder.h"
#include "scenes/menuscene.h"
#include "scenes/scenetitle.h"
#include "support/process.h"
#include "support/tempdir.h"
#include "support/window_run.h"
#include "support/xdisplay.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kHighlight = 0xC4DEFD;  // a selected entry's band
constexpr uint32_t kWhite = 0xFFFFFF;

// What the chooser's list shows: its lines of text, and which of them lies in the highlighted band.
struct ListShown {
  int lines = 0;
  int highlighted = -1;
};

// The list is the widest white box of the picture (the name field is narrower), down to where its
// edges end; its lines are the runs of rows with dark pixels inside it.
ListShown ReadList(const std::vector<uint32_t>& px, int width, int height) {
  const auto inBox = [&](int x, int y) { return px[y * width + x] == kWhite || px[y * width + x] == kHighlight; };
  const auto boxRow = [&](int y) {
    int n = 0;
    for (int x = 0; x < width; ++x) n += inBox(x, y);
    return n >= 340;
  };
  ListShown shown;
  int top = 0;
  while (top < height && !boxRow(top)) ++top;
  if (top == height) return shown;
  int left = 0, right = width;
  while (!inBox(left, top)) ++left;
  while (!inBox(right - 1, top)) --right;
  bool inLine = false;
  for (int y = top; y < height && inBox(left, y) && inBox(right - 1, y); ++y) {
    int dark = 0, band = 0;
    for (int x = left; x < right; ++x) {
      const uint32_t p = px[y * width + x];
      dark += (p >> 16) < 0x70 && ((p >> 8) & 0xFF) < 0x70 && (p & 0xFF) < 0x70;
      band += p == kHighlight;
    }
    if (dark > 0 && !inLine) ++shown.lines;
    inLine = dark > 0;
    if (inLine && band > (right - left) / 2) shown.highlighted = shown.lines - 1;
  }
  return shown;
}

// Waits until `done` holds, looking again after a pause; false after a minute or once `run` ended.
template <class Done>
bool WaitWhileRunning(Process& run, Done done) {
  for (const double end = NowSeconds() + 60; NowSeconds() < end && run.Running(); usleep(20 * 1000))
    if (done()) return true;
  return done();
}

// The key script that chooses the entry of `kind` on the demo's title once it shows: Down to it, Z.
std::string TitleEntryKeys(int kind) {
  const std::vector<int> entries = EnabledKinds(DemoGame().system.m_vTitleCmd);
  const int row = static_cast<int>(std::find(entries.begin(), entries.end(), kind) - entries.begin());
  EXPECT_LT(row, static_cast<int>(entries.size()));
  std::string keys = "@0 1\n";
  for (int i = 1; i <= row; ++i) keys += std::to_string(5 * i) + " 40\n";
  return keys + std::to_string(5 * row + 5) + " 90\n";
}

class ChooserWindowTest : public TempDirTest {
 protected:
  // The sub-folders of a host folder, in the chooser's order.
  static std::vector<std::string> FoldersOf(const fs::path& folder) {
    std::vector<std::string> folders;
    for (const fs::directory_entry& e : fs::directory_iterator(folder))
      if (e.is_directory()) folders.push_back(e.path().filename());
    std::sort(folders.begin(), folders.end());
    return folders;
  }
  // How many entries the chooser shows for a host folder: "..", below the game folder, its folders
  // and its stage files.
  static int EntriesOf(const fs::path& folder, bool up) {
    int n = static_cast<int>(FoldersOf(folder).size()) + (up ? 1 : 0);
    for (const fs::directory_entry& e : fs::directory_iterator(folder))
      n += e.is_regular_file() && e.path().filename().string().find(".stg4_") != std::string::npos;
    return n;
  }
  // Where a sub-folder stands in the list: after "..", among the folders in order.
  static int RowOf(const fs::path& folder, const std::string& name, bool up) {
    const std::vector<std::string> folders = FoldersOf(folder);
    return static_cast<int>(std::find(folders.begin(), folders.end(), name) - folders.begin()) + (up ? 1 : 0);
  }

  // Waits until the list in the window shows `lines` lines with line `highlighted` in the band.
  bool WaitForList(int lines, int highlighted, ListShown* last) {
    return WaitWhileRunning(*run_, [&] {
      std::vector<uint32_t> px;
      if (!display_.Pixels(x_, y_, 640, 480, &px)) return false;
      *last = ReadList(px, 640, 480);
      return last->lines == lines && last->highlighted == highlighted;
    });
  }

  // The demo game in dir_/game, its free stage played at once when `freeStage` (F1 half a second into
  // its play opens the replay's save chooser), and the player started on it in the window with the
  // key script `keys`.
  void StartOnDemo(bool freeStage, const std::string& keys) {
    const fs::path game = dir_ + "/game";
    fs::create_directories(game);
    fs::current_path(game);
    GameFolder demo = DemoGame();
    if (freeStage) demo.systemIni += std::string("FreeStage=") + kDemoStagePaths[1] + "\r\n";
    ASSERT_TRUE(WriteGameFolder(demo));
    fs::current_path(dir_);
    std::ofstream(dir_ + "/run.keys") << keys;
    const std::string runtime = dir_ + "/run";
    fs::create_directories(runtime);
    std::vector<std::string> env = ChildEnvironment(dir_, runtime);
    env.insert(env.end(), {"DISPLAY=" + display_.Name(), "SDL_AUDIODRIVER=dummy"});
    run_ = std::make_unique<Process>(
        std::vector<std::string>{PLAYER_PROGRAM, "--print-frames", "--keys=" + dir_ + "/run.keys"}, game.string(), env,
        dir_ + "/player" + std::to_string(++starts_));
    const unsigned long window = display_.WaitForWindow(run_->Pid(), 120);
    ASSERT_NE(window, 0u) << run_->Err();
    display_.Run({"xdotool", "windowfocus", "--sync", std::to_string(window)});
  }

  void TearDown() override {
    run_.reset();  // a run still going is ended
    display_.Stop();
    TempDirTest::TearDown();
  }

  VirtualDisplay display_;
  std::unique_ptr<Process> run_;
  int x_ = 0, y_ = 0;
  int starts_ = 0;
};

TEST_F(ChooserWindowTest, EachFolderShowsOnItsFirstEntryAndTheGameFolderLeadsBackIn) {
  if (!VirtualDisplay::Available() || !VirtualDisplay::CanReadPixels())
    GTEST_SKIP() << "no Xvfb, xdotool or ImageMagick";
  ASSERT_TRUE(display_.Start(dir_));
  const fs::path game = dir_ + "/game", data = game / "data", stages = data / "stg4";
  fs::create_directory(game);
  fs::current_path(game);
  GameFolder demo = DemoGame();
  ASSERT_TRUE(WriteGameFolder(demo));
  fs::current_path(dir_);
  // The title's free stage, chosen by the key script: its chooser opens on data\stg4.
  std::ofstream(dir_ + "/free.keys") << TitleEntryKeys(TITLE_FREE);
  run_ = std::make_unique<Process>(StartPlayerOn(display_, game, dir_, dir_ + "/run", dir_ + "/player",
                                                 {"SDL_AUDIODRIVER=dummy"}, {"--keys=" + dir_ + "/free.keys"}));
  const unsigned long window = display_.WaitForWindow(run_->Pid(), 120);
  ASSERT_NE(window, 0u) << run_->Err();
  int width = 0, height = 0;
  ASSERT_TRUE(display_.Geometry(window, &x_, &y_, &width, &height));
  ASSERT_EQ(width, 640);
  ASSERT_NE(WaitForModal(*run_, "open", "dialog", 0), std::string::npos) << run_->Err();

  ListShown shown;
  // Opened: "..", highlighted.
  ASSERT_TRUE(WaitForList(EntriesOf(stages, true), 0, &shown)) << shown.lines << " lines, " << shown.highlighted;
  // Return on it, twice: the game folder, its folders listed and the first highlighted.
  ASSERT_TRUE(display_.HoldKeys({"Return", "Return"}));
  ASSERT_TRUE(WaitForList(EntriesOf(game, false), 0, &shown)) << shown.lines << " lines, " << shown.highlighted;
  // Down to data, in, down to stg4, in: back where it opened.
  std::vector<std::string> walk(RowOf(game, "data", false), "Down");
  walk.push_back("Return");
  walk.insert(walk.end(), RowOf(data, "stg4", true), "Down");
  walk.push_back("Return");
  ASSERT_TRUE(display_.HoldKeys(walk));
  ASSERT_TRUE(WaitForList(EntriesOf(stages, true), 0, &shown)) << shown.lines << " lines, " << shown.highlighted;
  // Down past the folders to the first stage, highlighted; Return plays it.
  const int firstStage = static_cast<int>(FoldersOf(stages).size()) + 1;
  ASSERT_TRUE(display_.HoldKeys(std::vector<std::string>(firstStage, "Down")));
  ASSERT_TRUE(WaitForList(EntriesOf(stages, true), firstStage, &shown)) << shown.lines << " lines, " << shown.highlighted;
  const size_t mark = run_->Out().size();
  ASSERT_TRUE(display_.HoldKey("Return"));
  EXPECT_NE(WaitForModal(*run_, "end", "dialog", mark), std::string::npos) << run_->Err();
  EXPECT_TRUE(run_->WaitForOutput("scene 4", 60)) << "the stage did not start\n" << run_->Err();
}

// F1 in a stage opens the replay's save chooser; an absolute path typed there that lies outside the
// game folder is refused with a box, after which the chooser is still open on the replay folder: the
// name typed next saves the replay there, and nothing is written outside.
TEST_F(ChooserWindowTest, TheReplaySaveChooserRefusesATypedPathOutsideTheGameFolder) {
  if (!VirtualDisplay::Available()) GTEST_SKIP() << "no Xvfb or xdotool";
  ASSERT_TRUE(display_.Start(dir_));
  const fs::path game = dir_ + "/game", outside = dir_ + "/outside";
  fs::create_directory(outside);
  // The stage plays at once; F1 half a second into its play.
  ASSERT_NO_FATAL_FAILURE(StartOnDemo(true, "@4 2\n30 112\n"));
  const size_t chooser = run_->WaitForOutputFrom("modal open dialog 30001\n", 0, 120);
  ASSERT_NE(chooser, std::string::npos) << "the save chooser did not open\n" << run_->Err();

  ASSERT_EQ(display_.Run({"xdotool", "type", "--delay", "40", outside.string() + "/"}), 0);
  ASSERT_TRUE(display_.HoldKey("Return"));
  const size_t refused = WaitForModal(*run_, "open", "box", chooser);
  ASSERT_NE(refused, std::string::npos) << "no box for the path outside\n" << run_->Err();
  ASSERT_TRUE(display_.HoldKey("Return"));
  const size_t answered = WaitForModal(*run_, "end", "box", refused);
  ASSERT_NE(answered, std::string::npos) << run_->Err();
  // The typed path shows selected: the name typed now replaces it.
  ASSERT_EQ(display_.Run({"xdotool", "type", "--delay", "40", "mine"}), 0);
  ASSERT_TRUE(display_.HoldKey("Return"));
  const size_t saved = WaitForModal(*run_, "end", "dialog", answered);
  ASSERT_NE(saved, std::string::npos) << run_->Err();
  // The chooser's one end is the one after the name: it stayed open through the refusal.
  EXPECT_EQ(WaitForModal(*run_, "end", "dialog", chooser), saved) << run_->Out().substr(chooser);
  // The save follows the chooser's end (it is written under another name and then renamed).
  const fs::path replay = game / "user_data" / "rpl4" / "mine.rpl4_914";
  EXPECT_TRUE(WaitWhileRunning(*run_, [&] { return fs::is_regular_file(replay); })) << run_->Err();
  EXPECT_TRUE(fs::is_empty(outside));
}

// F1 in a stage opens the replay's save chooser. A name too long for the path the game keeps, and one
// with characters that Windows refuses in a file's name, are each refused with a box, after which the
// chooser is still open with the name selected; Ctrl+A selects it again after the caret moved, and
// "mine." is saved as "mine.rpl4_914", the only file written. The title's replay chooser then lists
// it: Down from "..", and Return plays it.
TEST_F(ChooserWindowTest, TheReplaySaveChooserRefusesANameTheGameCannotListAndMakesOneWhole) {
  if (!VirtualDisplay::Available()) GTEST_SKIP() << "no Xvfb or xdotool";
  ASSERT_TRUE(display_.Start(dir_));
  ASSERT_NO_FATAL_FAILURE(StartOnDemo(true, "@4 2\n30 112\n"));  // F1 in the stage
  const size_t chooser = run_->WaitForOutputFrom("modal open dialog 30001\n", 0, 120);
  ASSERT_NE(chooser, std::string::npos) << "the save chooser did not open\n" << run_->Err();

  size_t at = chooser;
  for (const std::string& name : {std::string(300, 'a'), std::string("a?*:|\"<>")}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(display_.Run({"xdotool", "type", "--delay", "5", name}), 0);
    ASSERT_TRUE(display_.HoldKey("Return"));
    const size_t refused = WaitForModal(*run_, "open", "box", at);
    ASSERT_NE(refused, std::string::npos) << "no box for the name\n" << run_->Out().substr(at) << run_->Err();
    ASSERT_TRUE(display_.HoldKey("Return"));
    at = WaitForModal(*run_, "end", "box", refused);
    ASSERT_NE(at, std::string::npos) << run_->Err();
    // The chooser stayed open through the refusal.
    EXPECT_EQ(run_->Out().find("modal end dialog", chooser), std::string::npos) << run_->Out().substr(chooser);
  }
  // The name shows selected; the caret moved to its end leaves it so, and Ctrl+A selects it again:
  // the name typed now replaces it.
  ASSERT_TRUE(display_.HoldKeys({"End", "ctrl+a"}));
  ASSERT_EQ(display_.Run({"xdotool", "type", "--delay", "40", "mine."}), 0);
  ASSERT_TRUE(display_.HoldKey("Return"));
  const size_t saved = WaitForModal(*run_, "end", "dialog", at);
  ASSERT_NE(saved, std::string::npos) << run_->Out().substr(at) << run_->Err();
  EXPECT_EQ(run_->Out().find("modal open box", at), std::string::npos) << run_->Out().substr(at);
  const fs::path replays = fs::path(dir_) / "game" / "user_data" / "rpl4";
  EXPECT_TRUE(WaitWhileRunning(*run_, [&] { return fs::is_regular_file(replays / "mine.rpl4_914"); }))
      << run_->Err();
  const auto files = [&] {
    std::vector<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(replays)) names.push_back(e.path().filename());
    return names;
  };
  EXPECT_EQ(files(), std::vector<std::string>{"mine.rpl4_914"});

  // The title's replay chooser, in a run of its own once this one has ended.
  kill(run_->Pid(), SIGTERM);
  ASSERT_EQ(run_->Wait(), 0) << run_->Err();
  ASSERT_NO_FATAL_FAILURE(StartOnDemo(false, TitleEntryKeys(TITLE_REPLAY)));
  const size_t opened = WaitForModal(*run_, "open", "dialog", 0, 120);
  ASSERT_NE(opened, std::string::npos) << "the replay chooser did not open\n" << run_->Err();
  ASSERT_TRUE(display_.HoldKeys({"Down", "Return"}));
  EXPECT_NE(WaitForModal(*run_, "end", "dialog", opened), std::string::npos) << run_->Err();
  EXPECT_TRUE(run_->WaitForOutput("scene 4", 60)) << "the replay did not play\n" << run_->Out().substr(opened)
                                                   << run_->Err();
}

}  // namespace
