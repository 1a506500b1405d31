#include <algorithm>
#include <string>
#include <vector>

#include "draw_fixture.h"
#include "gfx/blit.h"
#include "gfx/layer.h"
#include "platform/video/raster.h"

namespace {
using Rows = std::vector<std::string>;
}  // namespace

TEST_F(DrawTest, GroupingDrawsTheBlitsOfOneSourceTogether) {
  StartMode(kDrawModes[0]);
  DDSURFACEDATA a, b, dst;
  LoadPicture(&a, "a.bmp", {"RR"}, 1);
  LoadPicture(&b, "b.bmp", {"GG"}, 1);
  Blank(&dst, 4, 1, 'N');
  for (int group : {1, 0}) {
    SCOPED_TRACE(group);
    DDFillSurfaceColour(&dst, 'N');
    DDBeginLayer(group);
    DDBlt(&dst, 0, 0, 2, 1, &a, 0, 0, 1);
    DDBlt(&dst, 1, 0, 2, 1, &b, 0, 0, 1);
    DDBlt(&dst, 2, 0, 2, 1, &a, 0, 0, 1);
    EXPECT_EQ(Grid(&dst), (Rows{"NNNN"}));  // queued
    EXPECT_EQ(DDEndLayer(), 1);
    // Grouped: both blits of a, then b on top; in call order the second blit of a covers b.
    EXPECT_EQ(Grid(&dst), (Rows{group ? "RGGR" : "RGRR"}));
  }
  for (DDSURFACEDATA* sd : {&a, &b, &dst}) DDReleaseSurface(sd);
}

TEST_F(DrawTest, ARegisteredCellSortsIntoItsBandAndOtherCellsDoNot) {
  StartMode(kDrawModes[0]);
  DDSURFACEDATA sheet, other, dst;
  LoadPicture(&sheet, "sheet.bmp", {"RG"}, 1);
  LoadPicture(&other, "other.bmp", {"C"}, 1);
  Blank(&dst, 2, 1, 'N');
  for (bool registered : {true, false}) {
    SCOPED_TRACE(registered);
    DDBeginLayer(1);
    if (registered) DDLayerRegisterSourceAt(&sheet, 1, 0);
    DDBlt(&dst, 0, 0, 1, 1, &sheet, 1, 0, 1);  // the registered cell
    DDBlt(&dst, 0, 0, 1, 1, &other, 0, 0, 1);
    DDBlt(&dst, 1, 0, 1, 1, &sheet, 0, 0, 1);  // another cell of the same sheet
    DDBlt(&dst, 1, 0, 1, 1, &other, 0, 0, 1);
    DDEndLayer();
    // Registered: the cell's band puts it after the rest, while the other cell keeps its place
    // after the first blit of `other`. Unregistered: both cells of the sheet come first.
    EXPECT_EQ(Grid(&dst), (Rows{registered ? "GR" : "CC"}));
  }
  for (DDSURFACEDATA* sd : {&sheet, &other, &dst}) DDReleaseSurface(sd);
}

// Many blits from three sheets, one of them registered by source and 40 cells of another by position,
// two or three to each pixel of a row: the row shows the order the layer drew them in, checked against the queue's rule applied blit by blit (the first
// earlier blit of the same source, or of the same cell when that one matched its cell, gives the key;
// a new key is the counter plus the bands of the matching registrations). A second, smaller layer
// draws from the buffers the first left; after a restart of the library layers draw again. Without
// the cells' registrations the blits have only the three keys of their sheets.
TEST_F(DrawTest, GroupingOrdersEveryBlitByTheFirstBlitOfItsSourceOrCell) {
  const std::string kColours = "RGBWYC";
  constexpr int kWidth = 120;
  struct Blit {
    int sheet, sx, x;
    int key = 0, matched = 0;
  };
  bool cells = true;
  auto expected = [&](std::vector<Blit> blits) {
    int counter = 0;
    for (size_t i = 0; i < blits.size(); ++i) {
      Blit& b = blits[i];
      bool keyed = false;
      for (size_t e = 0; e < i && !keyed; ++e) {
        if (blits[e].sheet != b.sheet || (blits[e].matched && blits[e].sx != b.sx)) continue;
        b.key = blits[e].key, b.matched = blits[e].matched, keyed = true;
      }
      if (keyed) continue;
      b.key = counter++;
      if (b.sheet == 2) b.key += 100000;  // registration 0: sheet 2 by source
      if (cells && b.sheet == 0 && b.sx % 2 == 0 && b.sx < 80)  // registrations 1..40: even cells of sheet 0
        b.key += 100000 * (b.sx / 2 + 2), b.matched = 1;
    }
    std::stable_sort(blits.begin(), blits.end(), [](const Blit& a, const Blit& b) { return a.key < b.key; });
    std::string row(kWidth, 'N');
    for (const Blit& b : blits) row[b.x] = kColours[(b.sx + b.sheet) % 6];
    return Rows{row};
  };
  for (int start = 0; start < 2; ++start) {
    SCOPED_TRACE(start);
    StartMode(kDrawModes[0]);
    DDSURFACEDATA sheets[3], dst;
    for (int s = 0; s < 3; ++s) {
      std::string row;
      for (int x = 0; x < 96; ++x) row += kColours[(x + s) % 6];
      LoadPicture(&sheets[s], "sheet" + std::to_string(s) + ".bmp", {row}, 1);
    }
    Blank(&dst, kWidth, 1, 'N');
    uint32_t seed = 7;
    for (auto [count, withCells] : {std::pair{300, true}, std::pair{90, true}, std::pair{300, false}}) {
      SCOPED_TRACE(count);
      cells = withCells;
      // Registered cells of sheet 0 before its first other cell, then blits at random.
      std::vector<Blit> blits;
      for (int i = 0; i <= 20; ++i) blits.push_back({0, i < 20 ? 2 * i : 1, i});
      for (int i = static_cast<int>(blits.size()); i < count; ++i) {
        seed = seed * 1103515245u + 12345u;
        blits.push_back({static_cast<int>(seed >> 16) % 3, static_cast<int>(seed >> 8) % 96, i % kWidth});
      }
      DDFillSurfaceColour(&dst, 'N');
      DDBeginLayer(1);
      DDLayerRegisterSource(&sheets[2]);
      if (cells)
        for (int cell = 0; cell < 80; cell += 2) DDLayerRegisterSourceAt(&sheets[0], cell, 0);
      for (const Blit& b : blits) DDBlt(&dst, b.x, 0, 1, 1, &sheets[b.sheet], b.sx, 0, 1);
      DDEndLayer();
      EXPECT_EQ(Grid(&dst), expected(blits));
    }
    for (DDSURFACEDATA* sd : {&sheets[0], &sheets[1], &sheets[2], &dst}) DDReleaseSurface(sd);
    DDRelease();
  }
}

TEST_F(DrawTest, PausedBlitsAndInnerLayersDrawBeforeTheLayer) {
  StartMode(kDrawModes[0]);
  DDSURFACEDATA a, b, keyed, dst;
  LoadPicture(&a, "a.bmp", {"RR"}, 1);
  LoadPicture(&b, "b.bmp", {"GG"}, 1);
  LoadPicture(&keyed, "keyed.bmp", {"WK"}, 1);
  Blank(&dst, 6, 1, 'N');
  DDBeginLayer(0);
  DDBlt(&dst, 0, 0, 2, 1, &a, 0, 0, 1);
  DDPauseLayer();
  DDBlt(&dst, 0, 0, 2, 1, &b, 0, 0, 1);  // drawn at once
  DDResumeLayer();
  EXPECT_EQ(Grid(&dst), (Rows{"GGNNNN"}));
  DDBeginLayer(0);
  DDBlt(&dst, 2, 0, 2, 1, &b, 0, 0, 1);
  DDBlt(&dst, 4, 0, 2, 1, &keyed, 0, 0, 0);  // an opaque run of a keyed picture clears first
  DDEndLayer();
  EXPECT_EQ(Grid(&dst), (Rows{"GGGGWT"}));
  DDBlt(&dst, 3, 0, 2, 1, &a, 0, 0, 1);
  DDEndLayer();
  EXPECT_EQ(Grid(&dst), (Rows{"RRGRRT"}));
  for (DDSURFACEDATA* sd : {&a, &b, &keyed, &dst}) DDReleaseSurface(sd);
}

TEST_F(DrawTest, TheStackHoldsAHundredLayers) {
  StartMode(kDrawModes[0]);
  for (int i = 0; i < 101; ++i) DDBeginLayer(0);
  EXPECT_EQ(DDLayerCount(), 100);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(DDEndLayer(), 1);
  EXPECT_EQ(DDEndLayer(), 0);
  EXPECT_EQ(DDLayerCount(), 0);
  DDRelease();

  // DirectDraw has no layers: blits draw at once.
  StartMode(kDrawModes[2]);
  DDSURFACEDATA a, dst;
  LoadPicture(&a, "a.bmp", {"RR"}, 1);
  Blank(&dst, 2, 1, 'N');
  DDBeginLayer(1);
  EXPECT_EQ(DDLayerCount(), 0);
  DDBlt(&dst, 0, 0, 2, 1, &a, 0, 0, 1);
  EXPECT_EQ(Grid(&dst), (Rows{"RR"}));
  EXPECT_EQ(DDEndLayer(), 0);
  DDReleaseSurface(&dst);
  DDReleaseSurface(&a);
}

// Blits of a layer in Direct3D that copy one texel a pixel are drawn from their integers; every other
// blit from its vertices. Each shape, keyed and opaque, is drawn both ways into a target, and again
// with every draw sent through the general per-pixel path: the pixels are the same.
TEST_F(DrawTest, LayeredBlitsOfOneTexelAPixelDrawThePixelsOfTheGeneralPath) {
  StartMode(kDrawModes[0]);
  DDSURFACEDATA picture;
  LoadPicture(&picture, "picture.bmp", ShapesPicture(), 1);
  std::vector<BlitShape> shapes(std::begin(kOneTexelShapes), std::end(kOneTexelShapes));
  shapes.insert(shapes.end(), {{"stretched", 1, 8, 17, 9, 3, 2, 8, 4},
                               {"shrunk", 28, 11, 5, 3, 0, 0, 20, 12},
                               {"one pixel", 20, 0, 1, 1, 22, 12, 1, 1}});
  // Draws the layer into a new target: a blit known whole before and after the shape, so that a run
  // holds both kinds; the shape left out when `shape` is null.
  auto draw = [&](const BlitShape* shape, DWORD flags, bool forced) {
    DDSURFACEDATA dst;
    Blank(&dst, 40, 24, 'N');
    video::test::ForceGeneralRaster(forced);
    DDBeginLayer(1);
    DDBlt(&dst, 0, 0, 3, 2, &picture, 1, 1, flags);
    if (shape)
      DDStretchBlt(&dst, shape->x, shape->y, shape->w, shape->h, &picture, shape->sx, shape->sy, shape->sw,
                   shape->sh, flags);
    DDBlt(&dst, 37, 22, 3, 2, &picture, 5, 6, flags);
    DDEndLayer();
    video::test::ForceGeneralRaster(false);
    std::vector<uint32_t> pixels = Read(&dst);
    DDReleaseSurface(&dst);
    return pixels;
  };
  for (DWORD flags : {1u, 0u}) {
    const std::vector<uint32_t> corners = draw(nullptr, flags, false);
    for (const auto& sh : shapes) {
      SCOPED_TRACE(std::string(sh.name) + (flags ? ", keyed" : ", opaque"));
      const std::vector<uint32_t> fast = draw(&sh, flags, false), general = draw(&sh, flags, true);
      ASSERT_EQ(fast.size(), 40u * 24u);
      ASSERT_EQ(general.size(), fast.size());
      int changed = 0;
      for (size_t i = 0; i < fast.size(); ++i) {
        ASSERT_EQ(fast[i], general[i]) << i % 40 << "," << i / 40;
        changed += fast[i] != corners[i];
      }
      EXPECT_GT(changed, 0);  // the shape drew
    }
  }
  DDReleaseSurface(&picture);
}
