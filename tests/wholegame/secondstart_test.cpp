// Starts of the player program beside each other: one copy per game folder, a second start that
// finds the first and asks it to close, a folder held by another program, and files planted where
// a lock could be looked for.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "gamefolder/gamefolder.h"
#include "platform/win/msgbox.h"
#include "platform/win/winapp.h"
#include "shell/winmain.h"
#include "support/game_reset.h"
#include "support/process.h"
#include "support/tempdir.h"
#include "support/window_run.h"
#include "support/xdisplay.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// Two demo games in folders A and B, and a private runtime folder that all the test's starts share.
class SecondStartTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    ResetGameGlobals();
    runtime_ = dir_ + "/run";
    ASSERT_EQ(mkdir(runtime_.c_str(), 0700), 0);
    for (const char* name : {"A", "B"}) {
      const std::string folder = dir_ + "/" + name;
      fs::create_directory(folder);
      fs::current_path(folder);
      GameFolder demo = DemoGame();
      ASSERT_TRUE(WriteGameFolder(demo));
    }
    fs::current_path(dir_);
  }
  void TearDown() override {
    fs::current_path(dir_);
    msgbox::SetRouter(nullptr);
    msgbox::SetHeadless(true);
    msgbox::Reset();
    SetMainWindowOpener(nullptr, nullptr, nullptr);
    UnregisterClassesStandIn();
    ResetGameGlobals();
    TempDirTest::TearDown();
  }
  // The children's environment: their own folders, and the sanitizers' settings of this run.
  std::vector<std::string> Env(bool runtime = true) const {
    return ChildEnvironment(dir_, runtime ? runtime_ : "");
  }
  Process Player(const std::string& folder, int frames, const std::string& outBase,
                 std::vector<std::string> env = {}) {
    if (env.empty()) env = Env();
    return Process({PLAYER_PROGRAM, "--headless", "--frames=" + std::to_string(frames), "--print-frames"},
                   dir_ + "/" + folder, env, dir_ + "/" + outBase);
  }
  // WinMain in this process as a start with a display would make it in `folder`, the user answering
  // every box with `answer`; the window cannot be shown, so a start that goes on ends there with a
  // failure, while one that gives way to the first copy or cannot take the lock ends refused.
  std::vector<MessageBoxRecord> StartWithDisplay(const std::string& folder, int answer, int status) {
    fs::current_path(dir_ + "/" + folder);
    std::vector<MessageBoxRecord> boxes;
    msgbox::SetHeadless(false);
    msgbox::SetRouter([&boxes, answer](HWND owner, const char* text, const char* caption, UINT type) {
      boxes.push_back({owner, text, caption, type});
      return answer;
    });
    SetMainWindowOpener([](HWND, int, int) { return false; }, [] {}, [] {});
    UnregisterClassesStandIn();
    EXPECT_EQ(WinMain(nullptr, nullptr, "", 1), status);
    msgbox::SetRouter(nullptr);
    msgbox::SetHeadless(true);
    fs::current_path(dir_);
    return boxes;
  }
  // The player in a window on a virtual display of the test's own (with a window manager, which
  // gives the boxes the keys), started in `folder`.
  Process WindowPlayer(const std::string& folder, const std::string& outBase) {
    if (!display_.Running()) {
      EXPECT_TRUE(display_.Start(dir_, true));
    }
    std::vector<std::string> env = Env();
    env.push_back("DISPLAY=" + display_.Name());
    return Process({PLAYER_PROGRAM, "--print-frames"}, dir_ + "/" + folder, env, dir_ + "/" + outBase);
  }
  // Answers with keys the next box that the process shows in a window of its own (the first at or
  // past byte `from` of its output, once it takes keys); the place past the box's end in the output,
  // npos when none shows or it does not end.
  size_t AnswerBox(Process& p, const std::vector<std::string>& keys, size_t from = 0) {
    const size_t open = WaitForModal(p, "open", "box", from);
    if (open == std::string::npos || display_.WaitForWindow(p.Pid(), 60) == 0 || !display_.Keys(keys))
      return std::string::npos;
    return WaitForModal(p, "end", "box", open);
  }
  // Waits until the process has said the text on standard error; false after a minute.
  static bool WaitForErr(Process& p, const std::string& text) {
    for (const double end = NowSeconds() + 60; NowSeconds() < end; usleep(100 * 1000))
      if (p.Err().find(text) != std::string::npos) return true;
    return false;
  }
  static bool Alive(pid_t pid) { return kill(pid, 0) == 0; }
  std::string runtime_;
  VirtualDisplay display_;
};

TEST_F(SecondStartTest, PlayersInTwoFoldersRunSideBySideToTheirLimits) {
  Process a = Player("A", 180, "a");
  Process b = Player("B", 180, "b");
  ASSERT_GT(a.Pid(), 0);
  ASSERT_GT(b.Pid(), 0);
  EXPECT_EQ(a.Wait(), 0) << a.Err();
  EXPECT_EQ(b.Wait(), 0) << b.Err();
  for (Process* p : {&a, &b}) {
    EXPECT_NE(p->Out().find("frame 180 scene"), std::string::npos) << p->Err();
    EXPECT_EQ(p->Err().find("not started"), std::string::npos) << p->Err();
  }
}

TEST_F(SecondStartTest, ASecondStartFindsTheFirstWhichClosesOnlyWhenAskedWithADisplay) {
  // The first copy is the player installed elsewhere: a copy of the program is recognised, whatever
  // its path.
  const std::string installed = dir_ + "/installed/player";
  fs::create_directories(dir_ + "/installed");
  fs::copy_file(PLAYER_PROGRAM, installed);
  Process first({installed, "--headless", "--frames=100000", "--print-frames"}, dir_ + "/A", Env(),
                dir_ + "/first");
  ASSERT_TRUE(first.WaitForOutput("frame 2 ", 60)) << first.Err();

  // A run without a display ends no other program: it says so, does not start, and its status says
  // that nothing ran.
  Process second = Player("A", 60, "second");
  EXPECT_EQ(second.Wait(), kStartRefused);
  EXPECT_NE(second.Err().find("process " + std::to_string(first.Pid())), std::string::npos) << second.Err();
  EXPECT_NE(second.Err().find("ends no other program"), std::string::npos) << second.Err();
  EXPECT_EQ(second.Out().find("frame"), std::string::npos);
  EXPECT_TRUE(first.Running());

  // A start with a display whose user answers No leaves it too.
  std::vector<MessageBoxRecord> boxes = StartWithDisplay("A", IDNO, kStartRefused);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "二重起動");
  EXPECT_TRUE(first.Running());

  // Yes, in a window: the first copy is asked to close, closes by itself, and the start goes on after
  // it.
  if (!VirtualDisplay::Available(true)) GTEST_SKIP() << "no Xvfb, xdotool, xwininfo or openbox";
  Process windowed = WindowPlayer("A", "windowed");
  ASSERT_NE(AnswerBox(windowed, {"Return"}), std::string::npos) << windowed.Err();
  // It has let go of the folder; it ends on its own, with its normal exit code.
  ASSERT_TRUE(first.WaitFor(60)) << first.Err();
  EXPECT_EQ(first.Wait(), 0) << "closed, not killed: " << first.Err();
  EXPECT_EQ(first.Out().find("frame 100000 "), std::string::npos);
  EXPECT_TRUE(windowed.WaitForOutput("scene 0", 60)) << windowed.Err();
  const std::string record = ReadWholeFile(dir_ + "/A/.player-lock-holder");
  EXPECT_NE(record.find("pid " + std::to_string(windowed.Pid()) + "\n"), std::string::npos)
      << "the record is the new holder's: " << record;
}

// The kernel's start time of a process, as the holder's record gives it.
std::string StartTime(pid_t pid) {
  std::string stat = ReadWholeFile("/proc/" + std::to_string(pid) + "/stat");
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string field;
  for (int i = 3; i <= 22; ++i) fields >> field;
  return field;
}

std::string HolderRecord(pid_t pid, const std::string& start) {
  return "player lock holder\npid " + std::to_string(pid) + "\nstart " + start + "\n";
}

bool FolderLocked(const std::string& folder) {
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  bool held = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) != 0;
  if (fd >= 0) close(fd);
  return held;
}

// Another program holds the folder's lock: flock(1), which runs a sleep while it holds it. Whatever
// the record in the folder says, even when it names that program as it started, the program is
// never sent a close request (which would end it) and the folder is not played, with a display or
// without.
TEST_F(SecondStartTest, AFolderHeldByAnotherProgramIsNeitherEndedNorPlayedWhateverTheAnswer) {
  Process holder({"/usr/bin/flock", "-x", dir_ + "/A", "/bin/sleep", "600"}, dir_, Env(), dir_ + "/holder");
  ASSERT_GT(holder.Pid(), 0);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);  // only a hang fails it
  while (std::chrono::steady_clock::now() < end && !FolderLocked(dir_ + "/A"))
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // The sleep goes with the holder when the test ends.
  const std::string sleeper = ReadWholeFile("/proc/" + std::to_string(holder.Pid()) + "/task/" +
                                            std::to_string(holder.Pid()) + "/children");
  struct EndSleeper {
    pid_t pid;
    ~EndSleeper() {
      if (pid > 0) kill(pid, SIGKILL);
    }
  } endSleeper{std::atoi(sleeper.c_str())};
  const std::string asStarted = HolderRecord(holder.Pid(), StartTime(holder.Pid()));
  auto survived = [&] {
    EXPECT_TRUE(holder.Running()) << "the program holding the folder was ended";
    EXPECT_TRUE(Alive(endSleeper.pid));
    EXPECT_TRUE(FolderLocked(dir_ + "/A"));
  };

  // Without a display: no record, or one that names the holder as it started.
  for (const std::string& record : {std::string(), asStarted}) {
    SCOPED_TRACE(record.empty() ? "no record" : "a record of the holder");
    fs::remove(dir_ + "/A/.player-lock-holder");
    if (!record.empty()) std::ofstream(dir_ + "/A/.player-lock-holder") << record;
    Process headless = Player("A", 60, "headless");
    EXPECT_EQ(headless.Wait(), kStartRefused);
    EXPECT_NE(headless.Err().find("held by another program"), std::string::npos) << headless.Err();
    EXPECT_EQ(headless.Err().find("being played"), std::string::npos) << headless.Err();
    EXPECT_EQ(headless.Out().find("frame"), std::string::npos);
    survived();
  }

  // With a display, Yes cannot take the lock either. A record of a holder left in the folder names a
  // copy only when that process holds the lock now, started when the record says and runs this
  // program: no other process is ever sent a close request.
  Process bystander({"/bin/sleep", "60"}, dir_, Env(), dir_ + "/bystander");
  const struct {
    const char* what;
    std::string record;
  } cases[] = {
      {"no record", ""},
      {"a record of a process that holds no lock", HolderRecord(bystander.Pid(), StartTime(bystander.Pid()))},
      {"a record of the holder with another start", HolderRecord(holder.Pid(), "1")},
      {"a record cut short", "player lock holder\npid " + std::to_string(holder.Pid())},
      {"a record of the holder as it started", asStarted},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(dir_ + "/A/.player-lock-holder");
    if (!c.record.empty()) std::ofstream(dir_ + "/A/.player-lock-holder") << c.record;
    testing::internal::CaptureStderr();
    std::vector<MessageBoxRecord> boxes = StartWithDisplay("A", IDYES, kStartRefused);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("locked by another program"), std::string::npos) << err;
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].caption, "二重起動");
    EXPECT_NE(boxes[1].text.find("別のプログラムがロック"), std::string::npos) << boxes[1].text;
    survived();
    EXPECT_TRUE(bystander.Running());
  }

  // The player itself in a window, the question answered Yes by the keys: the program that holds the
  // folder is told of in a box, which Return closes, and the start ends refused.
  if (!VirtualDisplay::Available(true)) GTEST_SKIP() << "no Xvfb, xdotool, xwininfo or openbox";
  std::ofstream(dir_ + "/A/.player-lock-holder") << asStarted;
  Process windowed = WindowPlayer("A", "windowed");
  const size_t answered = AnswerBox(windowed, {"Return"});
  ASSERT_NE(answered, std::string::npos) << windowed.Err();
  ASSERT_TRUE(WaitForErr(windowed, "locked by another program")) << windowed.Err();
  ASSERT_NE(AnswerBox(windowed, {"Return"}, answered), std::string::npos) << windowed.Err();
  ASSERT_TRUE(windowed.WaitFor(60)) << windowed.Err();
  EXPECT_EQ(windowed.Wait(), kStartRefused) << windowed.Err();
  EXPECT_EQ(windowed.Out().find("frame"), std::string::npos);
  survived();
}

// Where a lock file of the user's was once kept (a private runtime folder, else a folder in the
// user's cache), and its name for a game folder.
std::string OldLockName(const std::string& gameFolder) {
  const std::string name = std::string("ゲーム|") + gameFolder;
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : name) {
    h ^= c;
    h *= 1099511628211ull;
  }
  char buf[40];
  std::snprintf(buf, sizeof buf, "player-%016llx.lock", static_cast<unsigned long long>(h));
  return buf;
}

TEST_F(SecondStartTest, FilesPlantedWhereALockCouldBeKeptNeverLetTwoCopiesPlayOneFolder) {
  struct Trap {
    const char* what;
    bool runtime;  // whether the children have a private runtime folder
    std::function<void(const std::string& home, const std::string& lockPath)> plant;
  };
  const std::string victim = dir_ + "/victim.txt";
  std::vector<Trap> traps = {
      {"a link to another file", true, [&](auto&, auto& lock) { fs::create_symlink(victim, lock); }},
      {"a second name of another file", true, [&](auto&, auto& lock) { fs::create_hard_link(victim, lock); }},
      {"a named pipe", true, [](auto&, auto& lock) { ASSERT_EQ(mkfifo(lock.c_str(), 0600), 0); }},
      {"a folder", true, [](auto&, auto& lock) { fs::create_directory(lock); }},
      {"a cache folder anyone may write", false,
       [](auto& home, auto&) { ASSERT_EQ(chmod((home + "/.cache/player-locks").c_str(), 0777), 0); }},
  };
  // Only the superuser can give a folder away.
  if (getuid() == 0)
    traps.push_back({"a cache folder of another user", false, [](auto& home, auto&) {
                       ASSERT_EQ(chown((home + "/.cache/player-locks").c_str(), 65534, 65534), 0);
                     }});
  for (size_t i = 0; i < traps.size(); ++i) {
    const Trap& trap = traps[i];
    SCOPED_TRACE(trap.what);
    const std::string home = dir_ + "/home-" + std::to_string(i);
    fs::create_directories(home + "/.cache/player-locks");
    chmod((home + "/.cache/player-locks").c_str(), 0700);
    const std::string runtime = home + "/run";
    ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
    std::ofstream(victim) << "keep me";
    const std::string lock = (trap.runtime ? runtime : home + "/.cache/player-locks") + "/" + OldLockName(dir_ + "/A");
    trap.plant(home, lock);
    const std::vector<std::string> env = ChildEnvironment(home, trap.runtime ? runtime : "");

    Process first = Player("A", 100000, "first", env);
    ASSERT_TRUE(first.WaitForOutput("frame 2 ", 60)) << first.Err();
    Process second = Player("A", 60, "second", env);
    EXPECT_EQ(second.Wait(), kStartRefused) << second.Err();
    EXPECT_NE(second.Err().find("not started"), std::string::npos) << second.Err();
    EXPECT_EQ(second.Out().find("frame"), std::string::npos) << "two copies played one folder";
    EXPECT_TRUE(first.Running());
    EXPECT_EQ(ReadWholeFile(victim), "keep me");
  }
}

}  // namespace
