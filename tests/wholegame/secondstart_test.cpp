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
#include <map>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "gamefolder/gamefolder.h"
#include "platform/win/msgbox.h"
#include "platform/win/folderlock.h"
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
    return StartPlayerOn(display_, dir_ + "/" + folder, dir_, runtime_, dir_ + "/" + outBase);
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
  // Answers the box that the process shows in a window of its own with a key, once the box has the
  // keyboard (another copy's window may have had it); false when none shows.
  bool AnswerQuestion(Process& p, const std::string& key) {
    const unsigned long box = display_.WaitForWindow(p.Pid(), 60);
    return box != 0 && display_.Run({"xdotool", "windowactivate", "--sync", std::to_string(box)}) == 0 &&
           display_.Keys({key});
  }
  // Waits until the process has said the text on standard error; false after a minute.
  static bool WaitForErr(Process& p, const std::string& text) { return p.WaitForError(text, 60); }
  // A copy that plays, stopped once it has played two frames: it takes no request until it goes on,
  // as it does when the test is done with it.
  struct StoppedCopy {
    explicit StoppedCopy(Process p) : process(std::move(p)) {
      EXPECT_TRUE(process.WaitForOutput("frame 2 ", 60)) << process.Err();
      EXPECT_EQ(kill(process.Pid(), SIGSTOP), 0);
    }
    ~StoppedCopy() { kill(process.Pid(), SIGCONT); }
    StoppedCopy(const StoppedCopy&) = delete;
    StoppedCopy& operator=(const StoppedCopy&) = delete;
    Process process;
  };
  static bool Alive(pid_t pid) { return kill(pid, 0) == 0; }
  std::string runtime_;
  VirtualDisplay display_;
};

// The fixture's tests that start no display (tests/support/list_suites.cmake).
class HeadlessSecondStartTest : public SecondStartTest {};

TEST_F(HeadlessSecondStartTest, PlayersInTwoFoldersRunSideBySideToTheirLimits) {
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

// Yes in a window, and the running copy does not close (it is stopped): the start waits for it to let
// go of the folder, and the session's signal comes meanwhile. The start ends at once, not started,
// without waiting on and without the box that the copy did not close; the running copy, asked to
// close while it was stopped, closes once it goes on.
TEST_F(SecondStartTest, AStartWaitingForTheRunningCopyToCloseEndsOnTheSessionsSignal) {
  if (!VirtualDisplay::Available(true)) GTEST_SKIP() << "no Xvfb, xdotool, xwininfo or openbox";
  StoppedCopy stopped(Player("A", 100000, "first"));
  ASSERT_FALSE(HasFailure());
  Process& first = stopped.process;
  Process windowed = WindowPlayer("A", "windowed");
  ASSERT_NE(AnswerBox(windowed, {"Return"}), std::string::npos) << windowed.Err();
  ASSERT_EQ(kill(windowed.Pid(), SIGTERM), 0);
  ASSERT_TRUE(windowed.WaitFor(60)) << windowed.Err();
  EXPECT_EQ(windowed.Wait(), kStartRefused) << windowed.Err();
  EXPECT_NE(windowed.Err().find("player: this start was asked to end while it waited for the game folder; not started\n"),
            std::string::npos)
      << windowed.Err();
  EXPECT_EQ(windowed.Err().find("did not close"), std::string::npos) << windowed.Err();
  EXPECT_EQ(windowed.Out().find("frame"), std::string::npos);
  ASSERT_EQ(kill(first.Pid(), SIGCONT), 0);
  ASSERT_TRUE(first.WaitFor(60)) << first.Err();
  EXPECT_EQ(first.Wait(), 0) << "closed, not killed: " << first.Err();
}

// Yes after the running copy ended by itself (its user closed it while the question was up): the
// folder is free, and the start takes it and plays.
TEST_F(SecondStartTest, YesAfterTheRunningCopyEndedByItselfTakesTheFreeFolder) {
  if (!VirtualDisplay::Available(true)) GTEST_SKIP() << "no Xvfb, xdotool, xwininfo or openbox";
  Process first = Player("A", 100000, "first");
  ASSERT_TRUE(first.WaitForOutput("frame 2 ", 60)) << first.Err();
  Process windowed = WindowPlayer("A", "windowed");
  ASSERT_NE(WaitForModal(windowed, "open", "box", 0), std::string::npos) << windowed.Err();
  ASSERT_EQ(kill(first.Pid(), SIGTERM), 0);
  ASSERT_TRUE(first.WaitFor(60)) << first.Err();
  EXPECT_EQ(first.Wait(), 0) << first.Err();

  ASSERT_TRUE(AnswerQuestion(windowed, "Return")) << windowed.Err();
  EXPECT_TRUE(windowed.WaitForOutput("scene 0", 60)) << windowed.Err();
  EXPECT_EQ(windowed.Err().find("not started"), std::string::npos) << windowed.Err();
  const std::string record = ReadWholeFile(dir_ + "/A/.player-lock-holder");
  EXPECT_NE(record.find("pid " + std::to_string(windowed.Pid()) + "\n"), std::string::npos)
      << "the record is the new holder's: " << record;
}

// A running copy that sits in its start-up error box (its system data damaged) ends on the close
// request of a second start as it does on the session's: its box ends unanswered, the copy ends, and
// the second start takes the folder (mended meanwhile) and plays.
TEST_F(SecondStartTest, ACopyInItsStartUpErrorBoxEndsOnTheCloseRequest) {
  if (!VirtualDisplay::Available(true)) GTEST_SKIP() << "no Xvfb, xdotool, xwininfo or openbox";
  const std::string system = dir_ + "/A/data/System.dat";
  const std::string good = ReadWholeFile(system);
  std::ofstream(system, std::ios::binary | std::ios::trunc) << "damaged";
  Process first = WindowPlayer("A", "first");
  ASSERT_NE(WaitForModal(first, "open", "box", 0), std::string::npos) << first.Err();
  ASSERT_NE(first.Err().find("System.dat"), std::string::npos) << first.Err();
  std::ofstream(system, std::ios::binary | std::ios::trunc) << good;

  Process second = WindowPlayer("A", "second");
  ASSERT_NE(WaitForModal(second, "open", "box", 0), std::string::npos) << second.Err();
  ASSERT_TRUE(AnswerQuestion(second, "Return")) << second.Err();
  ASSERT_TRUE(first.WaitFor(60)) << first.Err();
  EXPECT_EQ(first.Signal(), 0) << "closed, not killed";
  EXPECT_EQ(first.Wait(), kStartFailed) << first.Err();
  EXPECT_NE(first.Out().find("modal end box"), std::string::npos) << first.Out();
  EXPECT_TRUE(second.WaitForOutput("scene 0", 60)) << second.Err();
  EXPECT_EQ(second.Err().find("not started"), std::string::npos) << second.Err();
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
  ASSERT_TRUE(FolderLocked(dir_ + "/A")) << "flock did not take the folder";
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

// Every file in the folder and below it, hidden ones too, with its bytes.
using FolderFiles = std::map<std::string, std::string>;
FolderFiles FilesIn(const std::string& folder) {
  FolderFiles files;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.is_regular_file()) files[fs::relative(entry.path(), folder).string()] = ReadWholeFile(entry.path().string());
  return files;
}

// The files added, removed or changed from `before` to `after`, one a line; empty when none.
std::string Changes(const FolderFiles& before, const FolderFiles& after) {
  std::string changes;
  for (const auto& [name, bytes] : after) {
    auto was = before.find(name);
    if (was == before.end())
      changes += "added " + name + "\n";
    else if (was->second != bytes)
      changes += "changed " + name + " (" + std::to_string(was->second.size()) + " -> " +
                 std::to_string(bytes.size()) + " bytes)\n";
  }
  for (const auto& [name, bytes] : before)
    if (!after.count(name)) changes += "removed " + name + "\n";
  return changes;
}

// Whatever stands at the name of the holder's record (or at the name the record is written under
// first) when a start takes the folder: the start makes its record there, never writing through a link
// and removing nothing but an empty folder, and a later start in a window whose user answers Yes
// closes it as any copy. A folder with a file in it is nobody's to remove: the start says at once why
// it has no record, naming the name that folder stands at, and is refused as one that cannot lock
// the folder against a second copy.
TEST_F(SecondStartTest, WhateverStandsAtTheRecordsNameTheStartWritesItsRecordThereOrSaysWhyAtOnce) {
  const std::string record = dir_ + "/A/.player-lock-holder";
  const std::string written = record + ".new";
  const std::string victim = dir_ + "/victim.txt";
  const auto folderWithAFile = [](const std::string& at) {
    fs::create_directory(at);
    std::ofstream(at + "/kept") << "keep me";
  };
  const struct {
    const char* what;
    std::string at;
    std::function<void(const std::string&)> plant;
    bool plays;
  } cases[] = {
      {"an empty file", record, [](const std::string& at) { std::ofstream file(at); }, true},
      {"a link to another file", record, [&](const std::string& at) { fs::create_symlink(victim, at); }, true},
      {"a link to a folder", record, [&](const std::string& at) { fs::create_directory_symlink(dir_ + "/B", at); }, true},
      {"a second name of another file", record, [&](const std::string& at) { fs::create_hard_link(victim, at); }, true},
      {"a named pipe", record, [](const std::string& at) { ASSERT_EQ(mkfifo(at.c_str(), 0600), 0); }, true},
      {"an empty folder", record, [](const std::string& at) { fs::create_directory(at); }, true},
      {"a folder with a file in it", record, folderWithAFile, false},
      {"an empty folder where the record is written first", written,
       [](const std::string& at) { fs::create_directory(at); }, true},
      {"a folder with a file in it where the record is written first", written, folderWithAFile, false},
  };
  const bool window = VirtualDisplay::Available(true);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.what);
    fs::remove_all(record);
    fs::remove_all(written);
    std::ofstream(victim) << "keep me";
    c.plant(c.at);
    const FolderFiles planted = FilesIn(dir_ + "/B");
    Process first = Player("A", 100000, "first" + std::to_string(i));
    const auto leftAlone = [&] {
      EXPECT_EQ(ReadWholeFile(victim), "keep me");
      struct stat st{};
      EXPECT_TRUE(stat(victim.c_str(), &st) == 0 && st.st_nlink == 1) << "the second name is the victim's still";
      EXPECT_EQ(Changes(planted, FilesIn(dir_ + "/B")), "") << "written through the link to a folder";
    };
    if (!c.plays) {
      ASSERT_TRUE(first.WaitFor(60)) << "it plays without its record";
      EXPECT_EQ(first.Wait(), kStartRefused) << first.Err();
      EXPECT_NE(first.Err().find("(.player-lock-holder) cannot be written: a folder with files in it stands at " +
                                 fs::path(c.at).filename().string() + " (Directory not empty)"),
                std::string::npos)
          << first.Err();
      EXPECT_EQ(CountOf(first.Err(), "player: "), 1u) << first.Err();
      EXPECT_EQ(first.Out().find("frame"), std::string::npos);
      EXPECT_EQ(ReadWholeFile(c.at + "/kept"), "keep me");
      EXPECT_FALSE(FolderLocked(dir_ + "/A"));
      continue;
    }
    ASSERT_TRUE(first.WaitForOutput("frame 2 ", 60)) << first.Err();
    struct stat st{};
    EXPECT_TRUE(lstat(record.c_str(), &st) == 0 && S_ISREG(st.st_mode)) << "the record is a file of its own";
    EXPECT_EQ(ReadWholeFile(record), HolderRecord(first.Pid(), StartTime(first.Pid())));
    EXPECT_FALSE(fs::exists(fs::symlink_status(written)));
    leftAlone();

    // Yes, in a window: the copy is asked to close, and the start goes on after it.
    if (!window) continue;
    Process windowed = WindowPlayer("A", "windowed" + std::to_string(i));
    ASSERT_NE(AnswerBox(windowed, {"Return"}), std::string::npos) << windowed.Err();
    ASSERT_TRUE(first.WaitFor(60)) << "not closed: " << windowed.Err();
    EXPECT_EQ(first.Wait(), 0) << "closed, not killed: " << first.Err();
    EXPECT_TRUE(windowed.WaitForOutput("scene 0", 60)) << windowed.Err();
    EXPECT_EQ(ReadWholeFile(record), HolderRecord(windowed.Pid(), StartTime(windowed.Pid())));
    leftAlone();
  }
  if (!window) GTEST_SKIP() << "the Yes in a window not checked: no Xvfb, xdotool, xwininfo or openbox";
}

// A start that does not take the folder touches nothing the running copy keeps there: its run log,
// its record of holding the lock, its saves and settings stay byte for byte, and no file is added.
// The running copy is stopped meanwhile, so that whatever changes was changed by the refused start.
TEST_F(SecondStartTest, ARefusedStartLeavesEveryFileOfTheRunningCopyAsItWas) {
  StoppedCopy stopped(Player("A", 100000, "first"));
  ASSERT_FALSE(HasFailure());
  Process& first = stopped.process;
  const FolderFiles before = FilesIn(dir_ + "/A");
  ASSERT_GT(before.at("Report_Game.txt").size(), 0u);
  ASSERT_EQ(before.count(".player-lock-holder"), 1u);

  Process headless = Player("A", 60, "headless");
  EXPECT_EQ(headless.Wait(), kStartRefused) << headless.Err();
  EXPECT_EQ(Changes(before, FilesIn(dir_ + "/A")), "") << "a start without a display";

  testing::internal::CaptureStderr();
  std::vector<MessageBoxRecord> boxes = StartWithDisplay("A", IDNO, kStartRefused);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("not started"), std::string::npos);
  EXPECT_EQ(boxes.size(), 1u);
  EXPECT_EQ(Changes(before, FilesIn(dir_ + "/A")), "") << "a start whose user answered No";
  EXPECT_TRUE(first.Running());

  // The player in a window, its question answered No with Escape.
  if (!VirtualDisplay::Available(true)) GTEST_SKIP() << "no Xvfb, xdotool, xwininfo or openbox";
  Process windowed = WindowPlayer("A", "windowed");
  ASSERT_NE(WaitForModal(windowed, "open", "box", 0), std::string::npos) << windowed.Err();
  ASSERT_TRUE(AnswerQuestion(windowed, "Escape")) << windowed.Err();
  ASSERT_TRUE(windowed.WaitFor(60)) << windowed.Err();
  EXPECT_EQ(windowed.Wait(), kStartRefused) << windowed.Err();
  EXPECT_EQ(Changes(before, FilesIn(dir_ + "/A")), "") << "a start in a window whose user answered No";
}

// The numbers of the frame lines in what one or more runs printed, in the order of the lines.
std::vector<int> FrameNumbers(const std::string& out) {
  std::istringstream in(out);
  std::vector<int> frames;
  int n = 0;
  for (std::string line; std::getline(in, line);)
    if (std::sscanf(line.c_str(), "frame %d ", &n) == 1) frames.push_back(n);
  return frames;
}

// Where frame numbers printed into one file by several copies show two copies playing at once: a
// frame that is neither the next of the one before nor a copy's first. Empty when they are whole
// runs one after another.
std::string FirstOverlap(const std::vector<int>& frames) {
  int last = 0;
  for (int n : frames) {
    if (n != last + 1 && n != 1) return "frame " + std::to_string(n) + " after frame " + std::to_string(last);
    last = n;
  }
  return "";
}

// Many pairs of starts at once, each pair in a folder of its own: the machine is loaded by them all.
// Both copies of a pair print their frames into one file opened for appending, where the lines stand
// in the order they were written: two copies playing at once leave frames of one between frames of
// the other. A copy plays all its frames (0) or is refused before its first (3); both play, one after
// the other, only when the second's start reached the lock after the first had ended.
TEST_F(HeadlessSecondStartTest, PairsOfStartsAtOnceNeverPlayOneFolderAtTheSameTime) {
  constexpr int kPairs = 8;
  constexpr int kFrames = 60;
  for (int i = 0; i < kPairs; ++i)
    fs::copy(dir_ + "/A", dir_ + "/pair" + std::to_string(i), fs::copy_options::recursive);
  std::vector<Process> copies;
  for (int i = 0; i < kPairs; ++i) {
    const std::string folder = "pair" + std::to_string(i);
    for (const char* copy : {"first", "second"})
      copies.emplace_back(std::vector<std::string>{"/bin/sh", "-c", "exec \"$0\" \"$@\" >>../" + folder + ".frames",
                                                   PLAYER_PROGRAM, "--headless", "--frames=" + std::to_string(kFrames),
                                                   "--print-frames"},
                          dir_ + "/" + folder, Env(), dir_ + "/" + folder + "-" + copy);
  }
  int bothPlayed = 0;
  for (int i = 0; i < kPairs; ++i) {
    SCOPED_TRACE("pair " + std::to_string(i));
    Process& first = copies[2 * i];
    Process& second = copies[2 * i + 1];
    const int codes[] = {first.Wait(), second.Wait()};
    int played = 0;
    for (int code : codes) {
      EXPECT_TRUE(code == 0 || code == kStartRefused) << code << "\n" << first.Err() << second.Err();
      played += code == 0;
    }
    EXPECT_GE(played, 1);
    bothPlayed += played == 2;
    const std::vector<int> frames = FrameNumbers(ReadWholeFile(dir_ + "/pair" + std::to_string(i) + ".frames"));
    EXPECT_EQ(FirstOverlap(frames), "") << "two copies played one folder at the same time";
    EXPECT_EQ(frames.size(), static_cast<size_t>(played * kFrames));
  }
  std::printf("pairs whose copies both played, one after the other: %d of %d\n", bothPlayed, kPairs);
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

TEST_F(HeadlessSecondStartTest, FilesPlantedWhereALockCouldBeKeptNeverLetTwoCopiesPlayOneFolder) {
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
