// The player in a real window on a virtual display: its own menu worked by the mouse and the keys at
// every zoom and in full screen, and the place a window is closed at kept over starts, with and
// without a window manager. Clicks and keys reach the program as a mouse and a keyboard send them.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "gamefolder/gamefolder.h"
#include "platform/win/dialogs.h"
#include "shell/wndplacement.h"
#include "support/game_reset.h"
#include "support/process.h"
#include "support/tempdir.h"
#include "support/xdisplay.h"

namespace {

constexpr int kScreenW = 1280, kScreenH = 1024;

class DisplayWindowTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    ResetGameGlobals();
    GameFolder demo = DemoGame();
    ASSERT_TRUE(WriteGameFolder(demo));
  }
  void TearDown() override {
    ResetGameGlobals();
    TempDirTest::TearDown();
  }

  bool StartDisplay(bool windowManager) {
    return display_.Start(dir_, windowManager, std::to_string(kScreenW) + "x" + std::to_string(kScreenH) + "x24");
  }
  Process StartPlayer(const std::vector<std::string>& more = {}) {
    std::vector<std::string> env = ChildEnvironment(dir_);
    env.push_back("DISPLAY=" + display_.Name());
    env.insert(env.end(), more.begin(), more.end());
    return Process({PLAYER_PROGRAM}, dir_, env, dir_ + "/player" + std::to_string(++starts_));
  }
  struct Place {
    int x = 0, y = 0, width = 0, height = 0;
  };
  Place Where(unsigned long window) const {
    Place p;
    display_.Geometry(window, &p.x, &p.y, &p.width, &p.height);
    return p;
  }
  // Waits until the window's client area has the size; false after some seconds.
  bool WaitForSize(unsigned long window, int width, int height) const {
    const double end = NowSeconds() + 30;
    while (NowSeconds() < end) {
      const Place p = Where(window);
      if (p.width == width && p.height == height) return true;
      usleep(50 * 1000);
    }
    return false;
  }
  // A mouse button pressed and released at a point of the screen.
  void ClickAt(int x, int y, int button) const {
    ASSERT_EQ(display_.Run({"xdotool", "mousemove", "--sync", std::to_string(x), std::to_string(y), "click",
                            std::to_string(button)}),
              0);
    usleep(300 * 1000);  // the menu opens, or acts on the click, on the program's next turn
  }
  void Focus(unsigned long window) const {
    display_.Run({"xdotool", "windowfocus", "--sync", std::to_string(window)});
    usleep(200 * 1000);
  }
  // The middle of a menu entry (its number among the entries, separators not counted, with the
  // separator after the zoom sizes) from the menu's top-left, in the picture's pixels.
  static int EntryX() { return DluToPixelsX(6) + 30; }
  static int EntryY(int line, bool pastSeparator) {
    return DluToPixelsY(4 + 12 * line + (pastSeparator ? 5 : 0)) + DluToPixelsY(10) / 2;
  }

  VirtualDisplay display_;
  int starts_ = 0;
};

TEST_F(DisplayWindowTest, TheWindowMenuChoosesByMouseAndKeysAtEveryZoomAndInFullScreen) {
  if (!VirtualDisplay::Available(true)) GTEST_SKIP() << "no Xvfb, xdotool, xwininfo or openbox";
  ASSERT_TRUE(StartDisplay(true));
  Process player = StartPlayer();
  const unsigned long window = display_.WaitForWindow(player.Pid(), 60);
  ASSERT_NE(window, 0u) << player.Err();
  ASSERT_TRUE(WaitForSize(window, 640, 480));
  Focus(window);
  // The report written at the start names the screen's real size.
  EXPECT_NE(ReadWholeFile(dir_ + "/Report_Game.txt").find("Display : (1280,1024)\r\n"), std::string::npos)
      << ReadWholeFile(dir_ + "/Report_Game.txt");

  // 100 %: the menu by the right button, 200 % by the keys (the second entry, Return).
  Place at = Where(window);
  ClickAt(at.x + 100, at.y + 100, 3);
  ASSERT_TRUE(display_.Keys({"Down", "Return"}));
  ASSERT_TRUE(WaitForSize(window, 1280, 960)) << "the keys did not choose 200 %";

  // 200 %: a right click at (400, 400) of the window is (200, 200) of the picture; there the menu
  // opens, and a click on its first entry comes back to 100 %.
  at = Where(window);
  ClickAt(at.x + 400, at.y + 400, 3);
  ClickAt(at.x + 2 * (200 + EntryX()), at.y + 2 * (200 + EntryY(0, false)), 1);
  ASSERT_TRUE(WaitForSize(window, 640, 480)) << "a click on 100 % at 200 % did not choose it";

  // Full screen by the keys: the third entry, past the separator.
  at = Where(window);
  ClickAt(at.x + 100, at.y + 100, 3);
  ASSERT_TRUE(display_.Keys({"Down", "Down", "Return"}));
  ASSERT_TRUE(WaitForSize(window, kScreenW, kScreenH)) << "full screen was not chosen";
  // The picture fills the width twice over, with bars of 32 pixels above and below: the screen's
  // (400, 432) is the picture's (200, 200). The menu opens there; 100 % brings the window back.
  ClickAt(400, 432, 3);
  ClickAt(2 * (200 + EntryX()), 32 + 2 * (200 + EntryY(0, false)), 1);
  ASSERT_TRUE(WaitForSize(window, 640, 480)) << "a click on 100 % in full screen did not choose it";

  // Esc closes the menu and nothing else: the program still runs and its menu still opens.
  at = Where(window);
  ClickAt(at.x + 100, at.y + 100, 3);
  ASSERT_TRUE(display_.Keys({"Escape"}));
  usleep(500 * 1000);
  EXPECT_TRUE(player.Running()) << player.Err();
  ClickAt(at.x + 100, at.y + 100, 3);
  ASSERT_TRUE(display_.Keys({"Down", "Return"}));
  EXPECT_TRUE(WaitForSize(window, 1280, 960));
}

TEST_F(DisplayWindowTest, AWindowClosedWhereItStandsOpensThereAgainOverThreeStarts) {
  for (bool windowManager : {true, false}) {
    SCOPED_TRACE(windowManager ? "with a window manager" : "without a window manager");
    if (!VirtualDisplay::Available(windowManager)) GTEST_SKIP() << "no Xvfb, xdotool, xwininfo or openbox";
    unlink("user_data/Window.dat");
    ASSERT_TRUE(StartDisplay(windowManager));
    Place closedAt;
    for (int start = 0; start < 4; ++start) {
      SCOPED_TRACE(start);
      Process player = StartPlayer();
      const unsigned long window = display_.WaitForWindow(player.Pid(), 60);
      ASSERT_NE(window, 0u) << player.Err();
      ASSERT_TRUE(WaitForSize(window, 640, 480));
      if (start == 0) {
        // The user puts the window somewhere (a window manager puts its frame there).
        // After the first placing has been answered, which would take the window back.
        usleep(2500 * 1000);
        const Place shown = Where(window);
        ASSERT_EQ(display_.Run({"xdotool", "windowmove", std::to_string(window), "100", "150"}), 0);
        const double end = NowSeconds() + 30;
        while (Where(window).x == shown.x && NowSeconds() < end) usleep(50 * 1000);
        usleep(500 * 1000);
        closedAt = Where(window);
        EXPECT_NEAR(closedAt.x, 100, 5) << "the window did not move";
      } else {
        usleep(500 * 1000);  // a window manager's placing has come and been answered
        const Place now = Where(window);
        EXPECT_EQ(now.x, closedAt.x);
        EXPECT_EQ(now.y, closedAt.y);
      }
      // Esc on the title closes the program without a question.
      Focus(window);
      ASSERT_TRUE(display_.Keys({"Escape"}));
      ASSERT_TRUE(player.WaitFor(60)) << player.Err();
      EXPECT_EQ(player.Wait(), 0) << player.Err();
      cWndPlacement saved;
      ASSERT_TRUE(saved.Load("user_data\\Window.dat"));
      EXPECT_EQ(saved.m_nX, closedAt.x);
      EXPECT_EQ(saved.m_nY, closedAt.y);
    }
    display_.Stop();
  }
}

// A machine whose sound device cannot be opened (here a card that does not exist): the player says
// so in one plain line and plays on; the sound library's own errors stay off the terminal.
TEST_F(DisplayWindowTest, NoSoundDeviceIsSaidInOneLine) {
  if (!VirtualDisplay::Available()) GTEST_SKIP() << "no Xvfb, xdotool or xwininfo";
  ASSERT_TRUE(StartDisplay(false));
  Process player = StartPlayer({"SDL_AUDIODRIVER=alsa", "AUDIODEV=hw:99,0"});
  const unsigned long window = display_.WaitForWindow(player.Pid(), 60);
  ASSERT_NE(window, 0u) << player.Err();
  ASSERT_TRUE(WaitForSize(window, 640, 480));
  Focus(window);
  ASSERT_TRUE(display_.Keys({"Escape"}));
  ASSERT_TRUE(player.WaitFor(60)) << player.Err();
  EXPECT_EQ(player.Wait(), 0) << player.Err();
  const std::string err = player.Err();
  EXPECT_EQ(err.find("ALSA lib"), std::string::npos) << err;
  const std::string line = "sound: no sound device could be opened (";
  const size_t at = err.find(line);
  ASSERT_NE(at, std::string::npos) << err;
  EXPECT_EQ(err.find(line, at + 1), std::string::npos) << "said more than once:\n" << err;
  EXPECT_NE(err.find("the game plays without sound\n", at), std::string::npos) << err;
}

}  // namespace
