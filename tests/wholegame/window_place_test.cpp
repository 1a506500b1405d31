// The player in a window that opens at its saved place, not the centre of the screen: the game's
// picture shows whole in the window with either drawing back end, with and without a window manager,
// and stays there after the window is moved, zoomed and brought back from full screen, a menu over
// it each time. The check is the window's own pixels against the title's picture. A move made while
// a box, dialog or menu is open is the place saved as one made in play.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "gamefolder/gamefolder.h"
#include "platform/video/bmp.h"
#include "shell/wndplacement.h"
#include "support/process.h"
#include "support/tempdir.h"
#include "support/window_run.h"
#include "support/xdisplay.h"

namespace {

constexpr int kPictureW = 640, kPictureH = 480;
// Where the window was closed last time: away from the centre, where a window opens without a place.
constexpr int kSavedX = 100, kSavedY = 120;

// What the user does once the title shows at the saved place.
enum class Step {
  kMove,        // another program moves the window (under a manager, its frame)
  kZoom,        // the window's menu: 200 %, then 100 % (the Direct3D back end has the sizes)
  kFullScreen,  // the window's menu: full screen, then back
};

// The title's picture shows only its backdrop at its top and along its sides (the logo and the
// menu stand in the middle): there the window must show Title.bmp as it is.
bool OnlyBackdrop(int x, int y) { return y < 128 || x < 48 || x >= kPictureW - 48; }

class WindowPlaceTest : public WindowTest {
 protected:
  // The demo game in the test's folder, and the title's picture as the game's files hold it.
  void SetUp() override {
    TempDirTest::SetUp();
    GameFolder demo = DemoGame();
    ASSERT_TRUE(WriteGameFolder(demo));
    ASSERT_TRUE(video::LoadBmpFile("bmp\\Title.bmp", &title_));
    ASSERT_EQ(title_.width, kPictureW);
    ASSERT_EQ(title_.height, kPictureH);
  }

  // The player on the display in a folder set for the back end, its window saved at kSaved.
  Process StartAtSavedPlace(int direct3D, const std::vector<std::string>& args = {}) {
    std::ofstream("System.ini", std::ios::binary)
        << "WindowMode=1\r\nDirect3D=" << direct3D << "\r\nShowFps=0\r\n";
    cWndPlacement place;
    place.m_nX = kSavedX;
    place.m_nY = kSavedY;
    EXPECT_TRUE(place.Save("user_data\\Window.dat"));
    return StartPlayerOn(display_, dir_, dir_, dir_ + "/run", dir_ + "/player" + std::to_string(++starts_), {}, args);
  }

  // The points of the title's backdrop that the window shows otherwise than the title's picture,
  // scaled to the window as the player scales it (whole times, in the middle); -1 when the screen
  // could not be read.
  int Misses(const Place& at) const {
    const int scale = std::max(1, std::min(at.width / kPictureW, at.height / kPictureH));
    const int left = (at.width - kPictureW * scale) / 2, top = (at.height - kPictureH * scale) / 2;
    std::vector<uint32_t> shown;
    if (at.width <= 0 || !display_.Pixels(at.x, at.y, at.width, at.height, &shown)) return -1;
    int misses = 0;
    for (int y = 0; y < kPictureH; ++y)
      for (int x = 0; x < kPictureW; ++x) {
        if (!OnlyBackdrop(x, y)) continue;
        const size_t i = static_cast<size_t>(top + y * scale + scale / 2) * at.width + left + x * scale + scale / 2;
        misses += (shown[i] & 0xFFFFFF) != (title_.ArgbAt(x, y) & 0xFFFFFF);
      }
    return misses;
  }
  // Waits until the window shows the title's picture whole, where the window stands (the title fades
  // in first); false after a minute, with the place and the misses last seen.
  bool WaitForTitle(unsigned long window, Place* at, int* misses) const {
    for (const double end = NowSeconds() + 60; NowSeconds() < end; usleep(100 * 1000)) {
      *at = Where(window);
      *misses = Misses(*at);
      if (*misses == 0) return true;
    }
    return false;
  }
  void ExpectTitleShown(unsigned long window, const char* after) const {
    Place at;
    int misses = -1;
    EXPECT_TRUE(WaitForTitle(window, &at, &misses))
        << "after " << after << ": the window at " << at.x << "," << at.y << " (" << at.width << "x" << at.height
        << ") shows " << misses << " points of the title's backdrop otherwise";
  }

  // The window's menu by the right button at the picture's (200, 40), over the title; the keys once it
  // takes them, then its end.
  void MenuKeys(Process& player, unsigned long window, const std::vector<std::string>& keys) const {
    const Place at = Where(window);
    const int scale = std::max(1, std::min(at.width / kPictureW, at.height / kPictureH));
    Focus(window);
    const size_t opened = OpenMenuAt(player, at.x + (at.width - kPictureW * scale) / 2 + 200 * scale,
                                     at.y + (at.height - kPictureH * scale) / 2 + 40 * scale);
    ASSERT_NE(opened, std::string::npos) << "the window's menu did not open\n" << player.Err();
    ASSERT_TRUE(KeysInMenu(player, opened, keys)) << "the menu did not end";
  }

  video::BmpImage title_;
};

TEST_F(WindowPlaceTest, ThePictureShowsWholeInAWindowAtItsSavedPlaceAndAfterEachChange) {
  if (!VirtualDisplay::Available(true) || !VirtualDisplay::CanReadPixels())
    GTEST_SKIP() << "no Xvfb, xdotool, xwininfo, openbox or ImageMagick";
  const struct {
    int direct3D;
    bool manager;
    std::vector<Step> steps;
  } cases[] = {
      {0, false, {Step::kMove, Step::kFullScreen}},
      {0, true, {Step::kMove, Step::kFullScreen}},
      {1, false, {Step::kMove, Step::kZoom, Step::kFullScreen}},
      {1, true, {Step::kMove, Step::kZoom, Step::kFullScreen}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.direct3D ? "Direct3D" : "DirectDraw") + (c.manager ? ", openbox" : ", no manager"));
    ASSERT_TRUE(display_.Start(dir_, c.manager, std::to_string(kTestScreenW) + "x" + std::to_string(kTestScreenH) + "x24"));
    Process player = StartAtSavedPlace(c.direct3D);
    const unsigned long window = display_.WaitForWindow(player.Pid(), 60);
    ASSERT_NE(window, 0u) << player.Err();
    EXPECT_TRUE(WaitForWindowTo(window, [](const Place& p) { return p.x == kSavedX && p.y == kSavedY; }))
        << Where(window).x << "," << Where(window).y;
    ExpectTitleShown(window, "the start");

    // The full-screen entry follows the sizes where there are sizes; the menu opens on the current
    // entry, so that in full screen Return turns it off.
    const std::vector<std::string> fullScreen =
        c.direct3D ? std::vector<std::string>{"Down", "Down", "Return"} : std::vector<std::string>{"Return"};
    for (Step step : c.steps) {
      if (step == Step::kMove) {
        const Place from = Where(window);
        ASSERT_EQ(display_.Run({"xdotool", "windowmove", std::to_string(window), "520", "410"}), 0);
        ASSERT_TRUE(WaitForWindowTo(window, [&](const Place& p) { return p.x != from.x; })) << "the window did not move";
        ExpectTitleShown(window, "a move");
      } else if (step == Step::kZoom) {
        MenuKeys(player, window, {"Down", "Return"});
        ASSERT_TRUE(WaitForSize(window, 2 * kPictureW, 2 * kPictureH)) << "200 % was not chosen";
        ExpectTitleShown(window, "200 %");
        MenuKeys(player, window, {"Up", "Return"});
        ASSERT_TRUE(WaitForSize(window, kPictureW, kPictureH)) << "100 % was not chosen";
        ExpectTitleShown(window, "200 % and back to 100 %");
      } else {
        MenuKeys(player, window, fullScreen);
        ASSERT_TRUE(WaitForSize(window, kTestScreenW, kTestScreenH)) << "full screen was not chosen";
        ExpectTitleShown(window, "full screen");
        MenuKeys(player, window, {"Return"});
        ASSERT_TRUE(WaitForSize(window, kPictureW, kPictureH)) << "the window did not come back from full screen";
        ExpectTitleShown(window, "full screen and back");
      }
    }

    // Esc on the title ends the program without a question.
    Focus(window);
    ASSERT_TRUE(display_.Keys({"Escape"}));
    ASSERT_TRUE(player.WaitFor(60)) << player.Err();
    EXPECT_EQ(player.Wait(), 0) << player.Err();
    display_.Stop();
  }
}

// The ways into a loop of its own that the window thread runs while the game waits (the dialogs'
// loop, which takes the display's events in the game loop's place).
enum class Loop {
  kQuitQuestion,  // Esc in play
  kWindowMenu,    // the right button on the title
  kReplayChooser,  // the title's replay entry: the file chooser of replays
  kStageChooser,  // the title's free play: the file chooser of stages
  kNameBox,       // the options' ranking name: the box that takes a name
};

// Moves made while such a loop is open are kept as the game loop keeps them: the window is moved
// (as another program or the user's drag moves it) with the loop open, the loop is closed, the
// program quits, and Window.dat holds the place the window was moved to. Each way into a loop with
// both back ends, under a window manager with one and without one with the other.
TEST_F(WindowPlaceTest, AMoveWhileABoxDialogOrMenuIsOpenIsTheSavedPlace) {
  if (!VirtualDisplay::Available(true)) GTEST_SKIP() << "no Xvfb, xdotool, xwininfo or openbox";
  // Where the window is moved to (its frame's top-left under a manager).
  constexpr int kMovedX = 400, kMovedY = 300;
  const struct {
    const char* name;
    Loop loop;
    int direct3D;
    bool manager;
  } cases[] = {
      {"quit question", Loop::kQuitQuestion, 0, false},
      {"quit question", Loop::kQuitQuestion, 1, true},
      {"window menu", Loop::kWindowMenu, 0, true},
      {"window menu", Loop::kWindowMenu, 1, false},
      {"replay chooser", Loop::kReplayChooser, 0, false},
      {"replay chooser", Loop::kReplayChooser, 1, true},
      {"stage chooser", Loop::kStageChooser, 0, true},
      {"stage chooser", Loop::kStageChooser, 1, false},
      {"name box", Loop::kNameBox, 0, false},
      {"name box", Loop::kNameBox, 1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.direct3D ? ", Direct3D" : ", DirectDraw") +
                 (c.manager ? ", openbox" : ", no manager"));
    ASSERT_TRUE(display_.Start(dir_, c.manager, std::to_string(kTestScreenW) + "x" + std::to_string(kTestScreenH) + "x24"));
    // The key script that leads to the loop: into the first stage (a new game in the second slot,
    // three steps right on the world map onto the first entrance, and yes), or down the title's
    // entries and Z (in the options, down to the ranking's name and Z).
    const char* keys = nullptr;
    const char* kind = "dialog";
    switch (c.loop) {
      case Loop::kQuitQuestion:
        keys = "50 90\n80 40\n100 90\n150 39\n153 39\n156 39\n170 38\n175 90\n";
        kind = "box";
        break;
      case Loop::kWindowMenu:
        kind = "menu";
        break;
      case Loop::kReplayChooser:
        keys = "@0 1\n5 40\n10 40\n15 40\n20 40\n25 90\n";
        break;
      case Loop::kStageChooser:
        keys = "@0 1\n5 40\n10 40\n15 40\n20 90\n";
        break;
      case Loop::kNameBox:
        keys = "@0 1\n5 40\n10 40\n15 40\n20 40\n25 40\n30 90\n@5 1\n5 40\n10 40\n15 40\n20 90\n";
        break;
    }
    std::vector<std::string> more;
    if (keys) {
      std::ofstream(dir_ + "/loop.keys") << keys;
      more.push_back("--keys=" + dir_ + "/loop.keys");
    }
    Process player = StartAtSavedPlace(c.direct3D, more);
    const unsigned long window = display_.WaitForWindow(player.Pid(), 60);
    ASSERT_NE(window, 0u) << player.Err();
    // The window stands where the program put it (a manager's first placing of the frame, which the
    // program takes back, is over) before it is moved.
    ASSERT_TRUE(WaitForPlace(window, kSavedX, kSavedY)) << Where(window).x << "," << Where(window).y;

    size_t opened = std::string::npos;
    if (c.loop == Loop::kQuitQuestion) {
      ASSERT_TRUE(player.WaitForOutput("scene 4", 120)) << player.Err();
      ASSERT_TRUE(WaitForFramesPast(player, LastFrame(player) + 30, 60)) << player.Err();
      Focus(window);
      const size_t from = player.Out().size();
      ASSERT_TRUE(display_.Keys({"Escape"}));
      opened = WaitForModal(player, "open", kind, from);
    } else if (c.loop == Loop::kWindowMenu) {
      Focus(window);
      opened = OpenMenuAt(player, kSavedX + 200, kSavedY + 40);
    } else {
      opened = WaitForModal(player, "open", kind, 0, 120);
    }
    ASSERT_NE(opened, std::string::npos) << "the loop did not open\n" << player.Err();

    ASSERT_EQ(display_.Run({"xdotool", "windowmove", std::to_string(window), std::to_string(kMovedX),
                            std::to_string(kMovedY)}),
              0);
    // Until the X server reports the window there (a manager's frame puts the client area a few
    // pixels right and down of the frame's corner).
    ASSERT_TRUE(WaitForWindowTo(window, [&](const Place& p) {
      return p.x >= kMovedX && p.x < kMovedX + 40 && p.y >= kMovedY && p.y < kMovedY + 40;
    })) << "the window did not move: " << Where(window).x << "," << Where(window).y;
    const Place moved = Where(window);

    // The loop is closed: Yes to the question quits; the name box takes its name by Return, the others
    // are cancelled by Esc; and then Esc quits (at the title without a question, elsewhere with Yes
    // to it): the question's box opens, or the program ends.
    Focus(window);
    if (c.loop != Loop::kQuitQuestion) {
      ASSERT_TRUE(display_.Keys({c.loop == Loop::kNameBox ? "Return" : "Escape"}));
      const size_t ended = WaitForModal(player, "end", kind, opened);
      ASSERT_NE(ended, std::string::npos) << "Esc did not close the loop\n" << player.Err();
      ASSERT_TRUE(display_.Keys({"Escape"}));
      opened = WaitForModal(player, "open", "box", ended, 120);
      ASSERT_TRUE(opened != std::string::npos || !player.Running())
          << "Esc neither opened the question nor ended the program\n" << player.Err();
    }
    if (opened != std::string::npos) {
      ASSERT_TRUE(display_.Keys({"Return"}));
    }
    ASSERT_TRUE(player.WaitFor(60)) << "the program did not quit\n" << player.Err();
    EXPECT_EQ(player.Wait(), 0) << player.Err();

    cWndPlacement saved;
    ASSERT_TRUE(saved.Load("user_data\\Window.dat"));
    EXPECT_EQ(saved.m_nX, moved.x);
    EXPECT_EQ(saved.m_nY, moved.y);
    display_.Stop();
  }
}

}  // namespace
