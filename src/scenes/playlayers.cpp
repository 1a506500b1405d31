// The play view's background and foreground layers, its map cells, the pictures that commands show,
// the status bar and the stage time.
#include <cmath>
#include <cstdint>

#include "core/text.h"
#include "core/timing.h"
#include "gamedata/savedata.h"
#include "gamedata/systemdata.h"
#include "gfx/blit.h"
#include "gfx/fill.h"
#include "gfx/font.h"
#include "gfx/globals.h"
#include "gfx/keptrows.h"
#include "gfx/layer.h"
#include "gfx/screenfx.h"
#include "gfx/surface.h"
#include "objects/objdraw.h"
#include "objects/objlists.h"
#include "scenes/app.h"
#include "scenes/requests.h"
#include "scenes/sceneplay.h"
#include "scenes/surfacesets.h"
#include "stagedata/mapcell.h"
#include "stagedata/stagedata.h"

namespace {

// Caps the rows and columns `TileLayer` visits: a picture 0 pixels wide never advances x, and the
// guard stops its row after 1000 blits.
constexpr int kTileGuard = 1000;
// The block loop visits this many columns and rows, starting from the cell under the scroll
// position.
constexpr int kViewColumns = 21;
constexpr int kViewRows = 16;
// Ten 32-pixel cells, taken off the scroll position before a layer's rate is applied.
constexpr int kMarginPx = 10 * 32;

// With `lpDTCon` present, a surface exists when it has an `lpDT`; otherwise it needs a DirectDraw
// surface behind `lpDDData`.
bool SurfaceExists(const DDSURFACEDATA& sd) {
  return lpDTCon ? sd.lpDT != nullptr : (sd.lpDDData && sd.lpDDData->lpDDSurface);
}

// The offset kept within one picture size, whatever the speed.
void WrapOffset(double& offset, int size) {
  // A size of zero or less leaves the offset alone. `fmod` keeps the sign, so -70 with size 64
  // becomes -6 and then 58.
  if (size <= 0) return;
  offset = std::fmod(offset, size);
  if (offset < 0) offset += size;
}

// start modulo size, made non-negative.
int Modulo(double start, int size) {
  // The start is truncated toward zero before the remainder is taken: -70.5 with size 64 gives
  // -70, then -6, then 58. The 64-bit remainder keeps large starts from overflowing an int.
  if (size <= 0) return 0;
  const int64_t m = static_cast<int64_t>(start) % size;
  return static_cast<int>(m < 0 ? m + size : m);
}

// Only the first row and column start at the offsets (u, o), so the first tile is partial and each
// later one is whole. With width 100 and u 30, the first blit is 70 wide at x 0 and the next
// starts at x 70. `u` and `o` must lie inside the picture, which `Modulo` ensures.
void TileLayer(DDSURFACEDATA* target, DDSURFACEDATA* pic, int u, int o, DWORD flags) {
  const int w = pic->nWidth, h = pic->nHeight;
  DDBeginLayer(0);
  int y = 0;
  for (int row = 0; y < kViewH && row < kTileGuard; ++row) {
    const int sy = row == 0 ? o : 0;
    const int hh = h - sy;
    int x = 0;
    for (int col = 0; x <= kViewW - 1 && col < kTileGuard; ++col) {
      const int sx = col == 0 ? u : 0;
      DDBlt(target, x, y, w - sx, hh, pic, sx, sy, flags);
      x += w - sx;
    }
    y += hh;
  }
  DDEndLayer();
}

// The status items in their order: total score, stage score, HP, SP, lives.
enum { kTotalScore = 0, kStageScore = 1, kHP = 2, kSP = 3, kLives = 4, kStatusRows = 5 };
constexpr int kGaugeW = 50;

// `maxValue` is zeroed first so only HP and SP report a maximum; without a hero both read 0 with
// maximum 0. The default branch covers lives.
int StatusValue(int row, int* maxValue) {
  const cCharaBase* hero = GetHero();
  *maxValue = 0;
  switch (row) {
    case kTotalScore: return g_SaveData.m_nTotalScore;
    case kStageScore: return g_SaveData.m_nScore;
    case kHP:
      if (!hero) return 0;
      *maxValue = hero->m_Chara.m_nMaxHP;
      return hero->m_nHP;
    case kSP:
      if (!hero) return 0;
      *maxValue = hero->m_Chara.m_nMaxSP;
      return hero->m_nSP;
    default: return g_SaveData.m_nLife;
  }
}

// An icon takes one 16-pixel cell in place of the name.
int LabelWidth(const cSysItem& item) { return item.m_bIcon ? 16 : 16 * SjisCharCount(item.m_strName); }

// HP and SP get a 50-pixel gauge after the label, and the other rows 16 pixels per digit. A
// 3-character name with 6 digits takes 48 + 96 = 144.
int RowWidth(int row, const cSysItem& item) {
  return LabelWidth(item) + (row == kHP || row == kSP ? kGaugeW : 16 * item.m_nDigits);
}

}  // namespace

// The graphic is blitted keyed only when a source was found; overlay kind 1 adds a mark-sheet cell
// over it.
void DrawCell(const cMapCell& cell, DDSURFACEDATA* target, int x, int y) {
  cDrawSource src;
  SelectGraphicSource(src, 0, cell.m_cGraphicKind, cell.m_sGraphic, cell.m_sGraphicSub, nullptr, 0);
  if (src.m_pUse) DDBlt(target, x, y, 32, 32, src.m_pUse, src.m_nSrcX, src.m_nSrcY, 1);
  if (cell.m_cOverlay == 1)
    DDBlt(target, x, y, 32, 32, &g_AppSurface[kMarkSheet], OverlayCellX(cell.m_sOverlay), OverlayCellY(cell.m_sOverlay),
          1);
}

// Automatic scrolling is frozen during the pause. Wrapping keeps each position within one picture,
// so it cannot grow without bound. Only the first 8 layers are used, matching the surfaces from
// `kLayerPicture`.
void cScenePlay::ScrollLayers() {
  if (m_nState == PLAY_PAUSE) return;
  cCheckedVector<cBackLayerData>& layers = g_StageData.m_vBackLayer;
  for (int i = 0; i < layers.Size() && i < 8; ++i) {
    cBackLayerData& l = layers[i];
    const DDSURFACEDATA& pic = g_AppSurface[kLayerPicture + i];
    if (l.m_bAutoX) {
      l.m_dAutoPosX -= l.m_dAutoSpeedX;
      WrapOffset(l.m_dAutoPosX, pic.nWidth);
    }
    if (l.m_bAutoY) {
      l.m_dAutoPosY -= l.m_dAutoSpeedY;
      WrapOffset(l.m_dAutoPosY, pic.nHeight);
    }
  }
}

// Plane 0 must cover the whole view. With no layer shown, or none actually drawn, it is filled
// with `kEmptyColour`, while other planes draw nothing.
int cScenePlay::DrawLayers(DDSURFACEDATA* target, int plane) {
  const cCheckedVector<cBackLayerData>& layers = g_StageData.m_vBackLayer;
  bool anyVisible = false;
  for (const cBackLayerData& l : layers) anyVisible = anyVisible || l.m_bShow;
  if (plane == 0 && !anyVisible) {
    DDFillRect(target, 0, 0, kViewW, kViewH, kEmptyColour);
    return 0;
  }
  int drawn = 0;
  for (int i = 0; i < layers.Size() && i < 8; ++i) {
    const cBackLayerData& l = layers[i];
    if (!l.m_bShow || l.m_nPass != plane) continue;
    if (l.m_bFill) {
      DDFillRect(target, 0, 0, kViewW, kViewH, static_cast<DWORD>(l.m_nColor));
      ++drawn;
      continue;
    }
    DDSURFACEDATA* pic = &g_AppSurface[kLayerPicture + i];
    if (!SurfaceExists(*pic)) continue;
    // A position of 400.6 at rate 0.5 gives trunc(400.6 + 0.5 - 320) = 81, times 0.5 = 40.5, which
    // `Modulo` turns into 40 when the picture is wider than 40.
    double startX = std::trunc(m_ScrollX.m_dPos + 0.5 - kMarginPx) * l.m_dRateX;
    double startY = std::trunc(m_ScrollY.m_dPos - kMarginPx) * l.m_dRateY;
    if (l.m_bAutoX) startX += l.m_dAutoPosX;
    if (l.m_bAutoY) startY += l.m_dAutoPosY;
    // The first layer drawn on plane 0 is blitted with flag 0 and so covers the previous frame;
    // later ones use flag 1. A fill layer counts as drawn, so a picture after it takes flag 1.
    const DWORD flags = plane == 0 && drawn == 0 ? 0 : 1;
    TileLayer(target, pic, Modulo(startX, pic->nWidth), Modulo(startY, pic->nHeight), flags);
    ++drawn;
  }
  if (plane == 0 && drawn == 0) DDFillRect(target, 0, 0, kViewW, kViewH, kEmptyColour);
  return drawn;
}

// Cells start at the one under the scroll position (pos >> 5) and are shifted by its sub-cell part
// (pos & 31). Scroll 100 starts at column 3, drawn at x = -4. Map rows are 1 << `m_nShift` cells
// apart, and the index is 64-bit so the shift cannot overflow. Cells with graphic 0 are skipped.
void cScenePlay::DrawBlocks(DDSURFACEDATA* target, int plane) {
  DDBeginLayer(0);
  DDLayerRegisterSource(&g_AppSurface[kMarkSheet]);
  const int sx = static_cast<int>(m_ScrollX.m_dPos), sy = static_cast<int>(m_ScrollY.m_dPos);
  const int columns = m_ScrollX.m_nMapCells, rows = m_ScrollY.m_nMapCells;
  for (int r = 0; r < kViewRows; ++r) {
    const int row = (sy >> 5) + r;
    if (row < 0 || row >= rows) continue;
    for (int c = 0; c < kViewColumns; ++c) {
      const int col = (sx >> 5) + c;
      if (col < 0 || col >= columns) continue;
      const int64_t index = col + (int64_t{row} << m_ScrollX.m_nShift);
      if (index >= g_MapCells.Size()) continue;
      cMapCell& cell = g_MapCells[static_cast<size_t>(index)];
      if (cell.m_sGraphic == 0 || cell.m_bFront != plane || cell.m_bHidden || !CheckBlockCond(cell)) continue;
      DrawCell(cell, target, 32 * c - (sx & 31), 32 * r - (sy & 31));
    }
  }
  DDEndLayer();
}

// The pictures and their surface and bitmap lists are walked in step and must stay parallel. A
// picture whose `Draw` returns true is only marked while a modal loop runs, for `SweepFinished` to
// remove; otherwise its surface is released and it is erased from all three lists.
void cScenePlay::DrawPictures(DDSURFACEDATA* target, int plane, int flag) {
  auto pic = m_lPicture.begin();
  auto sd = g_lstPictureSD.begin();
  auto bd = g_lstPictureBD.begin();
  while (pic != m_lPicture.end() && sd != g_lstPictureSD.end() && bd != g_lstPictureBD.end()) {
    if (pic->m_nPlane != plane || IsMarkedFinished(&*pic) || !pic->Draw(target, &*sd, flag)) {
      ++pic, ++sd, ++bd;
      continue;
    }
    if (m_nModalDepth > 0) {
      MarkFinished(&*pic);
      ++pic, ++sd, ++bd;
      continue;
    }
    DDReleaseSurface(&*sd);
    pic = m_lPicture.erase(pic);
    sd = g_lstPictureSD.erase(sd);
    bd = g_lstPictureBD.erase(bd);
  }
}

namespace {

// The 20 pixel rows kept for the bar, matching the height of its window blit.
constexpr int kStatusBarRows = 20;

// The status bar's items, drawn.
void DrawStatusItems(DDSURFACEDATA* target) {
  // The first pass sums the shown widths so the rest of 638 pixels is split into shown + 1 equal
  // gaps. Two items of 200 and 238 leave 200, so each gap is 66.
  const cCheckedVector<cSysItem>& items = g_SystemData.m_vItem;
  int shown = 0, widths = 0;
  for (int row = 0; row < kStatusRows && row < items.Size(); ++row) {
    if (!items[row].m_bShow) continue;
    ++shown;
    widths += RowWidth(row, items[row]);
  }
  if (shown == 0) return;
  const int gap = (638 - widths) / (shown + 1);
  DDSURFACEDATA* icons = &g_AppSurface[kAccessorySheet];
  DDBlt(target, 0, 0, 640, 20, &g_AppSurface[kStatusWindow], 0, 0, 1);
  Font& font = g_Font[1];
  int x = gap;
  constexpr int y = 3;
  for (int row = 0; row < kStatusRows && row < items.Size(); ++row) {
    const cSysItem& item = items[row];
    if (!item.m_bShow) continue;
    int maxValue = 0;
    const int value = StatusValue(row, &maxValue);
    const char* name = item.m_strName.c_str();
    if (row == kHP || row == kSP) {
      if (item.m_bIcon) DDBlt(target, x, y, 16, 16, icons, row == kHP ? 32 : 48, 32, 1);
      else font.Printf(target, x, y, "%s", name);
      const int gx = x + LabelWidth(item), column = row == kHP ? 0 : 64;
      DDBlt(target, gx, y, kGaugeW, 16, icons, column, 128, 1);
      // A value of 30 of 60 fills 25 pixels. The product is 64-bit against overflow, and the fill
      // is clamped to 0..50 because values may pass their maximum or go negative.
      int64_t fill = maxValue == 0 ? 0 : int64_t{value} * kGaugeW / maxValue;
      fill = fill < 0 ? 0 : fill > kGaugeW ? kGaugeW : fill;
      // The gauge's fill row comes from the threshold check: 160 when under it, 144 otherwise.
      const int source = g_SystemData.IsUnderThreshold(row, value, maxValue) ? 160 : 144;
      if (fill > 0) DDBlt(target, gx, y, static_cast<int>(fill), 16, icons, column, source, 1);
      if (item.m_bShowValue) g_Font[0].Printf(target, gx, 6, "%d", value);
    } else {
      // Lives equal to `kUnlimitedLife` show "-" in place of a number.
      const bool unlimited = row == kLives && value == kUnlimitedLife;
      const int iconX = row == kTotalScore ? 0 : row == kStageScore ? 16 : 64;
      if (item.m_bIcon) {
        DDBlt(target, x, y, 16, 16, icons, iconX, 32, 1);
        if (unlimited) font.Printf(target, x + 16, y, "-");
        else font.Printf(target, x + 16, y, "%d", value);
      } else if (unlimited) {
        font.Printf(target, x, y, "%s-", name);
      } else {
        font.Printf(target, x, y, "%s%d", name, value);
      }
    }
    x += RowWidth(row, item) + gap;
  }
}

template <typename T>
void AppendBytes(std::string& key, const T& value) {
  // Appends the value's raw bytes; for pointers this is the address, so a replaced font or texture
  // changes the key.
  key.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// All that the status bar shows and draws with: its items, their values, the fonts and the pictures
// and the drawing state its blits take.
std::string StatusBarKey() {
  // Any change in an item, a value, a font or the drawing state changes the key. Each name ends in
  // '\0' so that "ab" then "c" cannot match "a" then "bc".
  std::string key;
  const cCheckedVector<cSysItem>& items = g_SystemData.m_vItem;
  for (int row = 0; row < kStatusRows && row < items.Size(); ++row) {
    const cSysItem& item = items[row];
    int maxValue = 0;
    const int value = StatusValue(row, &maxValue);
    for (int field : {static_cast<int>(item.m_bShow), static_cast<int>(item.m_bIcon), static_cast<int>(item.m_bShowValue),
                      static_cast<int>(item.m_nDigits), value, maxValue,
                      g_SystemData.IsUnderThreshold(row, value, maxValue) ? 1 : 0})
      AppendBytes(key, field);
    key += item.m_strName;
    key += '\0';
  }
  for (const Font* font : {&g_Font[0], &g_Font[1]}) {
    key += font->m_lpszFace ? font->m_lpszFace : "";
    key += '\0';
    for (int field : {font->m_nCharWidth, font->m_nCharHeight, font->m_nCharPitch, font->m_nLineHeight,
                      font->m_nColorNo, font->m_bCenter, font->m_bIcon, font->m_bFastFont})
      AppendBytes(key, field);
    AppendBytes(key, font->m_dwColor);
    AppendBytes(key, font->m_lpD3DXFont);
    AppendBytes(key, font->m_lpIconSD);
  }
  for (const DDSURFACEDATA* sd : {&g_AppSurface[kStatusWindow], &g_AppSurface[kAccessorySheet]}) AppendBytes(key, sd->lpDT);
  if (lpDTCon) {
    AppendBytes(key, lpDTCon->dwDrawColor);
    AppendBytes(key, lpDTCon->dwColorOp);
    AppendBytes(key, lpDTCon->dwAlphaOp);
  }
  return key;
}

}  // namespace

// The bar is the same frame after frame while the values it shows stay: drawn once more over two
// backgrounds, it is shown to depend on nothing under it, and its pixels are kept.
void cScenePlay::DrawStatusBar(DDSURFACEDATA* target) {
  if (!m_bShowStatus) return;
  // Targets other than the back buffer are drawn directly, bypassing the kept rows. A single
  // static cache serves every play scene.
  if (target != &BackBuffer) {
    DrawStatusItems(target);
    return;
  }
  static DDKeptRows kept(kStatusBarRows);
  kept.Draw(StatusBarKey(), [target] { DrawStatusItems(target); });
}

void cScenePlay::DrawStageTime(DDSURFACEDATA* target, int soundFlag) {
  if (m_bTimeStopped) return;
  // The stage time is drawn as 3 digits from the word sheet at (272, 24).
  DDDrawNumber(target, 272, 24, 32, 32, &g_AppSurface[kWordSheet], 0, 160, 1, m_nStageTime, 3, 0, 0);
  // The warning sound needs the sound flag, a time from 1 up to `m_nTimeWarning`, and
  // `EveryNFrames` returning true for this frame.
  if (soundFlag && m_nStageTime >= 1 && m_nStageTime <= g_StageData.m_nTimeWarning &&
      EveryNFrames(2, static_cast<uint32_t>(cApp::m_nFps)))
    PlaySystemSound(13);
}
