// The player in a real window on a virtual display: its own menu worked by the mouse and the keys at
// every zoom and in full screen, and the place a window is closed at kept over starts, with and
// without a window manager. Clicks and keys reach the program as a mouse and a keyboard send them.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "core/exitstatus.h"
#include "gamefolder/gamefolder.h"
#include "platform/text/cp932.h"
#include "platform/win/dialogs.h"
#include "shell/startupsetting.h"
#include "shell/wndplacement.h"
#include "support/game_reset.h"
#include "support/process.h"
#include "support/tempdir.h"
#include "support/window_run.h"
#include "support/xdisplay.h"
#include "wholegame/title_keys.h"

namespace {

constexpr int kScreenW = 1280, kScreenH = 1024;

class DisplayWindowTest : public WindowTest {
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
  // The user drags the window's frame to a point once the window stands where the program put it
  // (`placed`: a window manager's first placing of the frame has been taken back, which would
  // otherwise take the user's move back); the client area's place afterwards.
  Place MoveByUser(unsigned long window, const Place& placed, int x, int y) const {
    EXPECT_TRUE(WaitForPlace(window, placed.x, placed.y)) << Where(window).x << "," << Where(window).y;
    EXPECT_EQ(display_.Run({"xdotool", "windowmove", std::to_string(window), std::to_string(x), std::to_string(y)}), 0);
    WaitForWindowTo(window, [&](const Place& p) { return p.x != placed.x; });
    return Where(window);
  }
  // The window's menu by the right button at a point of the window, then keys in it, then its end.
  void MenuKeys(Process& player, unsigned long window, const std::vector<std::string>& keys) {
    const Place at = Where(window);
    const size_t opened = OpenMenuAt(player, at.x + 100, at.y + 100);
    ASSERT_NE(opened, std::string::npos) << "the menu did not open\n" << player.Err();
    ASSERT_TRUE(KeysInMenu(player, opened, keys)) << "the menu did not end";
  }
  // Esc on the title closes the program without a question; the place saved is `place`.
  void CloseAtTheTitle(Process& player, unsigned long window, const Place& place) const {
    ASSERT_TRUE(player.WaitForOutput("scene 0 ", 120)) << player.Err();
    Focus(window);
    ASSERT_TRUE(display_.Keys({"Escape"}));
    ASSERT_TRUE(player.WaitFor(60)) << player.Err();
    EXPECT_EQ(player.Wait(), 0) << player.Err();
    cWndPlacement saved;
    ASSERT_TRUE(saved.Load("user_data\\Window.dat"));
    EXPECT_EQ(saved.m_nX, place.x);
    EXPECT_EQ(saved.m_nY, place.y);
  }
  std::string WindowName(unsigned long window) const {
    std::string name;
    display_.Run({"xdotool", "getwindowname", std::to_string(window)}, &name);
    while (!name.empty() && name.back() == '\n') name.pop_back();
    return name;
  }
  // A mouse button pressed and released at a point of the screen.
  void ClickAt(int x, int y, int button) const {
    ASSERT_EQ(display_.Run({"xdotool", "mousemove", "--sync", std::to_string(x), std::to_string(y), "click",
                            std::to_string(button)}),
              0);
  }
  // The middle of a menu entry (its number among the entries, separators not counted, with the
  // separator after the zoom sizes) from the menu's top-left, in the picture's pixels.
  static int EntryX() { return DluToPixelsX(6) + 30; }
  // Where a window opens that has no saved place: centred on the screen.
  static Place Centred() { return Place{(kScreenW - 640) / 2, (kScreenH - 480) / 2, 640, 480}; }
  static int EntryY(int line, bool pastSeparator) {
    return DluToPixelsY(4 + 12 * line + (pastSeparator ? 5 : 0)) + DluToPixelsY(10) / 2;
  }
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
  MenuKeys(player, window, {"Down", "Return"});
  ASSERT_TRUE(WaitForSize(window, 1280, 960)) << "the keys did not choose 200 %";

  // 200 %: a right click at (400, 400) of the window is (200, 200) of the picture; there the menu
  // opens, and a click on its first entry comes back to 100 %.
  Place at = Where(window);
  ASSERT_NE(OpenMenuAt(player, at.x + 400, at.y + 400), std::string::npos) << "the menu did not open";
  ClickAt(at.x + 2 * (200 + EntryX()), at.y + 2 * (200 + EntryY(0, false)), 1);
  ASSERT_TRUE(WaitForSize(window, 640, 480)) << "a click on 100 % at 200 % did not choose it";

  // Full screen by the keys: the third entry, past the separator.
  MenuKeys(player, window, {"Down", "Down", "Return"});
  ASSERT_TRUE(WaitForSize(window, kScreenW, kScreenH)) << "full screen was not chosen";
  // The picture fills the width twice over, with bars of 32 pixels above and below: the screen's
  // (400, 432) is the picture's (200, 200). The menu opens there; 100 % brings the window back.
  ASSERT_NE(OpenMenuAt(player, 400, 432), std::string::npos) << "the menu did not open";
  ClickAt(2 * (200 + EntryX()), 32 + 2 * (200 + EntryY(0, false)), 1);
  ASSERT_TRUE(WaitForSize(window, 640, 480)) << "a click on 100 % in full screen did not choose it";

  // Esc closes the menu and nothing else: the program still runs and its menu still opens.
  at = Where(window);
  ASSERT_TRUE(KeysInMenu(player, OpenMenuAt(player, at.x + 100, at.y + 100), {"Escape"})) << "Esc did not close the menu";
  EXPECT_TRUE(player.Running()) << player.Err();
  MenuKeys(player, window, {"Down", "Return"});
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
        closedAt = MoveByUser(window, Centred(), 100, 150);
        EXPECT_NEAR(closedAt.x, 100, 5) << "the window did not move";
      } else {
        // Where it was closed, once a window manager's placing of its frame has been answered.
        EXPECT_TRUE(WaitForPlace(window, closedAt.x, closedAt.y)) << Where(window).x << "," << Where(window).y;
      }
      CloseAtTheTitle(player, window, closedAt);
    }
    display_.Stop();
  }
}

// Under a window manager the window's place follows the user: leaving full screen brings the window
// back where the user had put it, each zoom size is placed from where the window stands before it
// (its horizontal centre and its top kept, then kept on the work area), and the place saved at
// close is where the window stands.
TEST_F(DisplayWindowTest, FullScreenAndTheZoomSizesStartFromWhereTheWindowStands) {
  if (!VirtualDisplay::Available(true)) GTEST_SKIP() << "no Xvfb, xdotool, xwininfo or openbox";
  ASSERT_TRUE(StartDisplay(true));
  unlink("user_data/Window.dat");
  Process player = StartPlayer();
  const unsigned long window = display_.WaitForWindow(player.Pid(), 60);
  ASSERT_NE(window, 0u) << player.Err();
  ASSERT_TRUE(WaitForSize(window, 640, 480));
  const auto zoomed = [](const Place& from, int k) {
    const auto keep = [](int at, int size, int length) { return at < 0 ? 0 : at + size >= length ? length - size : at; };
    return std::pair{keep(from.x + from.width / 2 - k * 320, k * 640, kScreenW), keep(from.y, k * 480, kScreenH)};
  };

  // 200 % from low on the screen, then 100 %: the menu's second entry, then its first (the menu
  // opens on the current size).
  Place from = MoveByUser(window, Centred(), 200, 300);
  Focus(window);
  MenuKeys(player, window, {"Down", "Return"});
  ASSERT_TRUE(WaitForSize(window, 1280, 960));
  auto [x, y] = zoomed(from, 2);
  EXPECT_TRUE(WaitForPlace(window, x, y)) << Where(window).x << "," << Where(window).y;
  from = Where(window);
  MenuKeys(player, window, {"Up", "Return"});
  ASSERT_TRUE(WaitForSize(window, 640, 480));
  std::tie(x, y) = zoomed(from, 1);
  EXPECT_TRUE(WaitForPlace(window, x, y)) << Where(window).x << "," << Where(window).y;

  // The user moves the window, and full screen goes on by the menu's third entry and off by Return
  // on it.
  const Place moved = MoveByUser(window, Place{x, y}, 501, 420);
  EXPECT_NEAR(moved.x, 501, 5) << "the window did not move";
  MenuKeys(player, window, {"Down", "Down", "Return"});
  ASSERT_TRUE(WaitForSize(window, kScreenW, kScreenH));
  ASSERT_TRUE(KeysInMenu(player, OpenMenuAt(player, 400, 432), {"Return"})) << "the menu in full screen";
  ASSERT_TRUE(WaitForSize(window, 640, 480));
  EXPECT_TRUE(WaitForPlace(window, moved.x, moved.y)) << Where(window).x << "," << Where(window).y;

  CloseAtTheTitle(player, window, moved);
}

// With the start-up dialog (Direct3D=2) the window is titled as the game while the dialog shows and
// opens at its saved place after Start; the arrows choose within the drawing modes' group; Cancel,
// Esc and the close button of the window (Alt+F4 asks the window manager) end the start with a
// failure that says why.
TEST_F(DisplayWindowTest, AfterTheStartupDialogTheWindowOpensAtItsSavedPlace) {
  if (!VirtualDisplay::Available(true)) GTEST_SKIP() << "no Xvfb, xdotool, xwininfo or openbox";
  ASSERT_TRUE(StartDisplay(true));
  std::ofstream("System.ini", std::ios::binary) << "WindowMode=1\r\nDirect3D=2\r\nShowFps=0\r\n";
  cWndPlacement place;
  place.m_nX = 300;
  place.m_nY = 200;
  ASSERT_TRUE(place.Save("user_data\\Window.dat"));
  const std::string title = Cp932ToUtf8(DemoGame().system.m_strTitle);

  const struct {
    std::vector<std::string> keys;
    bool start;
    int drawMode;  // the choice kept after Start: 1 Direct3D, 0 DirectDraw
  } answers[] = {
      {{"Return"}, true, 1},
      // The focus from Start to Cancel, to the Direct3D button; the arrows go round the group.
      {{"Tab", "Tab", "Right", "Left", "Up", "Return"}, true, 0},
      {{"Tab", "Return"}, false, 0},
      {{"Escape"}, false, 0},
      {{"alt+F4"}, false, 0},
  };
  for (const auto& answer : answers) {
    SCOPED_TRACE(answer.keys.back() + " after " + answer.keys.front());
    unlink("user_data/Boot.dat");
    Process player = StartPlayer();
    const unsigned long window = display_.WaitForWindow(player.Pid(), 60);
    ASSERT_NE(window, 0u) << player.Err();
    EXPECT_EQ(WindowName(window), title);
    ASSERT_NE(WaitForModal(player, "open", "dialog", 0), std::string::npos) << player.Err();
    Focus(window);
    ASSERT_TRUE(display_.Keys(answer.keys));
    if (!answer.start) {
      ASSERT_TRUE(player.WaitFor(60)) << player.Err();
      EXPECT_EQ(player.Wait(), kExitFailed) << player.Err();
      EXPECT_NE(player.Err().find("the start was cancelled"), std::string::npos) << player.Err();
      continue;
    }
    EXPECT_TRUE(WaitForPlace(window, 300, 200)) << Where(window).x << "," << Where(window).y;
    ASSERT_TRUE(player.WaitForOutput("scene 0", 60)) << player.Err();
    cStartupSetting chosen;
    ASSERT_TRUE(chosen.Load("user_data\\Boot.dat"));
    EXPECT_EQ(chosen.m_nDrawMode, answer.drawMode);
    CloseAtTheTitle(player, window, Place{300, 200});
  }
}

// Under a window manager the window moves as soon as it shows, as the user moves it: by another
// program's move and by a drag of its title bar. Only the manager's own first placing of its frame
// is taken back.
TEST_F(DisplayWindowTest, TheWindowMovesAsSoonAsItShows) {
  if (!VirtualDisplay::Available(true)) GTEST_SKIP() << "no Xvfb, xdotool, xwininfo or openbox";
  ASSERT_TRUE(StartDisplay(true));
  Process player = StartPlayer();
  const unsigned long window = display_.WaitForWindow(player.Pid(), 60);
  ASSERT_NE(window, 0u) << player.Err();
  // The picture shows centred on the screen, the manager's frame round it.
  const int x = Centred().x, y = Centred().y;
  ASSERT_TRUE(WaitForPlace(window, x, y)) << Where(window).x << "," << Where(window).y;
  // At once: another program moves the window (the manager puts the frame's top-left there).
  const double shown = NowSeconds();
  ASSERT_EQ(display_.Run({"xdotool", "windowmove", std::to_string(window), "100", "150"}), 0);
  ASSERT_TRUE(WaitForWindowTo(window, [&](const Place& p) { return p.x != x; }));
  const Place moved = Where(window);
  EXPECT_LT(moved.x, 150);
  EXPECT_LT(moved.y, 200);
  // Then the user drags the title bar, above the picture, 200 pixels right and 100 down.
  const std::string fromX = std::to_string(moved.x + 300), fromY = std::to_string(moved.y - 8);
  ASSERT_EQ(display_.Run({"xdotool", "mousemove", "--sync", fromX, fromY, "mousedown", "1", "sleep", "0.2", "mousemove",
                          std::to_string(moved.x + 310), std::to_string(moved.y), "sleep", "0.2", "mousemove",
                          std::to_string(moved.x + 500), std::to_string(moved.y + 92), "sleep", "0.2", "mouseup",
                          "1"}),
            0);
  // The drag moves the window in three steps: wait for where the last one puts it.
  ASSERT_TRUE(WaitForPlace(window, moved.x + 200, moved.y + 100))
      << "dragged from " << moved.x << "," << moved.y << " to " << Where(window).x << "," << Where(window).y;
  const double done = NowSeconds();
  const Place dragged = Where(window);
  // Nothing takes it back, and the close keeps the place: the program has taken in the drag's
  // moves once it has taken a click that came after them (its window's menu opens and closes).
  ASSERT_TRUE(KeysInMenu(player, OpenMenuAt(player, dragged.x + 100, dragged.y + 100), {"Escape"})) << player.Err();
  const Place after = Where(window);
  EXPECT_EQ(after.x, dragged.x) << "moved within " << done - shown << " s of showing";
  EXPECT_EQ(after.y, dragged.y);
  CloseAtTheTitle(player, window, after);
}

// A second start in the folder being played asks in a window of its own, titled as the question and
// drawn as the game's boxes; the box takes the keys as every box does, and Esc answers No there
// without reaching the copy that plays (which Esc would close at its title).
TEST_F(DisplayWindowTest, ASecondStartsQuestionTakesTheKeysInAWindowOfItsOwn) {
  if (!VirtualDisplay::Available(true)) GTEST_SKIP() << "no Xvfb, xdotool, xwininfo or openbox";
  ASSERT_TRUE(StartDisplay(true));
  Process first = StartPlayer();
  const unsigned long playing = display_.WaitForWindow(first.Pid(), 60);
  ASSERT_NE(playing, 0u) << first.Err();
  ASSERT_TRUE(WaitForSize(playing, 640, 480));
  Focus(playing);

  const struct {
    std::vector<std::string> keys;
    bool yes;
  } answers[] = {{{"Escape"}, false}, {{"Right", "Return"}, false}, {{"Tab", "space"}, false}, {{"Return"}, true}};
  std::vector<Process> plays;  // the copy that plays after a Yes
  for (const auto& answer : answers) {
    SCOPED_TRACE(answer.keys.front());
    Process second = StartPlayer();
    const unsigned long box = display_.WaitForWindow(second.Pid(), 60);
    ASSERT_NE(box, 0u) << second.Err();
    EXPECT_EQ(WindowName(box), Cp932ToUtf8("二重起動"));
    ASSERT_NE(WaitForModal(second, "open", "box", 0), std::string::npos) << second.Err();
    ASSERT_TRUE(display_.Keys(answer.keys));
    if (!answer.yes) {
      ASSERT_TRUE(second.WaitFor(60)) << second.Err();
      EXPECT_EQ(second.Wait(), kExitRefused) << second.Err();
      EXPECT_TRUE(first.Running()) << first.Err();
      continue;
    }
    // Yes: the copy that played closes, and this one plays.
    ASSERT_TRUE(first.WaitFor(60)) << first.Err();
    EXPECT_EQ(first.Wait(), 0) << first.Err();
    EXPECT_TRUE(second.WaitForOutput("scene 0", 60)) << second.Err();
    plays.push_back(std::move(second));
  }

  // A copy that does not answer (stopped here) is not closed: a third start, answered Yes, says so in
  // a box of the same kind, which Return closes.
  ASSERT_EQ(plays.size(), 1u);
  const pid_t stopped = plays.back().Pid();
  kill(stopped, SIGSTOP);
  Process third = StartPlayer();
  const unsigned long question = display_.WaitForWindow(third.Pid(), 60);
  ASSERT_NE(question, 0u) << third.Err();
  const size_t asked = WaitForModal(third, "open", "box", 0);
  ASSERT_NE(asked, std::string::npos) << third.Err();
  ASSERT_TRUE(display_.Keys({"Return"}));
  const size_t answered = WaitForModal(third, "end", "box", asked);
  ASSERT_NE(answered, std::string::npos) << third.Err();
  // The failure is on standard error before its box opens.
  const std::string said = "The running copy did not close: not started.";
  third.WaitForError(said, 60);
  kill(stopped, SIGCONT);
  ASSERT_NE(third.Err().find(said), std::string::npos) << third.Err();
  // The question's window has gone when the failure's box shows.
  ASSERT_NE(WaitForModal(third, "open", "box", answered), std::string::npos) << third.Err();
  const unsigned long failure = display_.WaitForWindow(third.Pid(), 60);
  ASSERT_NE(failure, 0u) << third.Err();
  EXPECT_EQ(WindowName(failure), Cp932ToUtf8("二重起動"));
  const Place drawn = Where(failure);
  EXPECT_EQ(drawn.width, 640) << "not drawn as the game's boxes";
  EXPECT_EQ(drawn.height, 480) << "not drawn as the game's boxes";
  ASSERT_TRUE(display_.Keys({"Return"}));
  ASSERT_TRUE(third.WaitFor(60)) << third.Err();
  EXPECT_EQ(third.Wait(), kExitRefused) << third.Err();
}

// Without a window manager the second start's question opens over the window that plays and takes
// the focus, which pauses the game; once the question has gone, the window shows its last frame
// again, though no new frame comes while it is paused, and the keyboard is back with it.
TEST_F(DisplayWindowTest, AWindowUncoveredShowsItsLastFrameAgainAndTakesTheKeys) {
  if (!VirtualDisplay::Available(false) || !VirtualDisplay::CanReadPixels())
    GTEST_SKIP() << "no Xvfb, xdotool, xwininfo or ImageMagick";
  ASSERT_TRUE(StartDisplay(false));
  Process first = StartPlayer();
  const unsigned long playing = display_.WaitForWindow(first.Pid(), 60);
  ASSERT_NE(playing, 0u) << first.Err();
  ASSERT_TRUE(WaitForSize(playing, 640, 480));
  // The title has faded in and shows its menu.
  ASSERT_TRUE(first.WaitForOutput("scene 0 state 1\n", 120)) << first.Err();
  ASSERT_TRUE(WaitForFramesPast(first, LastFrame(first) + 10, 60)) << first.Err();
  const Place at = Where(playing);
  std::vector<uint32_t> before, after;
  ASSERT_TRUE(display_.Pixels(at.x, at.y, at.width, at.height, &before));
  // The player's pointer rests on the game, which has the keyboard.
  ASSERT_EQ(display_.Run({"xdotool", "mousemove", "--sync", std::to_string(at.x + at.width / 2),
                          std::to_string(at.y + 20)}),
            0);

  Process second = StartPlayer();
  const unsigned long box = display_.WaitForWindow(second.Pid(), 60);
  ASSERT_NE(box, 0u) << second.Err();
  ASSERT_NE(WaitForModal(second, "open", "box", 0), std::string::npos) << second.Err();
  const Place boxAt = Where(box);
  // Without a window manager the keys go to the window under the pointer.
  ASSERT_EQ(display_.Run({"xdotool", "mousemove", "--sync", std::to_string(boxAt.x + boxAt.width / 2),
                          std::to_string(boxAt.y + 10)}),
            0);
  ASSERT_TRUE(display_.Keys({"Escape"}));
  ASSERT_TRUE(second.WaitFor(60)) << second.Err();
  EXPECT_EQ(second.Wait(), kExitRefused) << second.Err();
  // The title's cursor may move a few pixels; the box's picture would cover a sixth of the window.
  // The window shows its frame again once it has taken the display's word that it is uncovered.
  size_t differ = before.size();
  for (const double end = NowSeconds() + 60; differ >= before.size() / 100 && NowSeconds() < end;) {
    ASSERT_TRUE(display_.Pixels(at.x, at.y, at.width, at.height, &after));
    differ = 0;
    for (size_t i = 0; i < before.size(); ++i) differ += before[i] != after[i];
  }
  EXPECT_LT(differ, before.size() / 100) << "the window did not show its frame again";
  ASSERT_TRUE(first.Running()) << first.Err();
  // The keyboard returns to the window under the pointer, and the game there plays on: its title's
  // cursor goes up to the last entry, which ends the program.
  ASSERT_TRUE(ChooseTheTitlesQuitEntry(display_, first))
      << "the first copy took no key after the box (its cursor on " << CursorRow(first) << ")\n" << first.Err();
  ASSERT_TRUE(first.WaitFor(30)) << "the first copy took no key after the box\n" << first.Err();
  EXPECT_EQ(first.Wait(), 0) << first.Err();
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
  // It plays on: its title shows; Esc there closes it.
  ASSERT_TRUE(player.WaitForOutput("scene 0 ", 120)) << player.Err();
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
