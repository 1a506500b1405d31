// The window's menu of the player in a real window on a virtual display: it opens with the window's
// current size (or full screen) highlighted, where the keys act, so that Return keeps it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gamefolder/gamefolder.h"
#include "platform/win/dialogs.h"
#include "support/process.h"
#include "support/tempdir.h"
#include "support/window_run.h"
#include "support/xdisplay.h"

namespace {

// The colour a menu's highlighted entry is filled with.
constexpr uint32_t kMenuHighlight = 0xBED7F5;
// The menu's entries on this screen: 100 %, 200 %, then full screen past a separator.
constexpr int kEntries = 3, kSizes = 2;
// The picture's point where the menu opens.
constexpr int kMenuX = 100, kMenuY = 100;

class WindowMenuTest : public WindowTest {
 protected:
  // The right button on the picture's menu point opens the menu there (the picture shows at `scale`
  // from the screen's point `origin`); the entry highlighted once it shows (0 first; -1: none). The
  // menu may still be drawing after its "modal open": the screen is read until it shows `want`
  // highlighted, or for half a minute (then the entry last seen).
  int OpenMenu(Process& player, const Place& origin, int scale, int want) {
    shown_ = OpenMenuAt(player, origin.x + scale * kMenuX, origin.y + scale * kMenuY);
    EXPECT_NE(shown_, std::string::npos) << "the menu did not open\n" << player.Err();
    if (shown_ == std::string::npos) return -1;
    int seen = Highlighted(origin, scale);
    for (const double end = NowSeconds() + 30; seen != want && NowSeconds() < end; usleep(50 * 1000))
      seen = Highlighted(origin, scale);
    return seen;
  }
  // The entry whose line shows the highlight, read from the screen; -1 for none.
  int Highlighted(const Place& origin, int scale) const {
    const int left = DluToPixelsX(6), width = scale * DluToPixelsX(88);
    const auto middle = [](int line) {
      return DluToPixelsY(4 + 12 * line + (line >= kSizes ? 5 : 0)) + DluToPixelsY(10) / 2;
    };
    std::vector<uint32_t> menu;
    const int height = scale * middle(kEntries - 1) + 1;
    if (!display_.Pixels(origin.x + scale * (kMenuX + left), origin.y + scale * kMenuY, width, height, &menu))
      return -1;
    for (int line = 0; line < kEntries; ++line) {
      const uint32_t* row = &menu[static_cast<size_t>(scale * middle(line)) * width];
      // The entry's text and mark cover part of its line; the rest of it shows the highlight.
      if (std::count(row, row + width, kMenuHighlight) > width / 4) return line;
    }
    return -1;
  }

  size_t shown_ = 0;  // the place in the player's output past the menu's open line
};

TEST_F(WindowMenuTest, TheMenuOpensOnTheCurrentSizeAndReturnKeepsIt) {
  if (!VirtualDisplay::Available() || !VirtualDisplay::CanReadPixels())
    GTEST_SKIP() << "no Xvfb, xdotool, xwininfo or ImageMagick";
  GameFolder demo = DemoGame();
  ASSERT_TRUE(WriteGameFolder(demo));
  ASSERT_TRUE(display_.Start(dir_, false, std::to_string(kTestScreenW) + "x" + std::to_string(kTestScreenH) + "x24"));
  Process player = StartPlayer();
  const unsigned long window = display_.WaitForWindow(player.Pid(), 60);
  ASSERT_NE(window, 0u) << player.Err();
  ASSERT_TRUE(WaitForSize(window, 640, 480));
  Focus(window);

  // At 100 % the menu opens on 100 %; Down and Return choose 200 %.
  Place at = Where(window);
  EXPECT_EQ(OpenMenu(player, at, 1, 0), 0);
  ASSERT_TRUE(KeysInMenu(player, shown_, {"Down", "Return"}));
  ASSERT_TRUE(WaitForSize(window, 1280, 960)) << "200 % was not chosen";

  // At 200 % it opens on 200 %, and Return keeps it: the menu opened again still shows it current.
  at = Where(window);
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    EXPECT_EQ(OpenMenu(player, at, 2, 1), 1) << "the menu at 200 % opened on another entry";
    ASSERT_TRUE(KeysInMenu(player, shown_, {"Return"}));
    const Place now = Where(window);
    EXPECT_EQ(now.width, 1280);
    EXPECT_EQ(now.height, 960);
  }

  // Full screen: the picture twice over, with bars of 32 pixels above and below; the menu opens on
  // full screen, and Esc leaves it so.
  OpenMenu(player, at, 2, 1);
  ASSERT_TRUE(KeysInMenu(player, shown_, {"Down", "Return"}));
  ASSERT_TRUE(WaitForSize(window, kTestScreenW, kTestScreenH)) << "full screen was not chosen";
  const Place screen{0, 32, kTestScreenW, kTestScreenH};
  EXPECT_EQ(OpenMenu(player, screen, 2, 2), 2);
  ASSERT_TRUE(KeysInMenu(player, shown_, {"Escape"}));
  EXPECT_TRUE(player.Running()) << player.Err();
  const Place now = Where(window);
  EXPECT_EQ(now.width, kTestScreenW);
  EXPECT_EQ(now.height, kTestScreenH);
}

}  // namespace
