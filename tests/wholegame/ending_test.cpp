// How the player program ends, run as a user runs it: starts that fail say why on standard error and
// end with a failure code; every box takes Return, Space and Esc; SIGTERM, SIGINT and SIGHUP end it
// as a close that asks nothing; the title's quit entry ends it well; and a display that goes away, or
// a window that another program destroys, ends it with one plain line, never by an abort; all of
// these end it as well while a dialog, box or menu is open. However it ends, the game folder is let
// go of and the record of its holder is gone. Each run has its own game folder, runtime folder and
// (for a window) virtual display.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "authoring/stageauthor.h"
#include "core/exitstatus.h"
#include "gamefolder/gamefolder.h"
#include "platform/text/cp932.h"
#include "platform/win/keys.h"
#include "support/process.h"
#include "support/tempdir.h"
#include "support/window_run.h"
#include "support/xdisplay.h"
#include "wholegame/title_keys.h"

namespace {

namespace fs = std::filesystem;

// The key script that leads from the title into the first stage: a new game in the second slot,
// three steps right on the world map onto the first entrance, and yes.
constexpr const char* kIntoPlay = "50 90\n80 40\n100 90\n150 39\n153 39\n156 39\n170 38\n175 90\n";

// Into the first stage, then in play (scene 4, state 2) walking right and shooting every eighth poll,
// which clears it; on the result (state 4), F3: the ranking's name box opens.
std::string IntoTheResultsNameBox() {
  std::string keys = std::string(kIntoPlay) + "@4 2\n0- 39\n";
  for (int poll = 8; poll <= 4000; poll += 8) keys += std::to_string(poll) + " 88\n";
  return keys + "@4 4\n30 114\n";
}

// The record of the copy that holds a game folder, which goes when that copy ends.
std::string LockRecord(const std::string& folder) { return folder + "/.player-lock-holder"; }

class EndingTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    runtime_ = dir_ + "/run";
    ASSERT_EQ(mkdir(runtime_.c_str(), 0700), 0);
  }
  void TearDown() override {
    fs::current_path(dir_);
    TempDirTest::TearDown();
  }

  // A game folder of the test's own: the demo with `edit` applied, or an empty folder.
  std::string Folder(const std::string& name, bool demo = true, const char* systemIni = nullptr,
                     const std::function<void(const std::string&)>& edit = nullptr) {
    const std::string folder = dir_ + "/" + name;
    fs::create_directory(folder);
    if (demo) {
      fs::current_path(folder);
      GameFolder game = DemoGame();
      if (systemIni) game.systemIni = systemIni;
      EXPECT_TRUE(WriteGameFolder(game));
      fs::current_path(dir_);
    }
    if (edit) edit(folder);
    std::ofstream(dir_ + "/keys.txt") << kIntoPlay;
    return folder;
  }

  // The player in `folder`: on the display when one is given, else headless with its frames as fast
  // as they are drawn; frames printed; a key script of its own when given; a test play of the demo's
  // first stage (in play from the start, with no menus on the way) when asked.
  Process Start(const std::string& folder, const VirtualDisplay* display, const std::string& outBase,
                bool intoPlay = false, const char* keys = nullptr, bool testPlay = false,
                const std::vector<std::string>& moreEnv = {}) {
    std::vector<std::string> env{"SDL_AUDIODRIVER=dummy"};
    env.insert(env.end(), moreEnv.begin(), moreEnv.end());
    std::vector<std::string> args;
    if (!display) args.insert(args.end(), {"--headless", "--frame-clock"});
    if (intoPlay) args.push_back("--keys=" + dir_ + "/keys.txt");
    if (keys) {
      const std::string path = dir_ + "/" + outBase + ".keys";
      std::ofstream(path) << keys;
      args.push_back("--keys=" + path);
    }
    if (testPlay) args.insert(args.end(), {"--test-play", kDemoStagePaths[0]});
    if (display) return StartPlayerOn(*display, folder, dir_, runtime_, dir_ + "/" + outBase, env, args);
    args.insert(args.begin(), {PLAYER_PROGRAM, "--print-frames"});
    std::vector<std::string> all = ChildEnvironment(dir_, runtime_);
    all.insert(all.end(), env.begin(), env.end());
    return Process(args, folder, all, dir_ + "/" + outBase);
  }

  // The player in play on the display, in a folder of its own. The window has shown frames of play
  // before the first key, so that it has taken the events of its mapping and a key is not sent into
  // a window still being set up (under load that can take seconds).
  Process StartInPlay(const VirtualDisplay& display, const std::string& name) {
    Process run = Start(Folder(name), &display, name, true);
    EXPECT_TRUE(run.WaitForOutput("scene 4", 120)) << run.Err();
    EXPECT_NE(display.WaitForWindow(run.Pid(), 30), 0u);
    EXPECT_TRUE(WaitForFramesPast(run, LastFrame(run) + 30, 60)) << "the play did not go on\n" << run.Err();
    return run;
  }

  static bool WaitForError(Process& p, const std::string& text, int seconds) { return p.WaitForError(text, seconds); }

  // A run that has ended left no record of itself as the folder's holder.
  static void ExpectNoLockRecord(const std::string& folder) {
    EXPECT_FALSE(fs::exists(fs::symlink_status(LockRecord(folder)))) << "the lock's record was left in " << folder;
  }

  // What a run must never leave on standard error.
  static void ExpectNoCrashReport(const std::string& err) {
    for (const char* bad : {"Sanitizer", "runtime error", "terminate called", "X connection to", "X Error"})
      EXPECT_EQ(err.find(bad), std::string::npos) << bad << "\n" << err;
  }

  // The modal loops a player can have open, and what ends them.
  enum class Loop {
    QuitQuestion,
    WindowMenu,
    FileChooser,
    StartupDialog,
    SecondStart,
    SystemBox,
    StageChooser,
    NameBox,
    ResultNameBox,  // the ranking's name box, opened by F3 on a story stage's result
    ReplaySaver,    // the chooser that saves the replay, opened by F1 in play
  };
  enum class Ending { Destroyed, Signal, DisplayLost };
  struct LoopCase {
    const char* name;
    Loop loop;
    Ending ending;
    int signal;                      // for Ending::Signal
    int status;                      // the run's exit status
    std::vector<std::string> lines;  // all it says on standard error: the start of each line
    bool placeSaved;                 // the window's place was saved as a close saves it
  };

  // Each case on a display of its own, side by side: all runs are started, each loop is opened as
  // a user opens it, each is ended, and then each run is looked at. A run must end with its loop,
  // as it ends without one: its status, its one plain line, its saves, the game folder let go.
  void EndEachLoop(const std::vector<LoopCase>& cases) {
    if (!VirtualDisplay::Available()) GTEST_SKIP() << "no virtual display (Xvfb, xdotool)";
    std::vector<OpenLoop> open(cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
      SCOPED_TRACE(cases[i].name);
      StartLoop(cases[i], open[i]);
      if (HasFatalFailure()) return;
    }
    for (size_t i = 0; i < cases.size(); ++i) {
      SCOPED_TRACE(cases[i].name);
      OpenTheLoop(cases[i], open[i]);
      if (HasFatalFailure()) return;
    }
    for (size_t i = 0; i < cases.size(); ++i) {
      SCOPED_TRACE(cases[i].name);
      OpenLoop& o = open[i];
      o.endedAt = NowSeconds();
      switch (cases[i].ending) {
        case Ending::Destroyed:
          ASSERT_EQ(o.display->Run({"xdotool", "windowclose", std::to_string(o.window)}), 0);
          break;
        case Ending::Signal:
          ASSERT_EQ(kill(o.run->Pid(), cases[i].signal), 0);
          break;
        case Ending::DisplayLost:
          o.display->Stop();
          break;
      }
    }
    WatchTheEnds(open);
    for (size_t i = 0; i < cases.size(); ++i) {
      const LoopCase& c = cases[i];
      SCOPED_TRACE(c.name);
      OpenLoop& o = open[i];
      Process& run = *o.run;
      ASSERT_TRUE(run.WaitFor(60)) << "still running with its loop ended\n" << run.Err();
      const double took = o.endedAfter;
      EXPECT_EQ(run.Wait(), c.status) << "signal " << run.Signal() << ", after " << took << " s\n" << run.Err();
      // It ends with its loop: no thread is left waiting for the loop it asked the window thread for,
      // which shut-down would wait for in vain and leave running.
      EXPECT_EQ(ReadWholeFile(o.folder + "/Report_Game.txt").find("did not end when asked"), std::string::npos)
          << "after " << took << " s\n" << run.Err();
      const std::vector<std::string> said = SaidLines(run.Err());
      // The reason of a failure may take more than its first line.
      const bool more = c.loop == Loop::SystemBox;
      EXPECT_TRUE(more ? said.size() >= c.lines.size() : said.size() == c.lines.size()) << run.Err();
      for (size_t k = 0; k < c.lines.size() && k < said.size(); ++k)
        EXPECT_EQ(said[k].rfind(c.lines[k], 0), 0u) << c.lines[k] << "\n" << run.Err();
      // Neither the box's own text again nor the end of a close that did not come.
      for (const char* bad : {"エラー:", "did not end the program in time", "ended by the session"})
        EXPECT_EQ(run.Err().find(bad), std::string::npos) << bad << "\n" << run.Err();
      ExpectNoCrashReport(run.Err());
      EXPECT_EQ(fs::exists(o.folder + "/user_data/Window.dat"), c.placeSaved);
      if (o.first) {
        // The copy that plays plays on, unless its display went too; it closes as asked.
        if (c.ending != Ending::DisplayLost) {
          EXPECT_TRUE(o.first->Running()) << o.first->Err();
          kill(o.first->Pid(), SIGTERM);
        }
        ASSERT_TRUE(o.first->WaitFor(60)) << o.first->Err();
      }
      // Nothing holds the game folder any more: no process of the run (a box's own) is left, and the
      // record of its holder is gone with it.
      EXPECT_TRUE(WaitForFolderFree(o.folder, 10)) << "the game folder is still locked";
      ExpectNoLockRecord(o.folder);
    }
  }

  std::string runtime_;

  struct OpenLoop {
    std::unique_ptr<VirtualDisplay> display;
    std::string folder;
    std::unique_ptr<Process> first;  // for a second start: the copy that plays
    std::unique_ptr<Process> run;
    unsigned long window = 0;        // the window the loop shows in
    double endedAt = 0;
    double endedAfter = -1;          // seconds from the loop's end to the run's, once it has ended
  };

  // Watches every run, for a minute at most, until each has ended: its time from its loop's end.
  static void WatchTheEnds(std::vector<OpenLoop>& open) {
    const double until = NowSeconds() + 60;
    for (bool running = true; running && NowSeconds() < until; usleep(20 * 1000)) {
      running = false;
      for (OpenLoop& o : open) {
        if (o.endedAfter >= 0) continue;
        if (o.run->Running()) running = true;
        else o.endedAfter = NowSeconds() - o.endedAt;
      }
    }
  }

  // The text a start says when its window cannot be made, before its box.
  static std::string NoWindowLine() { return "player: " + Cp932ToUtf8("ウインドウが生成出来ません！"); }
  // What a second start says when the running copy is left to play.
  static std::string LeftToItLine() {
    return "player: this game folder is being played and was left to it; not started";
  }

  void StartLoop(const LoopCase& c, OpenLoop& o) {
    o.display = std::make_unique<VirtualDisplay>();
    ASSERT_TRUE(o.display->Start(dir_));
    o.folder = Folder(c.name, true, c.loop == Loop::StartupDialog ? "WindowMode=1\r\nDirect3D=2\r\nShowFps=0\r\n" : nullptr);
    const VirtualDisplay* d = o.display.get();
    switch (c.loop) {
      case Loop::QuitQuestion:
        o.run = std::make_unique<Process>(Start(o.folder, d, c.name, true));
        break;
      case Loop::FileChooser:
        // On the title: down to its replay entry, and Z: the chooser of replay files opens.
        o.run = std::make_unique<Process>(Start(o.folder, d, c.name, false, "@0 1\n5 40\n10 40\n15 40\n20 40\n25 90\n"));
        break;
      case Loop::StageChooser:
        // On the title: down to the free play, and Z: the chooser of stage files opens.
        o.run = std::make_unique<Process>(Start(o.folder, d, c.name, false, "@0 1\n5 40\n10 40\n15 40\n20 90\n"));
        break;
      case Loop::NameBox:
        // On the title: down to the options, and Z; there down to the ranking's name, and Z: the box
        // that takes the name opens.
        o.run = std::make_unique<Process>(Start(o.folder, d, c.name, false,
                                                "@0 1\n5 40\n10 40\n15 40\n20 40\n25 40\n30 90\n"
                                                "@5 1\n5 40\n10 40\n15 40\n20 90\n"));
        break;
      case Loop::ResultNameBox:
        o.run = std::make_unique<Process>(Start(o.folder, d, c.name, false, IntoTheResultsNameBox().c_str()));
        break;
      case Loop::ReplaySaver:
        o.run = std::make_unique<Process>(Start(o.folder, d, c.name, false, (std::string(kIntoPlay) + "@4 2\n60 112\n").c_str()));
        break;
      case Loop::SecondStart:
        o.first = std::make_unique<Process>(Start(o.folder, d, std::string(c.name) + " first"));
        break;
      case Loop::SystemBox:
        // A window that cannot be made (SDL is asked for a visual the display has not): the start
        // says so in a box of the system's, shown by a process of its own.
        o.run = std::make_unique<Process>(
            Start(o.folder, d, c.name, false, nullptr, false, {"SDL_VIDEO_X11_WINDOW_VISUALID=0x7777"}));
        break;
      default:
        o.run = std::make_unique<Process>(Start(o.folder, d, c.name));
        break;
    }
  }

  void OpenTheLoop(const LoopCase& c, OpenLoop& o) {
    const VirtualDisplay& d = *o.display;
    switch (c.loop) {
      case Loop::QuitQuestion:
      case Loop::WindowMenu:
      case Loop::FileChooser: {
        Process& run = *o.run;
        ASSERT_TRUE(run.WaitForOutput(c.loop == Loop::QuitQuestion ? "scene 4" : "scene 0", 120)) << run.Err();
        o.window = d.WaitForWindow(run.Pid(), 30);
        ASSERT_NE(o.window, 0u);
        // The key script opens the file chooser, maybe already: its loop is the run's first.
        const size_t from = c.loop == Loop::FileChooser ? 0 : run.Out().size();
        if (c.loop != Loop::FileChooser) {
          ASSERT_TRUE(WaitForFramesPast(run, LastFrame(run) + 30, 60)) << run.Err();
          if (c.loop == Loop::QuitQuestion) {
            ASSERT_TRUE(d.Keys({"Escape"}));
          } else {
            ASSERT_EQ(d.Run({"xdotool", "mousemove", "--window", std::to_string(o.window), "100", "100", "click", "3"}), 0);
          }
        }
        const char* kind = c.loop == Loop::QuitQuestion ? "box" : c.loop == Loop::WindowMenu ? "menu" : "dialog";
        ASSERT_NE(WaitForModal(run, "open", kind, from), std::string::npos) << "the loop did not open\n" << run.Err();
        break;
      }
      case Loop::StageChooser:
      case Loop::NameBox:
      case Loop::ResultNameBox:
      case Loop::ReplaySaver: {
        // Opened by the run's key script: the run tells when the dialog shows and takes keys (the
        // result's comes after a stage played to its clear).
        const int seconds = c.loop == Loop::ResultNameBox ? 300 : 120;
        ASSERT_NE(WaitForModal(*o.run, "open", "dialog", 0, seconds), std::string::npos) << o.run->Err();
        const bool nameBox = c.loop == Loop::NameBox || c.loop == Loop::ResultNameBox;
        ASSERT_NE(o.run->Out().find(nameBox ? "modal open dialog 102\n" : "modal open dialog 30001\n"), std::string::npos)
            << o.run->Out();
        o.window = d.WaitForWindow(o.run->Pid(), 30);
        ASSERT_NE(o.window, 0u);
        break;
      }
      case Loop::StartupDialog:
        o.window = d.WaitForWindow(o.run->Pid(), 120);
        ASSERT_NE(o.window, 0u) << o.run->Err();
        ASSERT_NE(WaitForModal(*o.run, "open", "dialog", 0, 120), std::string::npos) << o.run->Err();
        break;
      case Loop::SecondStart:
        ASSERT_TRUE(o.first->WaitForOutput("scene 0", 120)) << o.first->Err();
        o.run = std::make_unique<Process>(Start(o.folder, &d, c.name));
        o.window = d.WaitForWindow(o.run->Pid(), 120);
        ASSERT_NE(o.window, 0u) << o.run->Err();
        ASSERT_NE(WaitForModal(*o.run, "open", "box", 0, 120), std::string::npos) << o.run->Err();
        break;
      case Loop::SystemBox:
        // The box shows in a process of its own: its window, mapped, is what shows that it is open.
        ASSERT_TRUE(WaitForError(*o.run, NoWindowLine(), 120)) << o.run->Err();
        o.window = WindowNamed(d, Cp932ToUtf8("エラー"), 60);
        ASSERT_NE(o.window, 0u) << o.run->Err();
        break;
    }
  }

  // A top-level window of that name (UTF-8), searched until it shows (is mapped); 0 after `seconds`.
  static unsigned long WindowNamed(const VirtualDisplay& d, const std::string& name, int seconds) {
    const double end = NowSeconds() + seconds;
    while (NowSeconds() < end) {
      std::string out;
      d.Run({"env", "LANG=C.UTF-8", "xwininfo", "-root", "-children"}, &out);  // names in UTF-8
      std::stringstream lines(out);
      std::string line;
      // "     0x200003 "Name": ()  274x106+375+220  +375+220"
      while (std::getline(lines, line)) {
        if (line.find("\"" + name + "\"") == std::string::npos) continue;
        const unsigned long window = std::stoul(line, nullptr, 16);
        std::string state;
        d.Run({"xwininfo", "-id", std::to_string(window)}, &state);
        if (state.find("Map State: IsViewable") != std::string::npos) return window;
      }
      usleep(100 * 1000);
    }
    return 0;
  }

  // What a run said on standard error, line by line, up to the leak checker's summary.
  static std::vector<std::string> SaidLines(const std::string& err) {
    std::vector<std::string> lines;
    std::stringstream in(err);
    std::string line;
    while (std::getline(in, line)) {
      if (line.rfind("-----", 0) == 0) break;
      if (!line.empty()) lines.push_back(line);
    }
    return lines;
  }

  // Whether the game folder's lock can be taken, as the next start takes it; tried for some seconds.
  static bool WaitForFolderFree(const std::string& folder, int seconds) {
    const double end = NowSeconds() + seconds;
    do {
      const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      const bool free = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0;
      if (fd >= 0) close(fd);
      if (free) return true;
      usleep(100 * 1000);
    } while (NowSeconds() < end);
    return false;
  }
};

// The fixture's tests that start no display (tests/support/list_suites.cmake).
class HeadlessEndingTest : public EndingTest {};

// A start that fails, shown as a box at each place a box comes from.
struct FailedStart {
  const char* name;
  bool demo;                                     // the demo's folder (else an empty folder)
  std::function<void(const std::string&)> edit;  // what is taken from the demo
  bool intoPlay;                                 // the keys that lead into the first stage
  std::vector<std::string> said;                 // on standard error, UTF-8, as the box says it
  const char* key;                               // the key that answers the box in a window
};

std::vector<FailedStart> FailedStarts() {
  auto remove = [](const char* file) {
    return [file](const std::string& folder) { fs::remove(folder + "/" + file); };
  };
  return {
      // At start-up, before the window shows (the window thread).
      // A folder that holds no game: nothing is written there.
      {"empty folder", false, nullptr, false,
       {"player: " + Cp932ToUtf8("「data」フォルダの作成に失敗… 「default」フォルダに問題がある可能性があります。 ") + "/",
        " holds no game (neither a data nor a default folder is here): start the player in a game's folder."},
       "Return"},
      {"no System.dat", true, remove("data/System.dat"), false,
       {"player: " + Cp932ToUtf8("data\\System.dat の読み込みに失敗… (No such file or directory)")}, "Escape"},
      // The title's picture, loaded by the game thread as the title starts.
      {"no title picture", true, remove("bmp/Title.bmp"), false,
       {"player: " + Cp932ToUtf8("bmp\\Title.bmp の読み込みに失敗！ (No such file or directory)")}, "space"},
      // The shots' picture, loaded by the game thread as play starts.
      {"no stage picture", true, remove("bmp/Shot.bmp"), true,
       {"player: " + Cp932ToUtf8("bmp\\Shot.bmp の読み込みに失敗！ (No such file or directory)")}, "Return"},
  };
}

// Headless, each failed start ends with 1 and its box's text on standard error.
TEST_F(HeadlessEndingTest, AFailedStartEndsWithAFailureAndSaysWhyOnStandardError) {
  for (const FailedStart& c : FailedStarts()) {
    SCOPED_TRACE(c.name);
    const std::string folder = Folder(std::string("headless ") + c.name, c.demo, nullptr, c.edit);
    Process run = Start(folder, nullptr, std::string("headless ") + c.name, c.intoPlay);
    ASSERT_TRUE(run.WaitFor(120)) << run.Err();
    EXPECT_EQ(run.Wait(), 1) << run.Err();
    ExpectNoLockRecord(folder);
    if (!c.demo) {
      EXPECT_TRUE(fs::is_empty(folder)) << "written in a folder that holds no game";
    }
    for (const std::string& text : c.said) EXPECT_NE(run.Err().find(text), std::string::npos) << text << "\n" << run.Err();
    ExpectNoCrashReport(run.Err());
  }
}

// A stage whose data asks for what is not there (a flow's condition on stage variable 1500, of the
// 1000 a stage has) ends the game on its first frame, as the checked access ends it: the run log has
// each "err" line, standard error one plain line that says what failed (however many times the
// frame asked), and the status is 1.
TEST_F(HeadlessEndingTest, AFaultInTheDataEndsTheGameWithOneLineSayingWhatFailed) {
  const std::string folder = dir_ + "/data fault";
  fs::create_directory(folder);
  fs::current_path(folder);
  GameFolder game = DemoGame();
  cStageData& meadow = game.stages.at(0).second;
  cFlow flow = MakeFlow(FLOW_TRIG_ALWAYS, {MakeCommand(CMD_CATEGORY_OBJECT, CMD_WAIT, {}, 1)});
  cCond& missing = flow.m_vCond.emplace_back();
  missing.m_nKind = COND_STAGE_VAR;
  missing.m_sIndex = 1500;
  meadow.m_vChara.At(meadow.FindHero()).m_vFlow.push_back(flow);
  ASSERT_TRUE(WriteGameFolder(game));
  fs::current_path(dir_);
  Process run = Start(folder, nullptr, "data fault", false, nullptr, true);
  ASSERT_TRUE(run.WaitFor(120)) << run.Err();
  EXPECT_EQ(run.Wait(), 1) << run.Err();
  const std::string err = "err V[1500] ( 1000 , 4 )";
  EXPECT_NE(ReadWholeFile(folder + "/Report_Game.txt").find(err), std::string::npos);
  EXPECT_EQ(run.Err(), "player: the game closes on an error: place 1500 of a list of 1000 was asked for (\"" + err +
                           "\" in Report_Game.txt)\n");
}

// In a window the same starts show their box in the game's window; the box takes a key as a
// keyboard sends it, and the program ends with 1, the text also on standard error.
TEST_F(EndingTest, InAWindowEachFailedStartsBoxTakesAKeyAndTheRunEndsWithAFailure) {
  if (!VirtualDisplay::Available()) GTEST_SKIP() << "no virtual display (Xvfb, xdotool)";
  for (const FailedStart& c : FailedStarts()) {
    SCOPED_TRACE(c.name);
    VirtualDisplay display;
    ASSERT_TRUE(display.Start(dir_));
    const std::string folder = Folder(std::string("window ") + c.name, c.demo, nullptr, c.edit);
    Process run = Start(folder, &display, std::string("window ") + c.name, c.intoPlay);
    // The text is on standard error before the box opens; the box shows in the window.
    ASSERT_TRUE(WaitForError(run, c.said.back(), 120)) << run.Err();
    ASSERT_NE(display.WaitForWindow(run.Pid(), 30), 0u);
    ASSERT_NE(WaitForModal(run, "open", "box", 0, 120), std::string::npos) << run.Err();
    // The box waits for its answer: it ends after the key.
    const size_t asked = run.Out().size();
    ASSERT_TRUE(run.Running()) << "the box did not wait for its answer\n" << run.Err();
    ASSERT_TRUE(display.Keys({c.key}));
    ASSERT_NE(WaitForModal(run, "end", "box", asked), std::string::npos)
        << "the box did not wait for its answer, or did not take " << c.key << "\n" << run.Err();
    ASSERT_TRUE(run.WaitFor(60)) << "the box did not take " << c.key << "\n" << run.Err();
    EXPECT_EQ(run.Wait(), 1) << run.Err();
    ExpectNoLockRecord(folder);
    if (!c.demo) {
      EXPECT_TRUE(fs::is_empty(folder)) << "written in a folder that holds no game";
    }
    for (const std::string& text : c.said) EXPECT_NE(run.Err().find(text), std::string::npos) << text << "\n" << run.Err();
    ExpectNoCrashReport(run.Err());
  }
}

// The quit question, asked by the window thread in play, takes Esc for No and Return for Yes.
TEST_F(EndingTest, InAWindowTheQuitQuestionInPlayTakesEscAndReturn) {
  if (!VirtualDisplay::Available()) GTEST_SKIP() << "no virtual display (Xvfb, xdotool)";
  VirtualDisplay display;
  ASSERT_TRUE(display.Start(dir_));
  Process run = StartInPlay(display, "question");
  if (HasFailure()) return;
  // Each key is sent once the game shows that the one before was taken: the question opens (it
  // holds the game's frames while it is open), and the frames go on after No.
  size_t from = run.Out().size();
  ASSERT_TRUE(display.Keys({"Escape"}));
  ASSERT_NE(WaitForModal(run, "open", "box", from), std::string::npos) << "the question did not open\n" << run.Err();
  const int held = LastFrame(run);
  ASSERT_TRUE(display.Keys({"Escape"}));  // No: the game goes on
  ASSERT_TRUE(WaitForFramesPast(run, held + 5, 60)) << "No did not let the game go on\n" << run.Err();
  from = run.Out().size();
  ASSERT_TRUE(display.Keys({"Escape"}));
  ASSERT_NE(WaitForModal(run, "open", "box", from), std::string::npos) << "the question did not open again\n"
                                                                       << run.Err();
  ASSERT_TRUE(display.Keys({"Return"}));  // Yes
  ASSERT_TRUE(run.WaitFor(60)) << run.Err();
  EXPECT_EQ(run.Wait(), 0) << run.Err();
  ExpectNoCrashReport(run.Err());
}

// Under a window manager, the quit question in play opened by the window's close button (Alt+F4
// asks the manager to close it) is answered No by one Esc, and the arrows move between Yes and No.
TEST_F(EndingTest, InAWindowTheQuitQuestionTakesTheArrowsAndOneEscAfterTheCloseButton) {
  if (!VirtualDisplay::Available(true)) GTEST_SKIP() << "no virtual display (Xvfb, xdotool, openbox)";
  VirtualDisplay display;
  ASSERT_TRUE(display.Start(dir_, true));
  Process run = StartInPlay(display, "arrows");
  if (HasFailure()) return;

  // One close, pressed once the window manager is ready (the display waits for it), asks once.
  const size_t from = run.Out().size();
  ASSERT_TRUE(display.Keys({"alt+F4"}));
  const size_t asked = WaitForModal(run, "open", "box", from);
  ASSERT_NE(asked, std::string::npos) << "the close button did not ask\n" << run.Err();
  int held = LastFrame(run);
  ASSERT_TRUE(display.Keys({"Escape"}));  // No, once: no second question follows
  ASSERT_TRUE(WaitForFramesPast(run, held + 60, 60)) << "one Esc did not answer the question\n" << run.Err();
  EXPECT_EQ(run.Out().find("modal open box", asked), std::string::npos) << "a second question followed";

  const struct {
    std::vector<std::string> keys;
    bool quits;
  } answers[] = {{{"Right", "Return"}, false}, {{"Down", "space"}, false}, {{"Right", "Left", "Return"}, true}};
  for (const auto& answer : answers) {
    SCOPED_TRACE(answer.keys.size());
    const size_t before = run.Out().size();
    ASSERT_TRUE(display.Keys({"Escape"}));
    ASSERT_NE(WaitForModal(run, "open", "box", before), std::string::npos) << "the question did not open\n"
                                                                           << run.Err();
    held = LastFrame(run);
    ASSERT_TRUE(display.Keys(answer.keys));
    if (answer.quits) {
      ASSERT_TRUE(run.WaitFor(60)) << run.Err();
      EXPECT_EQ(run.Wait(), 0) << run.Err();
    } else {
      ASSERT_TRUE(WaitForFramesPast(run, held + 5, 60)) << "No did not let the game go on\n" << run.Err();
    }
  }
  ExpectNoCrashReport(run.Err());
}

// SIGTERM, SIGINT and SIGHUP end the program as a close that asks nothing: at the title, in play
// (where a close asks) and with a box open. What a close saves (the window's place) is saved.
TEST_F(EndingTest, TheSessionsSignalsEndTheProgramAsAClose) {
  if (!VirtualDisplay::Available()) GTEST_SKIP() << "no virtual display (Xvfb, xdotool)";
  struct Case {
    const char* name;
    int signal;
    bool intoPlay;
    std::function<void(const std::string&)> edit;
    const char* waitOut;  // on standard output before the signal
    const char* waitErr;  // or on standard error (a box's text)
    int code;
    bool placeSaved;
  };
  const std::string boxText = "player: " + Cp932ToUtf8("bmp\\Shot.bmp の読み込みに失敗！");
  const Case cases[] = {
      {"SIGINT at the title", SIGINT, false, nullptr, "scene 0", nullptr, 0, true},
      {"SIGTERM in play", SIGTERM, true, nullptr, "scene 4", nullptr, 0, true},
      {"SIGHUP in play", SIGHUP, true, nullptr, "scene 4", nullptr, 0, true},
      // The failure's box: the run ends as the failure ends it.
      {"SIGTERM with a box open", SIGTERM, true,
       [](const std::string& folder) { fs::remove(folder + "/bmp/Shot.bmp"); }, nullptr, boxText.c_str(), 1,
       true},
      {"SIGINT with the start-up box open", SIGINT, false,
       [](const std::string& folder) { fs::remove(folder + "/data/System.dat"); }, nullptr,
       "System.dat", 1, false},
  };
  // The cases run side by side, each on a display of its own: all are started, each is waited for
  // where its signal goes, then each is sent its signal.
  std::vector<std::unique_ptr<VirtualDisplay>> displays;
  std::vector<std::string> folders;
  std::vector<Process> runs;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    displays.push_back(std::make_unique<VirtualDisplay>());
    ASSERT_TRUE(displays.back()->Start(dir_));
    folders.push_back(Folder(c.name, true, nullptr, c.edit));
    runs.push_back(Start(folders.back(), displays.back().get(), c.name, c.intoPlay));
  }
  for (size_t i = 0; i < runs.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    Process& run = runs[i];
    if (c.waitOut) {
      ASSERT_TRUE(run.WaitForOutput(c.waitOut, 120)) << run.Err();
      ASSERT_NE(displays[i]->WaitForWindow(run.Pid(), 30), 0u);
      ASSERT_TRUE(WaitForFramesPast(run, LastFrame(run) + 10, 60)) << run.Err();
    } else {
      ASSERT_TRUE(WaitForError(run, c.waitErr, 120)) << run.Err();
      ASSERT_NE(displays[i]->WaitForWindow(run.Pid(), 30), 0u);
      ASSERT_NE(WaitForModal(run, "open", "box", 0, 120), std::string::npos) << run.Err();
    }
  }
  for (size_t i = 0; i < runs.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    ASSERT_EQ(kill(runs[i].Pid(), cases[i].signal), 0);
  }
  for (size_t i = 0; i < runs.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    Process& run = runs[i];
    ASSERT_TRUE(run.WaitFor(60)) << "still running after the signal\n" << run.Err();
    EXPECT_EQ(run.Wait(), c.code) << run.Err();
    ExpectNoLockRecord(folders[i]);
    EXPECT_EQ(fs::exists(folders[i] + "/user_data/Window.dat"), c.placeSaved);
    ExpectNoCrashReport(run.Err());
  }
}

// The display stopped under the running program, in both back ends, in a window and in full
// screen, in play and with a box open: one plain line, status 1, no abort and no sanitizer report.
TEST_F(EndingTest, ADisplayThatGoesAwayEndsTheProgramWithOnePlainLine) {
  if (!VirtualDisplay::Available()) GTEST_SKIP() << "no virtual display (Xvfb, xdotool)";
  struct Case {
    const char* name;
    const char* systemIni;
    bool box;
  };
  // DirectDraw's full screen in 32 bits: the demo has no palettes for 8.
  const Case cases[] = {
      {"Direct3D in a window, in play", "WindowMode=1\r\nDirect3D=1\r\n", false},
      {"DirectDraw in a window, in play", "WindowMode=1\r\nDirect3D=0\r\n", false},
      {"Direct3D in full screen, in play", "WindowMode=0\r\nDirect3D=1\r\n", false},
      {"DirectDraw in full screen, in play", "WindowMode=0\r\nDirect3D=0\r\nBpp=32\r\n", false},
      {"Direct3D in a window, a box open", "WindowMode=1\r\nDirect3D=1\r\n", true},
      {"DirectDraw in full screen, a box open", "WindowMode=0\r\nDirect3D=0\r\nBpp=32\r\n", true},
  };
  const std::string boxText = "player: " + Cp932ToUtf8("bmp\\Shot.bmp の読み込みに失敗！");
  // The cases run side by side, each on a display of its own: all are started in a test play, each
  // is waited for in play (or with its box open), then every display is stopped.
  std::vector<std::unique_ptr<VirtualDisplay>> displays;
  std::vector<std::string> folders;
  std::vector<Process> runs;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    displays.push_back(std::make_unique<VirtualDisplay>());
    ASSERT_TRUE(displays.back()->Start(dir_));
    auto edit = [&c](const std::string& folder) {
      if (c.box) fs::remove(folder + "/bmp/Shot.bmp");
    };
    folders.push_back(Folder(c.name, true, c.systemIni, edit));
    runs.push_back(Start(folders.back(), displays.back().get(), c.name, false, nullptr, true));
  }
  for (size_t i = 0; i < runs.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    Process& run = runs[i];
    if (cases[i].box) {
      ASSERT_TRUE(WaitForError(run, boxText, 120)) << run.Err();
      ASSERT_NE(displays[i]->WaitForWindow(run.Pid(), 30), 0u);
      ASSERT_NE(WaitForModal(run, "open", "box", 0, 120), std::string::npos) << run.Err();
    } else {
      ASSERT_TRUE(run.WaitForOutput("scene 4", 120)) << run.Err();
      ASSERT_NE(displays[i]->WaitForWindow(run.Pid(), 30), 0u);
      ASSERT_TRUE(WaitForFramesPast(run, LastFrame(run) + 10, 60)) << run.Err();
    }
  }
  for (auto& display : displays) display->Stop();
  for (size_t i = 0; i < runs.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    Process& run = runs[i];
    ASSERT_TRUE(run.WaitFor(60)) << "still running without its display\n" << run.Err();
    EXPECT_EQ(run.Wait(), 1) << "signal " << run.Signal() << "\n" << run.Err();
    ExpectNoLockRecord(folders[i]);
    const std::string err = run.Err();
    const std::string line = "player: the display went away";
    const size_t at = err.find(line);
    ASSERT_NE(at, std::string::npos) << err;
    EXPECT_EQ(err.find(line, at + 1), std::string::npos) << "more than one line\n" << err;
    ExpectNoCrashReport(err);
  }
}

// The title's last entry quits as the player chose: status 0, as Esc on the title, headless and in
// a window (there by the keys a keyboard sends). Up from the first entry wraps to the last.
TEST_F(EndingTest, TheTitlesQuitEntryEndsTheProgramWell) {
  const std::string folder = Folder("quit entry");
  {
    SCOPED_TRACE("headless");
    Process run = Start(folder, nullptr, "quit headless", false, "@0 1\n5 38\n10 90\n");
    ASSERT_TRUE(run.WaitFor(120)) << run.Err();
    EXPECT_EQ(run.Wait(), 0) << run.Err();
    ExpectNoLockRecord(folder);
    EXPECT_NE(run.Out().find("scene 0"), std::string::npos) << run.Out();
    ExpectNoCrashReport(run.Err());
  }
  if (!VirtualDisplay::Available()) GTEST_SKIP() << "no virtual display (Xvfb, xdotool)";
  VirtualDisplay display;
  ASSERT_TRUE(display.Start(dir_));
  Process run = Start(folder, &display, "quit window");
  ASSERT_TRUE(run.WaitForOutput("scene 0", 120)) << run.Err();
  const unsigned long window = display.WaitForWindow(run.Pid(), 30);
  ASSERT_NE(window, 0u);
  // The title's menu takes keys once its fade-in has ended.
  ASSERT_TRUE(run.WaitForOutput("scene 0 state 1\n", 120)) << run.Err();
  display.Run({"xdotool", "windowfocus", "--sync", std::to_string(window)});
  ASSERT_TRUE(ChooseTheTitlesQuitEntry(display, run)) << "the cursor on " << CursorRow(run) << "\n" << run.Err();
  ASSERT_TRUE(run.WaitFor(60)) << "the quit entry did not end the program\n" << run.Err();
  EXPECT_EQ(run.Wait(), 0) << run.Err();
  ExpectNoLockRecord(folder);
  ExpectNoCrashReport(run.Err());
}

// Another program destroys the player's window (as `xdotool windowclose` does, and some desktops):
// the game closes as a close that asks nothing, with one plain line and status 0, at the title and
// in play, with and without a window manager and in both back ends. The window's place is saved as
// a close saves it.
TEST_F(EndingTest, AWindowDestroyedByAnotherProgramClosesTheGameWithOnePlainLine) {
  struct Case {
    const char* name;
    const char* systemIni;
    bool windowManager;
    bool intoPlay;
    bool moved;  // the window moved by the window manager first
  };
  const Case cases[] = {
      {"Direct3D at the title", "WindowMode=1\r\nDirect3D=1\r\n", false, false, false},
      {"DirectDraw in play", "WindowMode=1\r\nDirect3D=0\r\n", false, true, false},
      {"Direct3D in play under a window manager", "WindowMode=1\r\nDirect3D=1\r\n", true, true, false},
      {"Direct3D at the title under a window manager, moved", "WindowMode=1\r\nDirect3D=1\r\n", true, false, true},
  };
  // The cases run side by side, each on a display of its own: all are started, then each window is
  // destroyed once its game shows frames.
  std::vector<std::unique_ptr<VirtualDisplay>> displays;
  std::vector<std::string> folders;
  std::vector<Process> runs;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!VirtualDisplay::Available(c.windowManager)) GTEST_SKIP() << "no virtual display (Xvfb, xdotool, openbox)";
    displays.push_back(std::make_unique<VirtualDisplay>());
    ASSERT_TRUE(displays.back()->Start(dir_, c.windowManager));
    folders.push_back(Folder(c.name, true, c.systemIni));
    runs.push_back(Start(folders.back(), displays.back().get(), c.name, c.intoPlay));
  }
  for (size_t i = 0; i < runs.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    Process& run = runs[i];
    const unsigned long window = displays[i]->WaitForWindow(run.Pid(), 120);
    ASSERT_NE(window, 0u) << run.Err();
    // The window has the keyboard, as a user's click gives it: the game stands still in a window
    // without it, which a window manager that is slow to start may leave so.
    ASSERT_EQ(displays[i]->Run({"xdotool", "windowfocus", "--sync", std::to_string(window)}), 0);
    ASSERT_TRUE(run.WaitForOutput(c.intoPlay ? "scene 4" : "scene 0", 120)) << run.Err();
    ASSERT_TRUE(WaitForFramesPast(run, LastFrame(run) + 10, 60)) << run.Err();
    if (c.moved) {
      ASSERT_EQ(displays[i]->Run({"xdotool", "windowmove", std::to_string(window), "100", "150"}), 0);
      ASSERT_TRUE(WaitForFramesPast(run, LastFrame(run) + 10, 60)) << run.Err();
    }
    ASSERT_EQ(displays[i]->Run({"xdotool", "windowclose", std::to_string(window)}), 0);
  }
  for (size_t i = 0; i < runs.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    Process& run = runs[i];
    const std::string& folder = folders[i];
    ASSERT_TRUE(run.WaitFor(60)) << "still running without its window\n" << run.Err();
    EXPECT_EQ(run.Wait(), 0) << "signal " << run.Signal() << "\n" << run.Err();
    ExpectNoLockRecord(folders[i]);
    const std::string err = run.Err();
    const std::string line = "player: the game's window was destroyed by another program: the game closes\n";
    const size_t at = err.find(line);
    ASSERT_NE(at, std::string::npos) << err;
    EXPECT_EQ(err.find(line, at + 1), std::string::npos) << "more than one line\n" << err;
    EXPECT_EQ(err.find("player: the display refused"), std::string::npos) << err;
    EXPECT_TRUE(fs::exists(folder + "/user_data/Window.dat"));
    ExpectNoCrashReport(err);
  }
}

// Every modal loop (the quit question in play, the window's menu, the choosers of replay and stage
// files, the chooser that saves a replay, the name box of the options and of a result's ranking, the
// start-up dialog, a second start's question, the system's box of a start whose window cannot be
// made) ends when another program destroys the window it shows in,
// and the program ends as it does without the loop: the game closes (status 0, one plain line, its
// place saved); the second start is not started; the failed start fails.
TEST_F(EndingTest, EveryModalLoopEndsWithTheProgramWhenItsWindowIsDestroyed) {
  const std::string destroyed = "player: the game's window was destroyed by another program: the game closes";
  EndEachLoop({
      {"quit question, destroyed", Loop::QuitQuestion, Ending::Destroyed, 0, 0, {destroyed}, true},
      {"window menu, destroyed", Loop::WindowMenu, Ending::Destroyed, 0, 0, {destroyed}, true},
      {"file chooser, destroyed", Loop::FileChooser, Ending::Destroyed, 0, 0, {destroyed}, true},
      {"start-up dialog, destroyed", Loop::StartupDialog, Ending::Destroyed, 0, 0, {destroyed}, false},
      {"second start, destroyed", Loop::SecondStart, Ending::Destroyed, 0, kExitRefused, {LeftToItLine()}, false},
      {"system box, destroyed", Loop::SystemBox, Ending::Destroyed, 0, 1, {NoWindowLine()}, false},
      {"stage chooser, destroyed", Loop::StageChooser, Ending::Destroyed, 0, 0, {destroyed}, true},
      {"name box, destroyed", Loop::NameBox, Ending::Destroyed, 0, 0, {destroyed}, true},
      {"result's name box, destroyed", Loop::ResultNameBox, Ending::Destroyed, 0, 0, {destroyed}, true},
      {"replay saver, destroyed", Loop::ReplaySaver, Ending::Destroyed, 0, 0, {destroyed}, true},
  });
}

// The session's signals end every modal loop as a close that asks nothing ends the program.
TEST_F(EndingTest, EveryModalLoopEndsWithTheProgramOnTheSessionsSignals) {
  EndEachLoop({
      {"quit question, SIGTERM", Loop::QuitQuestion, Ending::Signal, SIGTERM, 0, {}, true},
      {"window menu, SIGINT", Loop::WindowMenu, Ending::Signal, SIGINT, 0, {}, true},
      {"file chooser, SIGHUP", Loop::FileChooser, Ending::Signal, SIGHUP, 0, {}, true},
      {"start-up dialog, SIGTERM", Loop::StartupDialog, Ending::Signal, SIGTERM, 0, {}, false},
      {"second start, SIGTERM", Loop::SecondStart, Ending::Signal, SIGTERM, kExitRefused, {LeftToItLine()}, false},
      {"system box, SIGTERM", Loop::SystemBox, Ending::Signal, SIGTERM, 1, {NoWindowLine()}, false},
      {"stage chooser, SIGTERM", Loop::StageChooser, Ending::Signal, SIGTERM, 0, {}, true},
      {"name box, SIGINT", Loop::NameBox, Ending::Signal, SIGINT, 0, {}, true},
      {"result's name box, SIGTERM", Loop::ResultNameBox, Ending::Signal, SIGTERM, 0, {}, true},
      {"replay saver, SIGHUP", Loop::ReplaySaver, Ending::Signal, SIGHUP, 0, {}, true},
  });
}

// A display that goes away under every modal loop ends the program with one plain line and status 1.
TEST_F(EndingTest, EveryModalLoopEndsWithTheProgramWhenTheDisplayGoesAway) {
  const std::string lost = "player: the display went away";
  EndEachLoop({
      {"quit question, display lost", Loop::QuitQuestion, Ending::DisplayLost, 0, 1, {lost}, false},
      {"window menu, display lost", Loop::WindowMenu, Ending::DisplayLost, 0, 1, {lost}, false},
      {"file chooser, display lost", Loop::FileChooser, Ending::DisplayLost, 0, 1, {lost}, false},
      {"start-up dialog, display lost", Loop::StartupDialog, Ending::DisplayLost, 0, 1, {lost}, false},
      {"second start, display lost", Loop::SecondStart, Ending::DisplayLost, 0, 1, {lost}, false},
      {"system box, display lost", Loop::SystemBox, Ending::DisplayLost, 0, 1, {NoWindowLine()}, false},
      {"stage chooser, display lost", Loop::StageChooser, Ending::DisplayLost, 0, 1, {lost}, false},
      {"name box, display lost", Loop::NameBox, Ending::DisplayLost, 0, 1, {lost}, false},
      {"result's name box, display lost", Loop::ResultNameBox, Ending::DisplayLost, 0, 1, {lost}, false},
      {"replay saver, display lost", Loop::ReplaySaver, Ending::DisplayLost, 0, 1, {lost}, false},
  });
}

}  // namespace
