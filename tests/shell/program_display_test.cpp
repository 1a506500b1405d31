// The player program started on an X server of the test's own, in a process of its own: on a display
// that refuses it, it must say why and end with a failure code; on one that takes it, it makes no
// connection beyond its window's.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "gamefolder/gamefolder.h"
#include "platform/text/cp932.h"
#include "support/process.h"
#include "support/tempdir.h"
#include "support/xdisplay.h"

namespace {

// The lines of standard error before a sanitizer's report of the libraries (or its list of the
// reports it suppressed), if one follows.
std::vector<std::string> PlayerLines(const std::string& err) {
  std::vector<std::string> said;
  std::istringstream lines(err);
  std::string line;
  while (std::getline(lines, line) && line.rfind("==", 0) != 0 && line.rfind("-----", 0) != 0) said.push_back(line);
  return said;
}

class ProgramDisplayTest : public TempDirTest {
 protected:
  // The demo in game_, and a runtime folder of the player's own.
  void WriteDemo() {
    game_ = dir_ + "/game";
    runtime_ = dir_ + "/runtime";
    ASSERT_EQ(mkdir(runtime_.c_str(), 0700), 0);
    std::filesystem::create_directory(game_);
    std::filesystem::current_path(game_);
    GameFolder demo = DemoGame();
    ASSERT_TRUE(WriteGameFolder(demo));
    std::filesystem::current_path(dir_);
  }
  std::string game_, runtime_;
};

// An X server of the test's own that asks for a cookie the player does not have: its authorization
// file holds one, the player's (XAUTHORITY) none.
bool StartRefusingDisplay(VirtualDisplay& display, const std::string& work) {
  // An authorization file of one entry, for any address and display: family, address, display
  // number, the protocol's name and the cookie, each counted by two bytes, high byte first.
  std::string entry;
  const auto field = [&entry](const std::string& bytes) {
    entry += static_cast<char>(bytes.size() >> 8);
    entry += static_cast<char>(bytes.size() & 0xFF);
    entry += bytes;
  };
  entry += "\xFF\xFF";  // any family
  field("");
  field("");
  field("MIT-MAGIC-COOKIE-1");
  field(std::string("0123456789abcdef"));
  std::ofstream(work + "/cookie", std::ios::binary) << entry;
  return display.Start(work, false, "1024x768x24", {"-auth", work + "/cookie"});
}

// A display that refuses the player (its server wants a cookie the player lacks): the player says so
// in one line, in the terminal's language, with the server's reason, and ends with code 1; the X
// library's own lines stay off the terminal. A run without a window, which only asks the display's
// size for its report, plays on without a word of it.
TEST_F(ProgramDisplayTest, ADisplayThatRefusesTheConnectionIsOneLineWithTheReason) {
  if (!VirtualDisplay::Available()) GTEST_SKIP() << "no Xvfb";
  VirtualDisplay display;
  ASSERT_TRUE(StartRefusingDisplay(display, dir_));
  ASSERT_NO_FATAL_FAILURE(WriteDemo());
  const std::string refused =
      "the display " + display.Name() + " refused the connection (Authorization required, but no authorization "
      "protocol specified)";
  struct Case {
    const char* name;
    std::string lang;
    std::vector<std::string> args;
    int code;
    std::vector<std::string> said;
  };
  const Case cases[] = {
      {"English", "LANG=C.UTF-8", {}, 1, {"player: no window can be opened: " + refused}},
      {"Japanese", "LANG=ja_JP.UTF-8", {}, 1,
       {"player: " + Cp932ToUtf8("ウインドウが生成出来ません！ディスプレイが接続を拒否しました (") + refused + ")"}},
      {"without a window", "LANG=C.UTF-8", {"--headless", "--frame-clock", "--frames=20"}, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args{PLAYER_PROGRAM};
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::vector<std::string> env = ChildEnvironment(dir_, runtime_);
    env.insert(env.end(), {c.lang, "DISPLAY=" + display.Name(), "XAUTHORITY=" + dir_ + "/none", "SDL_AUDIODRIVER=dummy"});
    Process run(args, game_, env, dir_ + "/run");
    ASSERT_TRUE(run.WaitFor(60)) << run.Err();
    EXPECT_EQ(run.Wait(), c.code) << run.Err();
    EXPECT_EQ(PlayerLines(run.Err()), c.said) << run.Err();
  }
}

// A start in a window makes no connection to the display besides those its window keeps: every
// connection it made by its first frame is open still. (One made and closed before SDL's own, to ask
// whether the display refuses, cost each start the server's round trips.)
TEST_F(ProgramDisplayTest, AStartInAWindowMakesNoConnectionToTheDisplayBesidesTheWindows) {
  if (!VirtualDisplay::Available()) GTEST_SKIP() << "no Xvfb";
  VirtualDisplay display;
  ASSERT_TRUE(display.Start(dir_, false, "1024x768x24", {"-audit", "2"}));
  ASSERT_NO_FATAL_FAILURE(WriteDemo());
  std::vector<std::string> env = ChildEnvironment(dir_, runtime_);
  env.insert(env.end(), {"DISPLAY=" + display.Name(), "SDL_AUDIODRIVER=dummy"});
  Process player({PLAYER_PROGRAM, "--print-frames"}, game_, env, dir_ + "/player");
  ASSERT_TRUE(player.WaitForOutput("frame 1 ", 60)) << player.Err();
  const std::string log = display.ServerLog();
  const auto count = [&log](const std::string& what) {
    size_t n = 0;
    for (size_t at = log.find(what); at != std::string::npos; at = log.find(what, at + 1)) ++n;
    return n;
  };
  EXPECT_GE(count("pid=" + std::to_string(player.Pid()) + " )"), 1u) << log;
  EXPECT_EQ(count(" disconnected"), 0u) << log;
}

// A window manager that has taken the display's windows and does not answer (stopped, as one just
// starting or hung is) holds the start for ever where SDL shows the window and waits for the manager
// to map it. The session's signal ends the program there, as a close during the start ends it:
// status 0, one line that says why, the game folder let go of.
TEST_F(ProgramDisplayTest, AStartHeldByAWindowManagerThatDoesNotAnswerEndsOnTheSessionsSignal) {
  if (!VirtualDisplay::Available(true)) GTEST_SKIP() << "no Xvfb or openbox";
  VirtualDisplay display;
  ASSERT_TRUE(display.Start(dir_));
  ASSERT_NO_FATAL_FAILURE(WriteDemo());
  std::vector<std::string> env = ChildEnvironment(dir_, runtime_);
  env.insert(env.end(), {"DISPLAY=" + display.Name(), "SDL_AUDIODRIVER=dummy", "LANG=C.UTF-8"});
  // The manager is stopped once it has taken the root window's substructure (its check window shows).
  Process manager({"openbox"}, dir_, env, dir_ + "/openbox");
  std::string check;
  for (int i = 0; i < 2400 && check.find("window id") == std::string::npos; ++i) {
    if (display.Run({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}, &check) != 0) check.clear();
    if (check.find("window id") == std::string::npos) usleep(25 * 1000);
  }
  ASSERT_NE(check.find("window id"), std::string::npos) << "the window manager did not start";
  ASSERT_EQ(kill(manager.Pid(), SIGSTOP), 0);
  struct Resume {
    pid_t pid;
    ~Resume() { kill(pid, SIGCONT); }
  } resume{manager.Pid()};

  Process run({PLAYER_PROGRAM, "--print-frames"}, game_, env, dir_ + "/run");
  // The game's first frame is drawn as the window thread shows the window, and waits there.
  ASSERT_TRUE(run.WaitForOutput("frame 1 ", 120)) << run.Err();
  ASSERT_EQ(kill(run.Pid(), SIGTERM), 0);
  ASSERT_TRUE(run.WaitFor(60)) << run.Err();
  EXPECT_EQ(run.Wait(), 0) << run.Err();
  EXPECT_EQ(PlayerLines(run.Err()),
            std::vector<std::string>{"player: the display does not answer: the program ends as asked, without its close"})
      << run.Err();
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(game_ + "/.player-lock-holder")));
}

}  // namespace
