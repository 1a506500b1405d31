// The player program run as a user runs it, in a process of its own: the usage, and the starts that
// cannot go on, each of which must say why and end with a failure code, never run on unseen. Every
// run has its own game folder and runtime folder.
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "gamefolder/gamefolder.h"
#include "platform/text/cp932.h"
#include "shell/startupsetting.h"
#include "shell/wndplacement.h"
#include "support/held_start.h"
#include "support/process.h"
#include "support/tempdir.h"

extern char** environ;

namespace {

struct Outcome {
  bool ended = false;  // false: still running at the deadline (then killed)
  int code = -1;       // exit code; -1 after a signal
  std::string out, err;
};

std::string FileText(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Runs the program in `folder` with the arguments; the environment is this process's without its
// display, SDL and language choices, plus `env`. Killed after `seconds`.
Outcome RunProgram(const std::vector<std::string>& args, const std::string& folder,
                   const std::vector<std::string>& env, int seconds = 60) {
  std::vector<std::string> environment;
  for (char** e = environ; *e; ++e) {
    const std::string v = *e;
    bool dropped = false;
    for (const char* name : {"DISPLAY=", "WAYLAND_DISPLAY=", "XAUTHORITY=", "SDL_VIDEODRIVER=", "SDL_AUDIODRIVER=",
                             "XDG_RUNTIME_DIR=", "LC_ALL=", "LC_MESSAGES=", "LANG="})
      dropped = dropped || v.rfind(name, 0) == 0;
    if (!dropped) environment.push_back(v);
  }
  environment.insert(environment.end(), env.begin(), env.end());
  // The output beside the game folder.
  Process run(args, folder, environment, folder + "/../run");
  Outcome o;
  o.ended = run.WaitFor(seconds);
  if (!o.ended) kill(run.Pid(), SIGKILL);
  const int code = run.Wait();
  if (o.ended) o.code = code;
  o.out = run.Out();
  o.err = run.Err();
  return o;
}

// The demo game written into `game`.
void WriteDemo(const std::string& game) {
  const std::filesystem::path back = std::filesystem::current_path();
  std::filesystem::current_path(game);
  GameFolder demo = DemoGame();
  ASSERT_TRUE(WriteGameFolder(demo));
  std::filesystem::current_path(back);
}

class ProgramTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    runtime_ = dir_ + "/runtime";
    game_ = dir_ + "/game";
    std::filesystem::create_directory(runtime_);
    std::filesystem::permissions(runtime_, std::filesystem::perms::owner_all);
    std::filesystem::create_directory(game_);
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::permissions(game_, std::filesystem::perms::owner_all, ec);
    TempDirTest::TearDown();
  }
  Outcome Run(const std::vector<std::string>& args, std::vector<std::string> env = {}, int seconds = 60) {
    std::vector<std::string> argv{PLAYER_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    env.push_back("XDG_RUNTIME_DIR=" + runtime_);
    env.push_back("SDL_AUDIODRIVER=dummy");
    return RunProgram(argv, game_, env, seconds);
  }
  std::string runtime_, game_;
};

TEST_F(ProgramTest, HelpPrintsTheUsageAndEndsWell) {
  const Outcome o = Run({"--help"});
  ASSERT_TRUE(o.ended);
  EXPECT_EQ(o.code, 0) << o.err;
  for (const char* part : {"usage: player", "--test-play", "current folder", "user_data/", "Report_Game.txt", "WindowMode=0"})
    EXPECT_NE(o.out.find(part), std::string::npos) << part << "\n" << o.out;
  EXPECT_EQ(o.err, "");
  // A switch it does not know is refused, pointing to the usage.
  const Outcome bad = Run({"--nonsense"});
  EXPECT_EQ(bad.code, 2);
  EXPECT_NE(bad.err.find("--help"), std::string::npos) << bad.err;
}

// The demo writer takes --help and refuses a switch it does not know (any argument that starts with
// '-' before "--"), as the player does: each writes nothing; "--" lets a folder's name start with '-'.
TEST_F(ProgramTest, TheDemoWriterTakesHelpAndRefusesSwitchesItDoesNotKnow) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int code;
    std::string out, err;  // found in standard output and error
    const char* written;   // the folder the game is written into, or null for none
  };
  const Case cases[] = {
      {"help", {"--help"}, 0, "usage: demogame [FOLDER]", "", nullptr},
      {"a switch it does not know", {"--nonsense"}, 2, "", "demogame: bad switch --nonsense\n", nullptr},
      {"one dash", {"-h", "game"}, 2, "", "demogame: bad switch -h\n", nullptr},
      {"two folders", {"a", "b"}, 2, "", "demogame: one folder at a time (a, then b)\n", nullptr},
      {"a folder named with a dash", {"--", "-game"}, 0, "", "", "-game"},
      {"a folder", {"game"}, 0, "", "", "game"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(game_);
    std::filesystem::create_directory(game_);
    std::vector<std::string> argv{DEMOGAME_PROGRAM};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const Outcome o = RunProgram(argv, game_, {});
    ASSERT_TRUE(o.ended);
    EXPECT_EQ(o.code, c.code) << o.err;
    EXPECT_NE(o.out.find(c.out), std::string::npos) << o.out;
    EXPECT_NE(o.err.find(c.err), std::string::npos) << o.err;
    if (c.code == 2) {
      EXPECT_NE(o.err.find("demogame: --help lists the switches\n"), std::string::npos) << o.err;
    }
    std::vector<std::string> made;
    for (const auto& entry : std::filesystem::directory_iterator(game_)) made.push_back(entry.path().filename().string());
    EXPECT_EQ(made, c.written ? std::vector<std::string>{c.written} : std::vector<std::string>{});
    if (c.written) {
      EXPECT_TRUE(std::filesystem::exists(game_ + "/" + c.written + "/data/System.dat"));
    }
  }
}

// Starts that cannot go on end with code 1 and tell why on standard error, in UTF-8.
TEST_F(ProgramTest, AStartThatCannotGoOnSaysWhyAndEndsWithAFailure) {
  struct Case {
    const char* name;
    std::function<void(const std::string& game)> prepare;
    std::vector<std::string> args;
    std::vector<std::string> env;
    std::vector<std::string> said;  // on standard error (UTF-8)
  };
  const Case cases[] = {
      // An empty folder: start-up's box, printed by the headless run.
      {"empty folder", nullptr, {"--headless"}, {}, {"box: " + Cp932ToUtf8("エラー: 「data」フォルダの作成に失敗…")}},
      // The run log of a game cannot be made (a folder holds its name): said on standard error, the
      // box's lines on one, and in a box, with what to mend.
      {"no run log",
       [](const std::string& game) {
         WriteDemo(game);
         std::filesystem::create_directory(game + "/Report_Game.txt");
       },
       {"--headless"},
       {},
       {"player: " + Cp932ToUtf8("実行ログ「"), "box: " + Cp932ToUtf8("エラー: 実行ログ「"),
        Cp932ToUtf8("」を作成できません。 ゲームフォルダに書き込めるか確かめて下さい。 Cannot create the run log "),
        "the game folder must be writable"}},
      // A game file the start reads that is not there, or not one it can read: the line names the
      // file and the reason.
      {"no system data",
       [](const std::string& game) {
         WriteDemo(game);
         std::filesystem::remove(game + "/data/System.dat");
       },
       {"--headless"},
       {},
       {"player: " + Cp932ToUtf8("data\\System.dat の読み込みに失敗… (No such file or directory)\n")}},
      {"a newer world map",
       [](const std::string& game) {
         WriteDemo(game);
         std::ofstream(game + "/data/WorldMap.dat", std::ios::binary | std::ios::trunc) << std::string("\x93\x03\0\0\0\0\0\0", 8);
       },
       {"--headless"},
       {},
       {"player: " + Cp932ToUtf8("data\\WorldMap.dat のロードに失敗！ (made by a newer version (915) than this player reads (914))\n")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(game_);
    std::filesystem::create_directory(game_);
    if (c.prepare) c.prepare(game_);
    const Outcome o = Run(c.args, c.env);
    ASSERT_TRUE(o.ended) << "still running; standard error: " << o.err;
    EXPECT_EQ(o.code, 1) << o.err;
    for (const std::string& text : c.said) EXPECT_NE(o.err.find(text), std::string::npos) << text << "\n" << o.err;
  }
}

// Without a display no box can show: the failure is one plain line, in the terminal's language, and
// neither the box's repetition nor a line of a display library follows it. Also without a runtime
// folder, whose absence Wayland's library would report, and with the frames counted or printed on
// their way to the window, which must not hide the reason.
TEST_F(ProgramTest, WithoutADisplayTheFailureIsOneLineInTheTerminalsLanguage) {
  struct Case {
    const char* name;
    std::vector<std::string> env;
    std::string line;
    std::vector<std::string> args;
  };
  const std::string english = "player: no window can be opened: no display answers (DISPLAY=:987, WAYLAND_DISPLAY=)";
  const Case cases[] = {
      {"none, Japanese", {"LANG=ja_JP.UTF-8"},
       "player: " + Cp932ToUtf8("ウインドウが生成出来ません！ディスプレイがありません (no display answers (DISPLAY=, WAYLAND_DISPLAY=))"),
       {}},
      {"one that does not answer, English", {"LANG=C.UTF-8", "DISPLAY=:987"}, english, {}},
      {"one that does not answer, a runtime folder", {"LC_ALL=C", "DISPLAY=:987", "XDG_RUNTIME_DIR=" + runtime_},
       english, {}},
      {"frames counted", {"LANG=C.UTF-8", "DISPLAY=:987"}, english, {"--frames=30"}},
      {"frames printed", {"LANG=C.UTF-8", "DISPLAY=:987"}, english, {"--print-frames"}},
  };
  std::filesystem::current_path(game_);
  GameFolder demo = DemoGame();
  ASSERT_TRUE(WriteGameFolder(demo));
  std::filesystem::current_path(dir_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> env = c.env;
    env.push_back("SDL_AUDIODRIVER=dummy");
    std::vector<std::string> argv{PLAYER_PROGRAM};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const Outcome o = RunProgram(argv, game_, env);
    ASSERT_TRUE(o.ended) << o.err;
    EXPECT_EQ(o.code, 1) << o.err;
    EXPECT_NE(o.err.find(c.line + "\n"), std::string::npos) << o.err;
    // The player's lines (a sanitizer's report of the libraries may follow them).
    std::istringstream lines(o.err);
    std::string line;
    int told = 0;
    while (std::getline(lines, line)) told += line.rfind("player: ", 0) == 0;
    EXPECT_EQ(told, 1) << o.err;
    for (const char* bad : {"XDG_RUNTIME_DIR", "エラー"}) EXPECT_EQ(o.err.find(bad), std::string::npos) << bad << "\n" << o.err;
  }
}

// A run without a window leaves what only a window or a dialog writes as it found it: the window's
// saved place (none stays none, one stays byte for byte), and the start-up dialog's choice, which
// such a run takes as the dialog offers it (Direct3D, or the choice saved) and plays.
TEST_F(ProgramTest, AHeadlessRunKeepsTheWindowPlaceAndTakesTheStartupDialogsOwnChoice) {
  struct Case {
    const char* name;
    const char* ini;
    bool placeSaved;
    int savedDrawMode;  // -1: no saved choice
    const char* drawing;  // a line of the run log's report that only that drawing writes
  };
  const Case cases[] = {
      {"no place saved", "WindowMode=1\r\nDirect3D=1\r\n", false, -1, "Device HAL"},
      {"a place saved", "WindowMode=2\r\nDirect3D=0\r\n", true, -1, "VRAM Total"},
      {"the dialog asked, nothing saved", "WindowMode=1\r\nDirect3D=2\r\n", false, -1, "Device HAL"},
      {"the dialog asked, DirectDraw saved", "WindowMode=1\r\nDirect3D=7\r\n", true, 0, "VRAM Total"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(game_);
    std::filesystem::create_directory(game_);
    std::filesystem::current_path(game_);
    GameFolder demo = DemoGame();
    demo.systemIni = c.ini;
    ASSERT_TRUE(WriteGameFolder(demo));
    if (c.placeSaved) {
      cWndPlacement place;
      place.m_nX = 100;
      place.m_nY = 50;
      ASSERT_EQ(place.Save("user_data\\Window.dat"), 1);
    }
    if (c.savedDrawMode >= 0) {
      cStartupSetting choice;
      choice.m_nDrawMode = c.savedDrawMode;
      choice.m_bNoAsk = 0;
      ASSERT_EQ(choice.Save("user_data\\Boot.dat"), 1);
    }
    std::filesystem::current_path(dir_);
    const auto bytes = [&](const char* file) {
      const std::string path = game_ + "/user_data/" + file;
      return std::filesystem::exists(path) ? FileText(path) : std::string("(none)");
    };
    const std::string placeBefore = bytes("Window.dat"), choiceBefore = bytes("Boot.dat");
    const Outcome o = Run({"--headless", "--frame-clock", "--frames=30", "--print-frames"}, {"LANG=C"});
    ASSERT_TRUE(o.ended) << o.err;
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_NE(o.out.find("frame 30 scene 0 "), std::string::npos) << "the title plays\n" << o.out << o.err;
    EXPECT_EQ(bytes("Window.dat"), placeBefore);
    EXPECT_EQ(bytes("Boot.dat"), choiceBefore);
    EXPECT_NE(FileText(game_ + "/Report_Game.txt").find(c.drawing), std::string::npos);
  }
}

// Switches come in any order around a test play's stage; a stage that is not there opens the title
// and says so on standard error; a stage that nothing would play, or a second one, is refused.
TEST_F(ProgramTest, TheCommandLineTakesSwitchesInAnyOrderAndRefusesStrayStages) {
  std::filesystem::current_path(game_);
  GameFolder demo = DemoGame();
  ASSERT_TRUE(WriteGameFolder(demo));
  std::filesystem::current_path(dir_);
  const std::string stage = kDemoStagePaths[0];
  const std::string missing = "data\\stg4\\Nowhere.stg4_914";
  // The project's replay seed.
  const std::string replay = "user_data\\rpl4\\x.rpl4_914";
  std::filesystem::create_directories(game_ + "/user_data/rpl4");
  std::filesystem::copy_file(std::string(SOURCE_DIR) + "/fuzz/corpus/replay/v914", game_ + "/user_data/rpl4/x.rpl4_914");
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int code;
    std::string out, err;  // found in standard output and error
  };
  const Case cases[] = {
      {"switches after the stage", {"--headless", "--test-play", stage, "--frames=40", "--print-frames"}, 0,
       "frame 40 scene 4 ", ""},
      {"a stage that is not there", {"--test-play", missing, "--headless", "--print-frames", "--frames=40"}, 0,
       "frame 40 scene 0 ", "player: the stage " + missing + " is not in the game folder: the title opens in its place\n"},
      {"a stage without --test-play", {"--headless", stage}, 2, "", "a stage is played with --test-play STAGE"},
      {"--test-play without a stage", {"--headless", "--test-play"}, 2, "", "--test-play needs the stage"},
      {"two stages", {"--test-play", stage, "--headless", stage}, 2, "", "one stage at a time"},
      // A replay is no stage: refused as the free play's chooser refuses it, in one line that names it
      // and why, and the run ends with a failure.
      {"a replay to play", {"--headless", "--test-play", replay}, 1, "",
       "player: " + Cp932ToUtf8(("ステージファイル " + replay + " が破損しています！").c_str()) + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome o = Run(c.args, {"LANG=C"}, 200);
    ASSERT_TRUE(o.ended) << "still running; standard output:\n" << o.out << o.err;
    EXPECT_EQ(o.code, c.code) << o.err;
    EXPECT_NE(o.out.find(c.out), std::string::npos) << o.out;
    EXPECT_NE(o.err.find(c.err), std::string::npos) << o.err;
    if (c.code == 2) {
      EXPECT_NE(o.err.find("--help lists the switches"), std::string::npos) << o.err;
    }
    // A failure says what failed where it happens, never only that the game ended on an error.
    EXPECT_EQ(o.err.find("the game ended on an error"), std::string::npos) << o.err;
  }
}

// The program stops at its frame limit without waiting for the SoundFont's load: here the load can
// never end (the SoundFont is a pipe that nobody writes), while the title's tune opens and closes the
// music device.
TEST_F(ProgramTest, AHeadlessRunEndsAtItsLimitWhileTheSoundFontStillLoads) {
  std::filesystem::current_path(game_);
  GameFolder demo = DemoGame();
  ASSERT_TRUE(WriteGameFolder(demo));
  std::filesystem::current_path(dir_);
  const std::string pipe = dir_ + "/blocked.sf2";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  // The bound only turns a hang into a failure: a busy machine may take long over the start.
  const Outcome o = Run({"--headless", "--frames=40", "--print-frames", "--soundfont=" + pipe}, {}, 200);
  ASSERT_TRUE(o.ended) << "still running at its limit; standard output:\n" << o.out << o.err;
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_NE(o.out.find("frame 40 scene"), std::string::npos) << o.out;
  EXPECT_EQ(o.out.find("frame 41 "), std::string::npos) << o.out;
}

// A display that takes the connection and never answers holds the start for ever in SDL's start of
// the video (here a Wayland display: a socket of the runtime folder that accepts and says nothing).
// The session's signal ends the program there, as a close during the start ends it: status 0, one
// line that says why, the game folder let go of.
TEST_F(ProgramTest, AStartHeldByADisplayThatNeverAnswersEndsOnTheSessionsSignal) {
  WriteDemo(game_);
  MuteServer display(runtime_ + "/wayland-mute");
  ASSERT_TRUE(display.Listening());
  std::vector<std::string> env = ChildEnvironment(dir_, runtime_);
  env.insert(env.end(), {"WAYLAND_DISPLAY=wayland-mute", "SDL_AUDIODRIVER=dummy", "LANG=C.UTF-8"});
  Process run({PLAYER_PROGRAM, "--print-frames"}, game_, env, dir_ + "/run");
  ASSERT_TRUE(display.TakeConnection(60)) << "the start never reached the display\n" << run.Err();
  ExpectTermEndsAStartHeldBy(run, "the display", game_);
  EXPECT_EQ(run.Out().find("frame"), std::string::npos) << run.Out();
}

// A read-only game folder as an ordinary user (an administrator writes anyway: there is nothing to
// see then).
TEST_F(ProgramTest, AReadOnlyGameFolderIsNamedAsTheReason) {
  if (geteuid() == 0) GTEST_SKIP() << "an administrator can write into a read-only folder";
  std::filesystem::permissions(game_, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  const Outcome o = Run({"--headless"});
  ASSERT_TRUE(o.ended);
  EXPECT_EQ(o.code, 1);
  EXPECT_NE(o.err.find("Permission denied"), std::string::npos) << o.err;
}

// The run script asks the display before it sets anything up or builds: a copy of it with stand-ins
// for the set-up and the build, which leave a mark when they run.
TEST_F(ProgramTest, TheRunScriptStopsAtADisplayThatDoesNotAnswer) {
  const std::string root = dir_ + "/checkout";
  std::filesystem::create_directories(root + "/scripts");
  std::filesystem::copy_file(std::string(SOURCE_DIR) + "/scripts/run.sh", root + "/scripts/run.sh");
  for (const char* stand : {"setup.sh", "build.sh"}) {
    std::ofstream(root + "/scripts/" + stand) << "touch \"" << dir_ << "/ran\"\nexit 3\n";
  }
  const Outcome o = RunProgram({"/bin/bash", root + "/scripts/run.sh"}, game_,
                               {"XDG_RUNTIME_DIR=" + runtime_, "DISPLAY=:987"});
  ASSERT_TRUE(o.ended);
  EXPECT_EQ(o.code, 1);
  EXPECT_NE(o.err.find(":987"), std::string::npos) << o.err;
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/ran")) << "it went on to set up and build";
}

// The run script writes the demo game and starts the player in it on every run: a copy of it with
// stand-ins for the set-up, the build (which makes the build folder with the real demo tool and a
// stand-in player) and the player, and a display that answers (a Wayland socket). Before the first
// build, the one without a build folder yet, it says that the build takes minutes; settings a user
// wrote into the demo's "System.ini" stay over the next run.
TEST_F(ProgramTest, TheRunScriptSaysTheFirstBuildTakesMinutesAndKeepsTheDemoSettings) {
  const std::string root = dir_ + "/checkout";
  std::filesystem::create_directories(root + "/scripts");
  std::filesystem::copy_file(std::string(SOURCE_DIR) + "/scripts/run.sh", root + "/scripts/run.sh");
  std::ofstream(root + "/scripts/setup.sh") << "exit 0\n";
  std::ofstream(root + "/scripts/build.sh")
      << "echo built\nmkdir -p build/release && ln -sf '" << DEMOGAME_PROGRAM << "' build/release/demogame\n"
      << "printf '#!/bin/sh\\necho \"player in $PWD\"\\n' >build/release/player && chmod +x build/release/player\n";
  const std::string socketPath = runtime_ + "/wayland-test";
  const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  ASSERT_LT(socketPath.size(), sizeof addr.sun_path);
  std::strcpy(addr.sun_path, socketPath.c_str());
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  const std::string firstBuild = "run: building the player for the first time (build/release): this takes several minutes.\n";
  const auto runScript = [&](bool first) {
    const Outcome o = RunProgram({"/bin/bash", root + "/scripts/run.sh"}, game_,
                                 {"XDG_RUNTIME_DIR=" + runtime_, "WAYLAND_DISPLAY=wayland-test"});
    EXPECT_TRUE(o.ended);
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_NE(o.out.find("player in " + root + "/build/demo"), std::string::npos) << o.out << o.err;
    EXPECT_EQ(o.out.rfind(first ? firstBuild + "built\n" : "built\n", 0), 0u) << o.out;
  };
  const std::string ini = root + "/build/demo/System.ini";
  runScript(true);
  ASSERT_TRUE(std::filesystem::exists(ini));
  EXPECT_NE(FileText(ini).find("WindowMode=1"), std::string::npos);
  const std::string edited = "WindowMode=0\r\nDirect3D=1\r\nShowFps=1\r\n";
  std::ofstream(ini, std::ios::binary | std::ios::trunc) << edited;
  runScript(false);
  EXPECT_EQ(FileText(ini), edited);
  EXPECT_TRUE(std::filesystem::exists(root + "/build/demo/data/System.dat")) << "the game itself is written again";
  close(sock);
}

}  // namespace
