// Text, fades and raster effects at 640 x 480 in each back end, each against the baseline of the
// same run: a full-frame colour-keyed blit (and, for text, N keyed 16 x 16 blits in one grouping
// layer).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "alloccount.h"

#include "gfx/blit.h"
#include "gfx/fill.h"
#include "gfx/font.h"
#include "gfx/globals.h"
#include "gfx/init.h"
#include "gfx/layer.h"
#include "gfx/palette.h"
#include "gfx/screenfx.h"
#include "gfx/surface.h"
#include "platform/win/messages.h"
#include "threadtime.h"

namespace {

// A started library with a full-screen keyed picture to blit.
class Library {
 public:
  Library(int backEnd, int depth) {
    hwnd_ = CreateWindowStandIn("EffectsBench");
    // DirectDraw full screen, so that the display takes the depth (a window keeps the desktop's).
    const int windowMode = backEnd == 0 ? 0 : 1;
    ok_ = DDInit(backEnd, hwnd_, 640, 480, depth, 0, windowMode, 1, 60, 0, nullptr, nullptr, 0, 0);
    if (!ok_) return;
    for (int i = 0; i < 256; ++i)
      DDPalette[i] = PALETTEENTRY{static_cast<BYTE>(i), static_cast<BYTE>(255 - i), static_cast<BYTE>(i * 3), 0};
    DDSetTransmit(0, 0, 0);
    DDCreateSurface(&picture_, 640, 480, 1, 0, 0, nullptr, 0);
    for (int y = 0; y < 480; y += 8) DDFillRect(&picture_, (y * 7) % 64, y, 600, 4, static_cast<DWORD>(1 + y % 200));
  }
  ~Library() {
    DDReleaseSurface(&picture_);
    DDRelease();
    DestroyWindowStandIn(hwnd_);
  }
  bool Ok() const { return ok_; }
  DDSURFACEDATA picture_;

 private:
  HWND hwnd_;
  bool ok_ = false;
};

void BM_KeyedBlit(benchmark::State& state) {
  Library lib(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  if (!lib.Ok()) return state.SkipWithError("DDInit failed");
  for (auto _ : state) DDBlt(&BackBuffer, 0, 0, 640, 480, &lib.picture_, 0, 0, 1);
}

// N keyed 16 x 16 cells of one picture in one grouping layer (Direct3D queues and draws them at the
// end, DirectDraw blits each at once). Cells past the 1,200 of a screen start again at the top, so
// that none is clipped away.
class CellsFrame {
 public:
  CellsFrame(Library& lib, int cells) : lib_(lib), cells_(cells) {}
  bool Ok() const { return true; }
  void Draw() {
    DDBeginLayer(1);
    for (int i = 0; i < cells_; ++i)
      DDBlt(&BackBuffer, (i % 40) * 16, (i / 40 % 30) * 16, 16, 16, &lib_.picture_, (i % 32) * 16, (i % 28) * 16, 1);
    DDEndLayer();
  }

 private:
  Library& lib_;
  int cells_;
};

// The cells in one back end: the time grows in proportion to N. Allocations are counted per frame.
void BM_KeyedCells(benchmark::State& state) {
  Library lib(static_cast<int>(state.range(0)), 32);
  if (!lib.Ok()) return state.SkipWithError("DDInit failed");
  const int cells = static_cast<int>(state.range(1));
  CellsFrame frame(lib, cells);
  frame.Draw();  // the layer's buffers made once
  g_allocations = 0;
  for (auto _ : state) {
    t_counting = true;
    frame.Draw();
    t_counting = false;
  }
  state.counters["allocations_per_frame"] =
      static_cast<double>(g_allocations.exchange(0)) / static_cast<double>(std::max<int64_t>(state.iterations(), 1));
  state.SetItemsProcessed(state.iterations() * cells);
}

// 30 lines of 40 characters: ASCII, kana of the fixed list, and kanji outside it.
std::string Page() {
  std::string page;
  int kanji = 0;
  for (int line = 0; line < 30; ++line) {
    for (int i = 0; i < 40; ++i) {
      if (line % 3 == 0) {
        page += static_cast<char>('A' + (line + i) % 26);
      } else if (line % 3 == 1) {
        page.append(DDFixedFullWidthChars + 2 * (70 + (line * 40 + i) % 150), 2);
      } else {
        int n = kanji++;
        page += static_cast<char>(0x8B + n / 188);
        int trail = 0x40 + n % 188;
        page += static_cast<char>(trail >= 0x7F ? trail + 1 : trail);
      }
    }
    page += '\n';
  }
  return page;
}

// The page drawn with a font of the library, its glyph cache on or off.
class TextFrame {
 public:
  TextFrame(Library&, int glyphCache) {
    ok_ = font_.Create("ＭＳ ゴシック", 0, 16, 16, 16, 200, nullptr, 0, 0, nullptr, glyphCache);
  }
  ~TextFrame() { ReleaseFontObject(&font_); }
  bool Ok() const { return ok_; }
  void Draw() { font_.DrawText(&BackBuffer, 0, 0, page_.c_str()); }

 private:
  Font font_;
  const std::string page_ = Page();
  bool ok_ = false;
};

void BM_TextPage(benchmark::State& state) {
  Library lib(static_cast<int>(state.range(0)), 32);
  if (!lib.Ok()) return state.SkipWithError("DDInit failed");
  TextFrame text(lib, static_cast<int>(state.range(1)));
  if (!text.Ok()) return state.SkipWithError("no font");
  text.Draw();  // glyphs added to the sheet and cached once
  for (auto _ : state) text.Draw();
}

// A frame drawn in Direct3D and in DirectDraw in turn within each iteration: the library started in
// one back end, one frame drawn to make its buffers and caches, `frames` frames timed, the library
// released, then the same in the other. The counters give each back end's processor time a frame and
// their ratio, both taken within moments of each other (the cases above run at different times, and
// a burst of load during one of them moves their ratio); each side starts afresh, so that neither
// depends on what ran before it.
template <class Frame, class Arg>
void Direct3DAgainstDirectDraw(benchmark::State& state, int frames, Arg arg) {
  int64_t spent[2] = {};
  for (auto _ : state) {
    for (const int backEnd : {1, 0}) {
      Library lib(backEnd, 32);
      if (!lib.Ok()) return state.SkipWithError("DDInit failed");
      Frame frame(lib, arg);
      if (!frame.Ok()) return state.SkipWithError("the frame cannot be drawn");
      frame.Draw();
      const int64_t start = ThreadNanoseconds();
      for (int i = 0; i < frames; ++i) frame.Draw();
      spent[backEnd] += ThreadNanoseconds() - start;
    }
  }
  const double n = static_cast<double>(frames) * static_cast<double>(std::max<int64_t>(state.iterations(), 1));
  state.counters["direct3d_us"] = static_cast<double>(spent[1]) / n / 1000.0;
  state.counters["directdraw_us"] = static_cast<double>(spent[0]) / n / 1000.0;
  state.counters["ratio"] = spent[0] > 0 ? static_cast<double>(spent[1]) / static_cast<double>(spent[0]) : 0.0;
}

// The cells in both back ends, about the same number of cells timed in each whatever N.
void BM_KeyedCellsDirect3DAgainstDirectDraw(benchmark::State& state) {
  const int cells = static_cast<int>(state.range(0));
  Direct3DAgainstDirectDraw<CellsFrame>(state, std::max(8, 38400 / cells), cells);
}

// The text page, glyph cache on, in both back ends.
void BM_TextPageDirect3DAgainstDirectDraw(benchmark::State& state) {
  Direct3DAgainstDirectDraw<TextFrame>(state, 16, 1);
}

void BM_FadeOutStep(benchmark::State& state) {
  Library lib(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  if (!lib.Ok()) return state.SkipWithError("DDInit failed");
  DDFadeOut(nullptr, 0, 255, 0, 0, 0, 1e-9, nullptr, 0);  // the first step takes the screen copy
  for (auto _ : state) DDFadeOut(nullptr, 0, 255, 0, 0, 0, 1e-9, nullptr, 0);
  DDFadeOut(nullptr, 0, 255, 0, 0, 0, 1.0, nullptr, 1);
}

void BM_WaveRows(benchmark::State& state) {
  Library lib(static_cast<int>(state.range(0)), 32);
  if (!lib.Ok()) return state.SkipWithError("DDInit failed");
  for (auto _ : state) DDWaveBlt(&BackBuffer, 0, 0, 640, 480, 3, 8.0, 0.0, 1, &lib.picture_, 0, 0, 1, 0);
}

void BM_CombRows(benchmark::State& state) {
  Library lib(static_cast<int>(state.range(0)), 32);
  if (!lib.Ok()) return state.SkipWithError("DDInit failed");
  for (auto _ : state) DDCombBlt(&BackBuffer, 0, 0, 640, 480, 1, 4, &lib.picture_, 0, 0, 1, 0);
}

}  // namespace

// Arguments: back end (1 Direct3D, 0 DirectDraw), then depth or cache switch.
BENCHMARK(BM_KeyedBlit)->Args({1, 32})->Args({0, 32})->Args({0, 16})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KeyedCells)
    ->ArgNames({"d3d", "cells"})
    ->ArgsProduct({{1, 0}, {150, 300, 600, 1200, 2400}})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TextPage)->Args({1, 1})->Args({1, 0})->Args({0, 1})->Args({0, 0})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KeyedCellsDirect3DAgainstDirectDraw)
    ->ArgNames({"cells"})
    ->Arg(150)->Arg(300)->Arg(600)->Arg(1200)->Arg(2400)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextPageDirect3DAgainstDirectDraw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FadeOutStep)->Args({1, 32})->Args({0, 32})->Args({0, 16})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WaveRows)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CombRows)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
