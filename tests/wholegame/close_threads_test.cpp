// A close that reaches the game's threads while the game thread waits for a thread of its own: the
// stage reader of a test play's second read (the pause menu's first entry, the fade-out, the read
// again), and the ranking list after a name entry that the close came into. The window thread takes
// the close only once that thread is held at its start, and the held thread goes on once the close
// asks it to quit: the game thread and the close then wait for its end together. The run ends as a
// close ends it. And a throw on one of the game's threads ends the run as a failure, said where a
// failure is said.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "gamefolder/gamefolder.h"
#include "platform/win/folderlock.h"
#include "scenes/sceneplay.h"
#include "shell/appdialogs.h"
#include "stagedata/stageload.h"
#include "support/eventually.h"
#include "support/test_logs.h"
#include "wholegame_fixture.h"

namespace {

namespace fs = std::filesystem;

// What the hooks share: the run (its guard ends every hold) and whether the thread is held.
HeadlessRun* g_run = nullptr;
std::atomic<bool> g_held{false};
std::atomic<int> g_reads{0};

// Holds the calling thread until a quit message waits in its queue: the close is stopping it.
void HoldUntilAskedToQuit() {
  g_held = true;
  MSG m;
  while (!PeekMessage(&m, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE) && !g_run->TimedOut()) PauseBetweenLooks();
}

// The reader of the second read is held; the first is the start's.
void HoldTheSecondRead() {
  if (++g_reads == 2) HoldUntilAskedToQuit();
}

void ThrowOnTheRead() { throw std::runtime_error("the reader's own failure"); }

class CloseThreadsTest : public WholeGameTest {
 protected:
  void SetUp() override {
    WholeGameTest::SetUp();
    g_held = false;
    g_reads = 0;
  }
  void TearDown() override {
    SetStageReaderHook(nullptr);
    g_run = nullptr;
    WholeGameTest::TearDown();
  }

  // The window thread leaves a close in its queue, serving the game's requests meanwhile, until the
  // thread is held.
  static void HoldTheCloseUntilAThreadIsHeld(HeadlessRun& run) {
    g_run = &run;
    run.onPump = [&run] {
      MSG m;
      while (!g_held && !run.TimedOut() && PeekMessage(&m, nullptr, WM_CLOSE, WM_CLOSE, PM_NOREMOVE)) Sleep(1);
    };
  }

  // Into a test play of the demo's first stage, then Space, up, Z: the pause menu's first entry ends
  // the play; its fade-out reads the stage again.
  static void LeaveTheTestPlay(HeadlessRun& run) {
    run.frameLimit = 2000;
    Press(run, {{30, VK_SPACE}, {40, VK_UP}, {50, 'Z'}});
  }

  // The demo's story into the first stage, which is cleared; thirty polls into its result, F3 opens
  // the ranking's name entry.
  static void IntoTheNameEntry(HeadlessRun& run, const std::function<void(int poll)>& more) {
    run.frameLimit = 3000;
    Press(run, {{50, 'Z'}, {80, VK_DOWN}, {100, 'Z'}});
    Press(run, {{150, VK_RIGHT}, {153, VK_RIGHT}, {156, VK_RIGHT}, {170, VK_UP}, {175, 'Z'}});
    Hold(run, 280, 520, VK_RIGHT);
    run.onPoll = [&run, more, resultPoll = 0](int poll) mutable {
      if (!resultPoll && g_pScenePlay && g_pScenePlay->m_nState == PLAY_RESULT) resultPoll = poll;
      if (resultPoll && poll == resultPoll + 30) run.keysAtPoll[poll].insert(VK_F3);
      more(poll);
    };
  }

  // The run ended as a close ends it: status 0, no failure told, no thread left running, the
  // game folder let go.
  static void ExpectEndedAsAClose(int status, const std::string& err, bool held = true) {
    EXPECT_EQ(status, 0) << err;
    if (held) {
      EXPECT_TRUE(g_held) << "the close came while no thread was held";
    }
    EXPECT_EQ(err.find("player:"), std::string::npos) << err;
    for (const std::string& line : LogLines("Report_Game.txt"))
      EXPECT_EQ(line.find("did not end when asked"), std::string::npos) << ::testing::PrintToString(LogLines("Report_Game.txt")) << err;
    EXPECT_FALSE(fs::exists(fs::symlink_status(MutexRecordName()))) << "the lock's record was left";
  }
};

TEST_F(CloseThreadsTest, ACloseWhileATestPlayReadsItsStageAgainEndsTheRunAsAClose) {
  GameFolder demo = DemoGame();
  ASSERT_TRUE(WriteGameFolder(demo));
  HeadlessRun run;
  LeaveTheTestPlay(run);
  HoldTheCloseUntilAThreadIsHeld(run);
  SetStageReaderHook(&HoldTheSecondRead);
  testing::internal::CaptureStderr();
  const int status = run.Run(kDemoStagePaths[0], 5);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(g_reads.load(), 2) << "the stage was read again";
  ExpectEndedAsAClose(status, err);
  EXPECT_TRUE(run.Boxes().empty()) << run.Boxes().front().caption;
}

// The close given in the name entry is taken once the ranking list's loop is held, or at once after
// the entry: then the game thread either sees the end begun and starts no loop, or starts it and the
// close stops it.
TEST_F(CloseThreadsTest, ACloseGivenInTheRankingsNameEntryEndsTheRunAsAClose) {
  for (const bool holdTheClose : {true, false}) {
    SCOPED_TRACE(holdTheClose ? "taken while the ranking list is held" : "taken at once");
    GameFolder demo = DemoGame();
    ASSERT_TRUE(WriteGameFolder(demo));
    g_held = false;
    HeadlessRun run;
    g_run = &run;
    // The ranking list shows after the name: its loop is held at its first poll.
    IntoTheNameEntry(run, [](int) {
      if (g_pScenePlay && g_pScenePlay->m_bRankEntered && g_pScenePlay->m_nModalDepth > 0 && !g_held)
        HoldUntilAskedToQuit();
    });
    if (holdTheClose) HoldTheCloseUntilAThreadIsHeld(run);
    // In the name entry: the window is closed, then the name is taken.
    dlg::ScriptStep close;
    close.kind = dlg::ScriptStep::Call;
    close.call = [](HWND) { PostMessage(g_hMainWnd, WM_CLOSE, 0, 0); };
    dlg::ScriptStep ok;
    ok.kind = dlg::ScriptStep::Click;
    ok.id = IDOK;
    run.dialogSteps = {close, ok};
    testing::internal::CaptureStderr();
    const int status = run.Run();
    const std::string err = testing::internal::GetCapturedStderr();
    ExpectEndedAsAClose(status, err, holdTheClose);
    // The only box: the question before quitting, answered yes.
    ASSERT_EQ(run.Boxes().size(), 1u);
    EXPECT_EQ(run.Boxes()[0].type & 0xF, static_cast<UINT>(MB_YESNO));
    ResetGameGlobals();
  }
}

// A throw that nothing on its thread catches, on the game thread in play or on the reader of the
// start's stage: caught at the thread's top, said in the run log and on standard error, and the run
// ends as a failure.
TEST_F(CloseThreadsTest, AThrowOnAGameThreadEndsTheRunAsAFailure) {
  struct Case {
    const char* name;
    bool reader;  // else the game thread, in a frame of play
    const char* what;
  };
  for (const Case& c : {Case{"the game thread", false, "the frame's own failure"},
                        Case{"the stage reader", true, "the reader's own failure"}}) {
    SCOPED_TRACE(c.name);
    GameFolder demo = DemoGame();
    ASSERT_TRUE(WriteGameFolder(demo));
    HeadlessRun run;
    run.frameLimit = 2000;
    if (c.reader) {
      SetStageReaderHook(&ThrowOnTheRead);
    } else {
      run.onFrame = [](int frame) {
        if (frame == 20 && cApp::m_nScene == SCENE_PLAY) throw std::runtime_error("the frame's own failure");
      };
    }
    testing::internal::CaptureStderr();
    const int status = run.Run(kDemoStagePaths[0], 5);
    const std::string err = testing::internal::GetCapturedStderr();
    SetStageReaderHook(nullptr);
    EXPECT_EQ(status, 1) << err;
    const std::string said = std::string("a thread ended on an error it did not catch: ") + c.what;
    EXPECT_NE(err.find("player: " + said + "\n"), std::string::npos) << err;
    const std::vector<std::string> log = LogLines("Report_Game.txt");
    EXPECT_NE(std::find(log.begin(), log.end(), said), log.end()) << ::testing::PrintToString(log);
    EXPECT_FALSE(fs::exists(fs::symlink_status(MutexRecordName()))) << "the lock's record was left";
    ResetGameGlobals();
  }
}

}  // namespace
