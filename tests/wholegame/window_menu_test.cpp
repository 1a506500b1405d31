// The window's menu of the player in a real window on a virtual display: it opens with the window's
// current size (or full screen) highlighted, where the keys act, so that Return keeps it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "gamefolder/gamefolder.h"
#include "platform/win/dialogs.h"
#include "support/process.h"
#include "support/tempdir.h"
#include "support/xdisplay.h"

namespace {

constexpr int kScreenW = 1280, kScreenH = 1024;
// The colour a menu's highlighted entry is filled with.
constexpr uint32_t kHighlight = 0xBED7F5;

class WindowMenuTest : public TempDirTest {
 protected:
  struct Place {
    int x = 0, y = 0, width = 0, height = 0;
  };
  Place Where(unsigned long window) const {
    Place p;
    display_.Geometry(window, &p.x, &p.y, &p.width, &p.height);
    return p;
  }
  // Waits until `done` holds; false after half a minute.
  static bool WaitUntil(const std::function<bool()>& done) {
    const double end = NowSeconds() + 30;
    while (NowSeconds() < end) {
      if (done()) return true;
      usleep(50 * 1000);
    }
    return false;
  }
  bool WaitForSize(unsigned long window, int width, int height) const {
    return WaitUntil([&] {
      const Place p = Where(window);
      return p.width == width && p.height == height;
    });
  }
  // The right button on the picture's point (x, y) opens the menu there; the picture shows at
  // `scale` from the screen's point `origin`. (The click follows the move in the same command; a
  // move that waits to be seen would wait for good where the pointer stands already.)
  void OpenMenu(const Place& origin, int scale, int x, int y) const {
    ASSERT_EQ(display_.Run({"xdotool", "mousemove", std::to_string(origin.x + scale * x),
                            std::to_string(origin.y + scale * y), "click", "3"}),
              0);
  }
  // The entry (0 first; separators not counted, the entries after them `sizes` and on) highlighted
  // in a menu that opened at the picture's (x, y); -1 while none is (no menu shows).
  int Highlighted(const Place& origin, int scale, int x, int y, int entries, int sizes) const {
    const int left = DluToPixelsX(6), width = scale * DluToPixelsX(88);
    const auto middle = [&](int line) {
      return DluToPixelsY(4 + 12 * line + (line >= sizes ? 5 : 0)) + DluToPixelsY(10) / 2;
    };
    std::vector<uint32_t> menu;
    const int height = scale * middle(entries - 1) + 1;
    if (!display_.Pixels(origin.x + scale * (x + left), origin.y + scale * y, width, height, &menu)) return -1;
    for (int line = 0; line < entries; ++line) {
      const uint32_t* row = &menu[static_cast<size_t>(scale * middle(line)) * width];
      // The entry's text and mark cover part of its line; the rest of it shows the highlight.
      if (std::count(row, row + width, kHighlight) > width / 4) return line;
    }
    return -1;
  }

  VirtualDisplay display_;
};

TEST_F(WindowMenuTest, TheMenuOpensOnTheCurrentSizeAndReturnKeepsIt) {
  if (!VirtualDisplay::Available() || !VirtualDisplay::CanReadPixels())
    GTEST_SKIP() << "no Xvfb, xdotool, xwininfo or ImageMagick";
  GameFolder demo = DemoGame();
  ASSERT_TRUE(WriteGameFolder(demo));
  ASSERT_TRUE(display_.Start(dir_, false, std::to_string(kScreenW) + "x" + std::to_string(kScreenH) + "x24"));
  const std::string runtime = dir_ + "/run";
  std::vector<std::string> env = ChildEnvironment(dir_, runtime);
  env.push_back("DISPLAY=" + display_.Name());
  Process player({PLAYER_PROGRAM}, dir_, env, dir_ + "/player");
  const unsigned long window = display_.WaitForWindow(player.Pid(), 60);
  ASSERT_NE(window, 0u) << player.Err();
  ASSERT_TRUE(WaitForSize(window, 640, 480));
  display_.Run({"xdotool", "windowfocus", "--sync", std::to_string(window)});
  // The menu's entries on this screen: 100 %, 200 %, full screen.
  constexpr int kEntries = 3, kSizes = 2, kMenuX = 100, kMenuY = 100;

  // At 100 % the menu opens on 100 %; Down and Return choose 200 %.
  Place at = Where(window);
  OpenMenu(at, 1, kMenuX, kMenuY);
  int lit = -1;
  ASSERT_TRUE(WaitUntil([&] { return (lit = Highlighted(at, 1, kMenuX, kMenuY, kEntries, kSizes)) >= 0; }))
      << "no menu showed\n" << player.Err();
  EXPECT_EQ(lit, 0);
  ASSERT_TRUE(display_.Keys({"Down", "Return"}));
  ASSERT_TRUE(WaitForSize(window, 1280, 960)) << "200 % was not chosen";

  // At 200 % it opens on 200 %, and Return keeps it: the menu opened again still shows it current.
  at = Where(window);
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    OpenMenu(at, 2, kMenuX, kMenuY);
    ASSERT_TRUE(WaitUntil([&] { return (lit = Highlighted(at, 2, kMenuX, kMenuY, kEntries, kSizes)) >= 0; }))
        << "no menu showed\n" << player.Err();
    EXPECT_EQ(lit, 1) << "the menu at 200 % opened on another entry";
    ASSERT_TRUE(display_.Keys({"Return"}));
    ASSERT_TRUE(WaitUntil([&] { return Highlighted(at, 2, kMenuX, kMenuY, kEntries, kSizes) < 0; }))
        << "the menu did not close";
    const Place now = Where(window);
    EXPECT_EQ(now.width, 1280);
    EXPECT_EQ(now.height, 960);
  }

  // Full screen: the picture twice over, with bars of 32 pixels above and below; the menu opens on
  // full screen, and Esc leaves it so.
  OpenMenu(at, 2, kMenuX, kMenuY);
  ASSERT_TRUE(WaitUntil([&] { return Highlighted(at, 2, kMenuX, kMenuY, kEntries, kSizes) == 1; }));
  ASSERT_TRUE(display_.Keys({"Down", "Return"}));
  ASSERT_TRUE(WaitForSize(window, kScreenW, kScreenH)) << "full screen was not chosen";
  const Place screen{0, 32, kScreenW, kScreenH};
  OpenMenu(screen, 2, kMenuX, kMenuY);
  ASSERT_TRUE(WaitUntil([&] { return (lit = Highlighted(screen, 2, kMenuX, kMenuY, kEntries, kSizes)) >= 0; }))
      << "no menu showed\n" << player.Err();
  EXPECT_EQ(lit, 2);
  ASSERT_TRUE(display_.Keys({"Escape"}));
  ASSERT_TRUE(WaitUntil([&] { return Highlighted(screen, 2, kMenuX, kMenuY, kEntries, kSizes) < 0; }));
  EXPECT_TRUE(player.Running()) << player.Err();
  const Place now = Where(window);
  EXPECT_EQ(now.width, kScreenW);
  EXPECT_EQ(now.height, kScreenH);
}

}  // namespace
