#include "draw_fixture.h"
#include "gfx/blit.h"
#include "gfx/keptrows.h"

namespace {
using Rows = std::vector<std::string>;
}  // namespace

// Kept rows show what the drawing makes over any background, frame after frame: drawn while its key
// is new, then copied once the drawing is shown to depend on nothing under it; drawn again for a new
// key or a changed picture, and always where it shows what lies under it or reaches below the rows.
TEST_F(DrawTest, KeptRowsShowWhatTheDrawingMakesOverAnyBackground) {
  StartMode(kDrawModes[0]);
  DDSURFACEDATA bar, holes;
  // Rows as wide as the back buffer: the drawing covers them whole, unless through its hole.
  LoadPicture(&bar, "bar.bmp", {"RGBW" + std::string(636, 'W')}, 1);
  LoadPicture(&holes, "holes.bmp", {"RKBW" + std::string(636, 'W')}, 1);
  DDKeptRows kept(1);
  int draws = 0;
  // One frame over a background of `under`: the rows the drawing touches, and whether it was drawn.
  const auto frame = [&](char under, const std::string& key, DDSURFACEDATA* picture, bool reachBelow = false) {
    DDFillSurfaceColour(&BackBuffer, under);
    const int before = draws;
    kept.Draw(key, [&] {
      ++draws;
      DDBlt(&BackBuffer, 0, 0, 640, 1, picture, 0, 0, 1);
      if (reachBelow) DDBlt(&BackBuffer, 0, 30, 4, 1, picture, 0, 0, 1);
    });
    Rows rows = Grid(&BackBuffer, 0, 0, 5, 1);
    rows.push_back(Grid(&BackBuffer, 0, 30, 5, 1)[0]);
    rows.push_back(draws > before ? "drawn" : "kept");
    return rows;
  };
  // Over backgrounds that change from frame to frame: drawn four frames, drawn over two backgrounds and
  // kept at the fifth, copied from then on.
  for (int n = 0; n < 8; ++n) {
    const char under = n % 2 ? 'Y' : 'C';
    EXPECT_EQ(frame(under, "bar", &bar), (Rows{"RGBWW", std::string(5, under), n < 5 ? "drawn" : "kept"}))
        << n;
  }
  // A drawing that shows what lies under it is drawn every frame.
  for (int n = 0; n < 8; ++n) {
    const char under = n % 2 ? 'Y' : 'C';
    EXPECT_EQ(frame(under, "holes", &holes), (Rows{std::string("R") + under + "BWW", std::string(5, under), "drawn"}))
        << n;
  }
  // A key seen again is drawn again before it is kept again.
  EXPECT_EQ(frame('C', "bar", &bar), (Rows{"RGBWW", "CCCCC", "drawn"}));
  for (int n = 0; n < 5; ++n) frame('Y', "bar", &bar);
  EXPECT_EQ(frame('C', "bar", &bar), (Rows{"RGBWW", "CCCCC", "kept"}));
  // A picture that changes is drawn again, as it is now.
  Put(&bar, {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFFFF0000});
  EXPECT_EQ(frame('C', "bar", &bar), (Rows{"BGRRW", "CCCCC", "drawn"}));
  // A drawing that reaches below the rows is drawn every frame.
  for (int n = 0; n < 8; ++n) EXPECT_EQ(frame('Y', "low", &bar, true), (Rows{"BGRRW", "BGRRY", "drawn"})) << n;
  DDReleaseSurface(&holes);
  DDReleaseSurface(&bar);
}
