// Object drawing: the picture's source on the sheets, the character-effect handlers, the overlay
// mark, the dead object's effect and removal, and the HP and SP gauges.
#include "objects/objdraw.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

#include "gamedata/systemdata.h"
#include "gamedata/systemini.h"
#include "gfx/blit.h"
#include "gfx/drawstate.h"
#include "gfx/effect.h"
#include "gfx/fill.h"
#include "gfx/globals.h"
#include "gfx/pixelfx.h"
#include "gfx/screenfx.h"
#include "objects/charabase.h"
#include "scenes/app.h"
#include "scenes/colorcycle.h"
#include "scenes/surfacesets.h"
#include "stagedata/anime.h"
#include "stagedata/database.h"
#include "stagedata/effectdef.h"

namespace {

// Entries of the fixed bitmap set.
constexpr int kBlockSheet = 2;
constexpr int kCharaSheet = 4;  // sheet k: plain 4 + 2k, mirrored 5 + 2k
constexpr int kCharaSheets = 8;
// Index into g_AppSurface, like every constant here.
constexpr int kItemSheet = 40;
constexpr int kSmallItemSheet = 42;
constexpr int kMarkSheetScaled = 44;
constexpr int kGaugeSheet = 50;
constexpr int kWorkPlain = 68;
constexpr int kWorkSystem = 69;
constexpr int kWorkLarge = 70;
constexpr int kWorkLargeSystem = 71;
constexpr int kAltOffset = 18;  // the alternate copies of the character and shot sheets


// Initial choices for a plain display; SelectObjSurfaces re-chooses these pointers and
// g_pStretchWork from UseAlternate and lpDTCon.
DDSURFACEDATA* g_pMarkSheet = &g_AppSurface[kMarkSheet];
DDSURFACEDATA* g_pEffectWork = &g_AppSurface[kWorkPlain];
DDSURFACEDATA* g_pScaleWork = &g_AppSurface[kWorkLarge];
DDSURFACEDATA* g_pLensWork = &g_AppSurface[kWorkSystem];

// The alternate copies are used only with lpDDCon present and a nonzero palette display mode.
bool UseAlternate() { return lpDDCon != nullptr && DDPaletteDisplayMode != 0; }

// The source rectangle lies on the surface.
bool Fits(const DDSURFACEDATA* s, int x, int y, int w, int h) {
  // A null surface or a zero or negative size also fails, so callers can pass unchecked lookups.
  return s && w > 0 && h > 0 && x >= 0 && y >= 0 && x + w <= s->nWidth && y + h <= s->nHeight;
}

void SetPair(cDrawSource& src, DDSURFACEDATA* plain, DDSURFACEDATA* mirror, DDSURFACEDATA* plainAlt,
             DDSURFACEDATA* mirrorAlt) {
  src.m_pSurface = plain;
  src.m_pMirror = mirror;
  src.m_pSurfaceAlt = plainAlt;
  src.m_pMirrorAlt = mirrorAlt;
}

// The dedicated bitmap n of the stage's list: plain, mirrored and their alternates, or null.
DDSURFACEDATA* DedicatedSurface(int n, int which) {
  // Four surfaces per bitmap, numbered from 1: bitmap 3 with which 2 gives index 10; bitmaps below
  // 1 or past the list give null.
  const int index = (n - 1) * 4 + which;
  if (n < 1 || index >= g_vCharaBmpSD.Size()) return nullptr;
  return &g_vCharaBmpSD[index];
}

int DedicatedCellSize(int n) {
  // The database entry is indexed by n itself, not n - 1; only an entry flagged for large cells
  // with a positive size counts, capped at 16.
  if (n < 1 || n >= g_Database.m_vBmpCharaExc.Size()) return 0;
  const auto& def = g_Database.m_vBmpCharaExc[n];
  return def.m_bLargeCells && def.m_nCellSize > 0 ? std::min(def.m_nCellSize, 16) : 0;
}

// Position of a frame in a dedicated bitmap of cells s x 32 pixels (s 0: 32 pixels, 16 a row).
void DedicatedCell(int frame, int cellSize, int& x, int& y) {
  // Size 0 is treated as 1; size 4 gives 4 cells a row, so frame 5 sits at (128, 128).
  const int s = cellSize > 0 ? cellSize : 1;
  const int perRow = 16 / s;
  x = (frame % perRow) * 32 * s;
  y = (frame / perRow) * 32 * s;
}

// Scales below 1 count as 1.
int ObjectSize(const cCharaBase& obj) { return std::max<int>(1, obj.m_Chara.m_cScale); }

// Drawn through the scaled work surface: the record has no size and the object is larger, or the
// record's size is not the object's.
bool IsScaled(const cCharaBase& obj, const cDrawSource& src) {
  const int size = ObjectSize(obj);
  // Example: a record of size 0 with scale 2 is scaled; a record of size 2 with scale 2 is not.
  return src.m_nSize == 0 ? size > 1 : src.m_nSize != size;
}

// What the handlers draw from: the frame on its sheet, or the scaled frame in the work surface.
struct cFrame {
  DDSURFACEDATA* m_pSurface = nullptr;
  int m_nX = 0, m_nY = 0;    // on the source
  int m_nW = 0, m_nH = 0;    // drawn size
  int m_nLeft = 0, m_nTop = 0;  // on screen
  bool m_bScaled = false;
};

// False when the frame lies outside its sheet: nothing is drawn.
bool PrepareFrame(const cCharaBase& obj, const cDrawSource& src, cFrame& f) {
  const cPicRect& p = obj.m_PicRect;
  f.m_nLeft = p.m_nLeft;
  f.m_nTop = p.m_nTop;
  f.m_nW = p.m_nW;
  f.m_nH = p.m_nH;
  // The unscaled frame at base size is checked against its sheet before anything is drawn.
  if (!Fits(src.m_pUse, src.m_nSrcX, src.m_nSrcY, p.m_nBaseW, p.m_nBaseH)) return false;
  if (IsScaled(obj, src)) {
    // The work surface must hold the drawn size, or nothing is drawn.
    if (!Fits(g_pScaleWork, 0, 0, p.m_nW, p.m_nH)) return false;
    // The scaled frame is rendered at the work surface's origin, so m_nX and m_nY stay 0.
    obj.BlitFrameScaled(g_pScaleWork, src);
    f.m_pSurface = g_pScaleWork;
    f.m_bScaled = true;
    return true;
  }
  f.m_pSurface = src.m_pUse;
  f.m_nX = src.m_nSrcX;
  f.m_nY = src.m_nSrcY;
  return true;
}

// Null when there is no blend, so blits take no colour pair.
const DWORD* BlendPair(const cDrawSource& src, DWORD (&pair)[2]) {
  if (!src.m_bBlend) return nullptr;
  pair[0] = src.m_dwColor;
  pair[1] = src.m_dwColorOp;
  return pair;
}

// Parameter i of the effect's definition, or 0 without one.
int Param(const cCharaBase& obj, int i) {
  const cCharaEffectData* def = obj.m_CharaEffect.m_pDef;
  return def ? def->m_nParam[i] : 0;
}

int Value(const cCharaBase& obj) { return TruncToInt(obj.m_CharaEffect.m_dValue); }

// With noAdvance it returns 0, so an effect never ends on a non-advancing call; otherwise a
// nonzero Step ends it in RunHandler.
int StepEffect(cCharaBase& obj, int noAdvance) { return noAdvance ? 0 : obj.m_CharaEffect.Step(); }

void DrawPlain(const cCharaBase& obj, DDSURFACEDATA* surface, const cDrawSource& src) {
  cFrame f;
  if (!PrepareFrame(obj, src, f)) return;
  DWORD pair[2];
  // A scaled frame already had its blend applied by BlitFrameScaled, so only an unscaled frame
  // blends here.
  if (src.m_bBlend && !f.m_bScaled) {
    DDBltBlend(surface, f.m_nLeft, f.m_nTop, f.m_nW, f.m_nH, f.m_pSurface, f.m_nX, f.m_nY, 1, BlendPair(src, pair));
  } else {
    DDBlt(surface, f.m_nLeft, f.m_nTop, f.m_nW, f.m_nH, f.m_pSurface, f.m_nX, f.m_nY, 1);
  }
}

// --- Handlers ---------------------------------------------------------------------------------

int CharaEffectNone(cCharaBase& obj, DDSURFACEDATA* surface, cDrawSource& src, int, int draw) {
  if (draw) DrawPlain(obj, surface, src);
  return 0;
}

int CharaEffectBurst(cCharaBase& obj, DDSURFACEDATA* surface, cDrawSource& src, int noAdvance, int draw) {
  cFrame f;
  if (draw && PrepareFrame(obj, src, f)) {
    DDSplitBlt(surface, f.m_nLeft, f.m_nTop, f.m_nW, f.m_nH, f.m_pSurface, f.m_nX, f.m_nY,
               Value(obj) * ObjectSize(obj), 1);
  }
  return StepEffect(obj, noAdvance);
}

int Split(cCharaBase& obj, DDSURFACEDATA* surface, cDrawSource& src, int noAdvance, int draw, int columns) {
  cFrame f;
  if (draw && PrepareFrame(obj, src, f)) {
    const int parts = Param(obj, 3);
    const int length = columns ? f.m_nW : f.m_nH;
    // Stripe width is the length over parameter 3, rounded up: 32 pixels in 5 parts gives 7; zero
    // or negative parts give 0.
    const int stripe = parts > 0 ? (length + parts - 1) / parts : 0;
    DDCombBlt(surface, f.m_nLeft, f.m_nTop, f.m_nW, f.m_nH, stripe, Value(obj), f.m_pSurface, f.m_nX, f.m_nY, 1,
              columns);
  }
  return StepEffect(obj, noAdvance);
}

int CharaEffectSplitH(cCharaBase& obj, DDSURFACEDATA* s, cDrawSource& src, int noAdvance, int draw) {
  return Split(obj, s, src, noAdvance, draw, 0);
}
int CharaEffectSplitV(cCharaBase& obj, DDSURFACEDATA* s, cDrawSource& src, int noAdvance, int draw) {
  return Split(obj, s, src, noAdvance, draw, 1);
}

int Wave(cCharaBase& obj, DDSURFACEDATA* surface, cDrawSource& src, int noAdvance, int draw, int columns) {
  cFrame f;
  cCharaEffectState& e = obj.m_CharaEffect;
  if (draw && PrepareFrame(obj, src, f)) {
    const int size = ObjectSize(obj);
    // Parameter 4 and the value are scaled by the object's size; parameter 3 and the phase are
    // passed unscaled.
    DDWaveBlt(surface, f.m_nLeft, f.m_nTop, f.m_nW, f.m_nH, Param(obj, 4) * size, e.m_dValue * size, e.m_nPhase,
              Param(obj, 3), f.m_pSurface, f.m_nX, f.m_nY, 1, columns);
  }
  // The phase advances once per advancing call, wrapping from 359 to 0.
  if (!noAdvance && ++e.m_nPhase >= 360) e.m_nPhase = 0;
  return StepEffect(obj, noAdvance);
}

int CharaEffectWaveH(cCharaBase& obj, DDSURFACEDATA* s, cDrawSource& src, int noAdvance, int draw) {
  return Wave(obj, s, src, noAdvance, draw, 0);
}
int CharaEffectWaveV(cCharaBase& obj, DDSURFACEDATA* s, cDrawSource& src, int noAdvance, int draw) {
  return Wave(obj, s, src, noAdvance, draw, 1);
}

int CharaEffectBlink(cCharaBase& obj, DDSURFACEDATA* surface, cDrawSource& src, int noAdvance, int draw) {
  cCharaEffectState& e = obj.m_CharaEffect;
  // The phase counts calls up to parameter 1, then resets and flips the visibility, so a parameter
  // of 1 or less flips on every call.
  if (!noAdvance && ++e.m_nPhase >= Param(obj, 1)) {
    e.m_nPhase = 0;
    e.m_nToggle = !e.m_nToggle;
  }
  // The frame is drawn only while the toggle is nonzero.
  if (draw && e.m_nToggle) DrawPlain(obj, surface, src);
  return StepEffect(obj, noAdvance);
}

void SetBlendState(const cDrawSource& src) {
  if (!src.m_bBlend) return;
  // DDRotateBlt takes no colour pair, so the blend goes into the draw state and is reset
  // afterwards so later draws do not inherit it.
  DDSetDrawColor(src.m_dwColor);
  DDSetColorOp(src.m_dwColorOp);
}

void ResetBlendState(const cDrawSource& src) {
  if (!src.m_bBlend) return;
  DDResetDrawColor();
  DDResetColorOp();
}

int CharaEffectRotateB(cCharaBase& obj, DDSURFACEDATA* surface, cDrawSource& src, int noAdvance, int draw) {
  cFrame f;
  if (draw && PrepareFrame(obj, src, f)) {
    SetBlendState(src);
    // The frame turns about its own centre onto the picture's centre by the effect's value.
    DDRotateBlt(surface, f.m_nLeft + f.m_nW / 2, f.m_nTop + f.m_nH / 2, f.m_nW, f.m_nH, f.m_nW / 2, f.m_nH / 2,
                Value(obj), f.m_pSurface, f.m_nX, f.m_nY, 1);
    ResetBlendState(src);
  }
  return StepEffect(obj, noAdvance);
}

// The unscaled frame turned in a square work surface of the turned picture's reach, then stretched
// onto the picture centre at the object's size.
int CharaEffectRotateA(cCharaBase& obj, DDSURFACEDATA* surface, cDrawSource& src, int noAdvance, int draw) {
  // With lpDTCon the plain rotation is used instead.
  if (lpDTCon) return CharaEffectRotateB(obj, surface, src, noAdvance, draw);
  const cPicRect& p = obj.m_PicRect;
  if (draw && Fits(src.m_pUse, src.m_nSrcX, src.m_nSrcY, p.m_nBaseW, p.m_nBaseH)) {
    // The work square is the base width times sqrt(2), so the corners of a square frame fit at any
    // angle: 32 gives 45; at size 2 the drawn side is 90.
    const int work = TruncToInt(p.m_nBaseW * std::numbers::sqrt2);
    const int side = TruncToInt(ObjectSize(obj) * p.m_nBaseW * std::numbers::sqrt2);
    if (Fits(g_pEffectWork, 0, 0, work, work)) {
      // Cleared first so that old pixels do not show round the turned frame.
      DDFillRect(g_pEffectWork, 0, 0, work, work, 0);
      DDRotateBlt(g_pEffectWork, work / 2, work / 2, p.m_nBaseW, p.m_nBaseH, p.m_nBaseW / 2, p.m_nBaseH / 2,
                  Value(obj), src.m_pUse, src.m_nSrcX, src.m_nSrcY, 1);
      DDStretchBlt(surface, p.m_nLeft + p.m_nW / 2 - side / 2, p.m_nTop + p.m_nH / 2 - side / 2, side, side,
                   g_pEffectWork, 0, 0, work, work, 1);
    }
  }
  return StepEffect(obj, noAdvance);
}

int CharaEffectRotateDepth(cCharaBase& obj, DDSURFACEDATA* surface, cDrawSource& src, int noAdvance, int draw) {
  cFrame f;
  if (draw && PrepareFrame(obj, src, f)) {
    // The back of the card is the other copy of the pair; a scaled frame shows itself on both sides.
    DDSURFACEDATA* back = f.m_bScaled || !src.m_pOther ? f.m_pSurface : src.m_pOther;
    // The effect's value sets how far the card is turned.
    DDTurnBlt(surface, f.m_nLeft, f.m_nTop, f.m_nW, f.m_nH, f.m_pSurface, f.m_nX, f.m_nY, back, f.m_nX, f.m_nY, f.m_nW,
              f.m_nH, 1, Value(obj), 0);
  }
  return StepEffect(obj, noAdvance);
}

int CharaEffectCircle(cCharaBase& obj, DDSURFACEDATA* surface, cDrawSource& src, int noAdvance, int draw) {
  cFrame f;
  if (draw && PrepareFrame(obj, src, f)) {
    const int size = ObjectSize(obj);
    // The value and parameter 3 are both scaled by the object's size.
    DDDiscBlt(surface, f.m_nLeft + f.m_nW / 2, f.m_nTop + f.m_nH / 2, f.m_nW / 2, f.m_nH / 2, Value(obj) * size,
              Param(obj, 3) * size, f.m_pSurface, f.m_nX + f.m_nW / 2, f.m_nY + f.m_nH / 2, 1);
  }
  return StepEffect(obj, noAdvance);
}

int CharaEffectZoom(cCharaBase& obj, DDSURFACEDATA* surface, cDrawSource& src, int noAdvance, int draw) {
  cFrame f;
  if (draw && PrepareFrame(obj, src, f)) {
    // A value of 32 draws the frame at its own size: 48 makes it 16 pixels larger, shifted 8 up
    // and left to stay centred.
    int e = TruncToInt(obj.m_CharaEffect.m_dValue - 32);
    // On a scaled frame the growth is multiplied by half the size: size 3 turns 16 into 24.
    if (f.m_bScaled) e = e * ObjectSize(obj) / 2;
    // A zoom that would make either side zero or negative draws nothing.
    if (f.m_nW + e > 0 && f.m_nH + e > 0) {
      DDStretchBlt(surface, f.m_nLeft - e / 2, f.m_nTop - e / 2, f.m_nW + e, f.m_nH + e, f.m_pSurface, f.m_nX, f.m_nY,
                   f.m_nW, f.m_nH, 1);
    }
  }
  return StepEffect(obj, noAdvance);
}

// The frame is copied into the lens work surface with the lens centre at (r, r), then drawn through
// the lens onto the picture centre moved by the offsets.
int CharaEffectLens(cCharaBase& obj, DDSURFACEDATA* surface, cDrawSource& src, int noAdvance, int draw) {
  cFrame f;
  if (draw && PrepareFrame(obj, src, f)) {
    const int size = ObjectSize(obj);
    const int dx = Param(obj, 3) * size, dy = Param(obj, 4) * size;
    // The lens radius covers the larger offset plus half the width: offsets (8, 0) with width 32
    // give sqrt(2) times 24, truncated to 33.
    const int r = TruncToInt(std::numbers::sqrt2 * (std::max(std::abs(dx), std::abs(dy)) + f.m_nW / 2));
    if (r > 0 && Fits(g_pLensWork, 0, 0, 2 * r, 2 * r)) {
      DDFillRect(g_pLensWork, 0, 0, 2 * r, 2 * r, 0);
      // The frame is placed so that the work centre (r, r) lies at the frame centre moved back by
      // the offsets.
      DDBlt(g_pLensWork, r - dx - f.m_nW / 2, r - dy - f.m_nH / 2, f.m_nW, f.m_nH, f.m_pSurface, f.m_nX, f.m_nY, 1);
      DWORD pair[2];
      DDLensBlt(surface, f.m_nLeft + f.m_nW / 2 + dx, f.m_nTop + f.m_nH / 2 + dy, r, Value(obj), g_pLensWork, r, r, 1,
                1, BlendPair(src, pair));
    }
  }
  return StepEffect(obj, noAdvance);
}

// The frame pulled toward palette colour `colour` by `level`.
void DrawTinted(DDSURFACEDATA* surface, const cFrame& f, const cDrawSource& src, int colour, int level) {
  DWORD pair[2];
  DDTintBlt(surface, f.m_nLeft, f.m_nTop, f.m_nW, f.m_nH, f.m_pSurface, f.m_nX, f.m_nY, 1,
            reinterpret_cast<const BYTE*>(DDPalette), DDBlendTable, colour, level, BlendPair(src, pair));
}

int CharaEffectColour(cCharaBase& obj, DDSURFACEDATA* surface, cDrawSource& src, int noAdvance, int draw) {
  cFrame f;
  // Parameter 3 is the palette colour and the value is the level.
  if (draw && PrepareFrame(obj, src, f)) DrawTinted(surface, f, src, Param(obj, 3), Value(obj));
  return StepEffect(obj, noAdvance);
}

// See-through by the effect's value as a transparency (0 opaque, 255 invisible; larger values stay
// invisible rather than wrapping round). The software mixes of DirectDraw are always half and half.
int CharaEffectTranslucent(cCharaBase& obj, DDSURFACEDATA* surface, cDrawSource& src, int noAdvance, int draw) {
  cFrame f;
  if (draw && PrepareFrame(obj, src, f)) {
    if (lpDTCon) {
      DDBlendBlt(surface, f.m_nLeft, f.m_nTop, f.m_nW, f.m_nH, f.m_pSurface, f.m_nX, f.m_nY, 1, DDBlendTable,
                 std::clamp(Value(obj), 0, 255));
    } else {
      DDHalfBlt(surface, f.m_nLeft, f.m_nTop, f.m_nW, f.m_nH, f.m_pSurface, f.m_nX, f.m_nY, 1, DDBlendTable);
    }
  }
  return StepEffect(obj, noAdvance);
}

int CharaEffectMosaic(cCharaBase& obj, DDSURFACEDATA* surface, cDrawSource& src, int noAdvance, int draw) {
  cFrame f;
  if (draw && PrepareFrame(obj, src, f)) {
    DWORD pair[2];
    DDMosaic(surface, f.m_nLeft, f.m_nTop, f.m_nW, f.m_nH, Value(obj), f.m_pSurface, f.m_nX, f.m_nY, 1,
             BlendPair(src, pair));
  }
  return StepEffect(obj, noAdvance);
}

// The blurring colour of 8-bit screens, which have no blur of their own.
constexpr int kBlurTint = 31;

// A box blur of strength v; on an 8-bit screen the frame tinted toward the blurring colour by v.
int CharaEffectBlur(cCharaBase& obj, DDSURFACEDATA* surface, cDrawSource& src, int noAdvance, int draw) {
  cFrame f;
  if (draw && PrepareFrame(obj, src, f)) {
    if (DDScreenBpp == 8) {
      DrawTinted(surface, f, src, kBlurTint, Value(obj));
    } else {
      DWORD pair[2];
      DDBlurBlt(surface, f.m_nLeft, f.m_nTop, f.m_nW, f.m_nH, Value(obj), Value(obj), f.m_pSurface, f.m_nX, f.m_nY,
                1, BlendPair(src, pair));
    }
  }
  return StepEffect(obj, noAdvance);
}

// The handler of the object's running effect; an unknown kind draws as none.
CharaEffectHandler HandlerOf(const cCharaBase& obj) {
  const cCharaEffectData* def = obj.m_CharaEffect.m_pDef;
  // Index 0 or no definition selects kind 0; a kind outside the table also draws as none.
  const int kind = obj.m_CharaEffect.m_nIndex != 0 && def ? def->m_nKind : 0;
  return kind >= 0 && kind < kCharaEffectKinds ? CharaEffectTable[kind] : CharaEffectTable[0];
}

// Runs the handler; the effect is cleared when it ends.
int RunHandler(cCharaBase& obj, DDSURFACEDATA* surface, cDrawSource& src, int noAdvance, int draw) {
  // Clearing the index makes the next call fall back to the plain handler.
  const int ended = HandlerOf(obj)(obj, surface, src, noAdvance, draw);
  if (ended) obj.m_CharaEffect.m_nIndex = 0;
  return ended;
}

}  // namespace

DDSURFACEDATA* g_pStretchWork = &g_AppSurface[kWorkSystem];

// The order matches the kinds: m_nKind indexes this table directly.
const CharaEffectHandler CharaEffectTable[kCharaEffectKinds] = {
    CharaEffectNone,    CharaEffectBurst,       CharaEffectSplitH, CharaEffectSplitV, CharaEffectWaveH,
    CharaEffectWaveV,   CharaEffectBlink,       CharaEffectRotateA, CharaEffectRotateB, CharaEffectRotateDepth,
    CharaEffectCircle,  CharaEffectZoom,        CharaEffectLens,   CharaEffectColour, CharaEffectTranslucent,
    CharaEffectMosaic,  CharaEffectBlur,
};

void SelectObjSurfaces() {
  const bool palette = UseAlternate();
  // With alternates in use, the mark and work surfaces move to their other copies.
  g_pMarkSheet = &g_AppSurface[palette ? kMarkSheetScaled : kMarkSheet];
  g_pEffectWork = &g_AppSurface[palette ? kWorkSystem : kWorkPlain];
  g_pScaleWork = &g_AppSurface[palette ? kWorkLargeSystem : kWorkLarge];
  // The lens works on locked pixels: system memory in DirectDraw, a dynamic texture in Direct3D.
  g_pLensWork = &g_AppSurface[lpDTCon ? kWorkLargeSystem : kWorkSystem];
  // The zoom stretches from video memory only where DirectDraw stretches in hardware.
  g_pStretchWork = &g_AppSurface[!lpDTCon && g_SystemIni.DD_VideoStretch ? kWorkPlain : kWorkSystem];
}

void SelectGraphicSource(cDrawSource& src, int mode, int graphicKind, int graphicNo, int frame, const cGameObj* obj,
                         int animValue) {
  const int n = graphicNo;
  // Only mode 1 with an object follows its facing; other modes choose the mirror from the frame
  // number.
  const bool faceRight = mode == 1 && obj && obj->m_nFacing;
  bool mirrored = false;
  src.m_nCellSize = 0;
  switch (graphicKind) {
    case GRAPHIC_BLOCK: {
      DDSURFACEDATA* s = &g_AppSurface[kBlockSheet];
      SetPair(src, s, s, &g_AppSurface[kBlockSheet + 1], &g_AppSurface[kBlockSheet + 1]);
      // Blocks run 15 to a column of 32 pixels: block 17 is at (32, 64).
      src.m_nSrcX = (n / 15) * 32;
      src.m_nSrcY = (n % 15) * 32;
      break;
    }
    case GRAPHIC_CHARA: {
      int sheet = n / 15;
      int x, y = (n % 15) * 32;
      if (mode == 1) {
        mirrored = faceRight;
        // Mode 1 adds the animation value to the frame; other modes treat frames from 20 up as the
        // mirrored copy, so frame 23 is mirrored at x 96.
        x = (frame + animValue) * 32;
      } else {
        mirrored = frame >= 20;
        x = (mirrored ? frame - 20 : frame) * 32;
      }
      // Sheets 0 to 7 exist; a number outside them is sent to sheet 0 and then to the fallback
      // below.
      const bool onSheet = n >= 0 && sheet < kCharaSheets;
      if (!onSheet) sheet = 0;
      DDSURFACEDATA* plain = &g_AppSurface[kCharaSheet + 2 * sheet];
      SetPair(src, plain, plain + 1, plain + kAltOffset, plain + 1 + kAltOffset);
      // A position off the sheet falls back to the top-left cell of the default character sheet.
      if (!onSheet || !Fits(plain, x, y, 32, 32)) {
        SetPair(src, &g_AppSurface[kCharaSheet], &g_AppSurface[kCharaSheet + 1], &g_AppSurface[kCharaSheet + kAltOffset],
                &g_AppSurface[kCharaSheet + 1 + kAltOffset]);
        x = y = 0;
      }
      src.m_nSrcX = x;
      src.m_nSrcY = y;
      break;
    }
    case GRAPHIC_ITEM: {
      DDSURFACEDATA* s = &g_AppSurface[kItemSheet];
      SetPair(src, s, s, s + 1, s + 1);
      // Item columns are 64 pixels wide, two frames of 32; mode 2 picks the frame by the animation
      // value.
      src.m_nSrcX = (n / 15) * 64 + (mode == 2 ? animValue * 32 : 0);
      src.m_nSrcY = (n % 15) * 32;
      break;
    }
    case GRAPHIC_SHOT: {
      DDSURFACEDATA* s = &g_AppSurface[kShotSheet];
      SetPair(src, s, s + 1, s + kAltOffset, s + 1 + kAltOffset);
      mirrored = faceRight;
      // Shots run 30 to a column 64 pixels wide.
      src.m_nSrcX = (n / 30) * 64;
      src.m_nSrcY = (n % 30) * 32;
      break;
    }
    case GRAPHIC_OWN_BITMAP:
      SetPair(src, DedicatedSurface(n, 0), DedicatedSurface(n, 1), DedicatedSurface(n, 2), DedicatedSurface(n, 3));
      mirrored = faceRight;
      src.m_nCellSize = DedicatedCellSize(n);
      DedicatedCell(frame, src.m_nCellSize, src.m_nSrcX, src.m_nSrcY);
      break;
    default:
      SetPair(src, nullptr, nullptr, nullptr, nullptr);
      src.m_nSrcX = src.m_nSrcY = 0;
      break;
  }
  // The final source and its opposite copy; m_pOther is the back face for CalcTurn, and an unknown
  // kind leaves both null, which Fits rejects.
  DDSURFACEDATA* plain = UseAlternate() ? src.m_pSurfaceAlt : src.m_pSurface;
  DDSURFACEDATA* mirror = UseAlternate() ? src.m_pMirrorAlt : src.m_pMirror;
  src.m_pUse = mirrored ? mirror : plain;
  src.m_pOther = mirrored ? plain : mirror;
}

void DrawGraphicCell(DDSURFACEDATA* surface, int x, int y, int graphicKind, int number, int frame) {
  const int n = number;
  DDSURFACEDATA* s = nullptr;
  // Each kind's cell is drawn as a 16 by 16 icon.
  int sx = 0, sy = 0, edge = 32;
  switch (graphicKind) {
    case GRAPHIC_BLOCK:
      s = &g_AppSurface[kBlockSheet];
      sx = (n / 15) * 64;
      sy = (n % 15) * 32;
      break;
    case GRAPHIC_CHARA:
      // A character number outside the eight sheets leaves the surface null, so nothing is drawn.
      if (n >= 0 && n / 15 < kCharaSheets) s = &g_AppSurface[kCharaSheet + 2 * (n / 15)];
      sx = frame * 32;
      sy = (n % 15) * 32;
      break;
    case GRAPHIC_ITEM:
      s = &g_AppSurface[kSmallItemSheet];
      sx = (n / 15) * 32;
      sy = (n % 15) * 16;
      edge = 16;
      break;
    case GRAPHIC_SHOT:
      s = &g_AppSurface[kShotSheet];
      sx = (n / 30) * 64;
      sy = (n % 30) * 32;
      break;
    case GRAPHIC_OWN_BITMAP: {
      s = DedicatedSurface(n, UseAlternate() ? 2 : 0);
      const int cell = DedicatedCellSize(n);
      DedicatedCell(frame, cell, sx, sy);
      // A dedicated cell's edge is its cell size times 32, or 32 for a size of 0.
      edge = cell > 0 ? cell * 32 : 32;
      break;
    }
    default:
      return;
  }
  if (!Fits(s, sx, sy, edge, edge)) return;
  // Only 16-pixel cells, the small items, are copied one to one; all others are shrunk to 16.
  if (edge == 16) {
    DDBlt(surface, x, y, 16, 16, s, sx, sy, 1);
  } else {
    DDStretchBlt(surface, x, y, 16, 16, s, sx, sy, edge, edge, 1);
  }
}

// --- The object's drawing ----------------------------------------------------------------------

int cCharaBase::GetDrawFrame(cDrawSource& src) const {
  // The blend is reset on each call, so it holds only while its conditions hold.
  src.m_bBlend = 0;
  int frame = m_Chara.m_sGraphicSub;
  const int setNo = m_Chara.m_sAnimeSet;
  const cAnimeSetData* set =
      setNo >= 0 && setNo < g_Database.m_vAnimeSet.Size() ? &g_Database.m_vAnimeSet[setNo] : nullptr;
  if (set) {
    // The animation set's offsets add up: a flying, invincible object gets both offsets.
    if (m_Chara.m_cMoveMode != 0) frame += set->m_nFrameOfsFlying;
    if (m_Chara.m_bHiddenStatus) frame += set->m_nFrameOfsStatus;
    if (m_Chara.m_cInvincible != 0) frame += set->m_nFrameOfsInvincible;
  }
  const int preset = m_Chara.m_cInvincibleTint;
  // The invincibility tint needs lpDTCon, the system setting and a preset from 1 to the preset
  // count minus one.
  if (m_Chara.m_cInvincible != 0 && lpDTCon && g_SystemData.m_bInvincibleTint && preset > 0 &&
      preset < kColorPresetCount) {
    src.m_bBlend = 1;
    src.m_dwColor = g_ColorPreset[preset].m_dwColor;
    src.m_dwColorOp = static_cast<DWORD>(g_ColorPreset[preset].m_nBlendMode);
  }
  return frame;
}

void cCharaBase::BlitFrame(DDSURFACEDATA* work, const cDrawSource& src) const {
  const int w = m_PicRect.m_nW, h = m_PicRect.m_nH;
  // Cleared first so that the frame's transparent pixels leave the work surface blank.
  DDFillRect(work, 0, 0, w, h, 0);
  DWORD pair[2];
  if (src.m_bBlend) {
    DDBltBlend(work, 0, 0, w, h, src.m_pUse, src.m_nSrcX, src.m_nSrcY, 1, BlendPair(src, pair));
  } else {
    DDBlt(work, 0, 0, w, h, src.m_pUse, src.m_nSrcX, src.m_nSrcY, 1);
  }
}

void cCharaBase::BlitFrameScaled(DDSURFACEDATA* work, const cDrawSource& src) const {
  // The record's size wins; without one the object's scale is used.
  const int size = src.m_nSize > 0 ? src.m_nSize : std::max<int>(1, m_Chara.m_cScale);
  // At size 1 with scale 1 a plain copy is enough.
  if (size == std::max<int>(1, m_Chara.m_cScale) && size == 1) {
    BlitFrame(work, src);
    return;
  }
  const int bw = m_PicRect.m_nBaseW, bh = m_PicRect.m_nBaseH;
  // The base frame is stretched to base times size: 32 at size 3 becomes 96.
  const int w = bw * size, h = bh * size;
  DDFillRect(work, 0, 0, w, h, 0);
  DWORD pair[2];
  if (src.m_bBlend) {
    DDStretchBltBlend(work, 0, 0, w, h, src.m_pUse, src.m_nSrcX, src.m_nSrcY, bw, bh, 1, BlendPair(src, pair));
  } else {
    DDStretchBlt(work, 0, 0, w, h, src.m_pUse, src.m_nSrcX, src.m_nSrcY, bw, bh, 1);
  }
}

void cCharaBase::RunCharaEffect(int noAdvance) {
  cDrawSource src;
  // No surface and drawing off: the effect keeps advancing and can end while the object is hidden.
  RunHandler(*this, nullptr, src, noAdvance, 0);
}

int cCharaBase::Draw(DDSURFACEDATA* surface, int noAdvance) {
  // Animations step before the hidden test, so they keep time while hidden.
  const int animValue = StepAnims(noAdvance);
  if (m_bHidden || m_Chara.m_bHiddenStatus) {
    RunCharaEffect(noAdvance);
    return 0;
  }
  UpdateScreenPos();
  // Fixed screen positions override the scrolled ones after UpdateScreenPos.
  if (m_bFixedX) {
    m_PicRect.m_nLeft = m_nFixedX;
    m_PicRect.m_nRight = m_nFixedX + m_PicRect.m_nW - 1;
  }
  if (m_bFixedY) {
    m_PicRect.m_nTop = m_nFixedY;
    m_PicRect.m_nBottom = m_nFixedY + m_PicRect.m_nH - 1;
  }
  cDrawSource src;
  const int frame = GetDrawFrame(src);
  SelectGraphicSource(src, 1, m_Chara.m_cGraphicKind, m_nGraphicNo, frame, this, animValue);
  RunHandler(*this, surface, src, noAdvance, 1);
  if (m_Chara.m_cMarkShow == 1) {
    const int c = m_Chara.m_sMark;
    // Marks run 15 to a column of 32-pixel cells; at size 1 the mark is copied from g_pMarkSheet,
    // otherwise stretched from the scaled sheet to the picture's size.
    const int sx = (c / 15) * 32, sy = (c % 15) * 32;
    if (ObjectSize(*this) == 1) {
      if (Fits(g_pMarkSheet, sx, sy, 32, 32)) DDBlt(surface, m_PicRect.m_nLeft, m_PicRect.m_nTop, 32, 32, g_pMarkSheet, sx, sy, 1);
    } else {
      DDSURFACEDATA* sheet = &g_AppSurface[kMarkSheetScaled];
      if (Fits(sheet, sx, sy, m_PicRect.m_nBaseW, m_PicRect.m_nBaseH)) {
        DDStretchBlt(surface, m_PicRect.m_nLeft, m_PicRect.m_nTop, m_PicRect.m_nW, m_PicRect.m_nH, sheet, sx, sy,
                     m_PicRect.m_nBaseW, m_PicRect.m_nBaseH, 1);
      }
    }
  }
  return 0;
}

int cCharaBase::DrawDead(DDSURFACEDATA* surface, int noAdvance) {
  UpdateScreenPos();
  cDrawSource src;
  const int frame = GetDrawFrame(src);
  SelectGraphicSource(src, 1, m_Chara.m_cGraphicKind, m_nGraphicNo, frame, this, 0);
  const bool running = m_CharaEffect.m_nIndex != 0;
  // Operation 1 ends at once without an effect, otherwise when the effect ends.
  if (m_nOperation == 1) {
    if (!running) return 1;
    return RunHandler(*this, surface, src, noAdvance, 1);
  }
  // Otherwise a running effect holds the removal until it ends; only then do the dead frames
  // count.
  if (running) {
    RunHandler(*this, surface, src, noAdvance, 1);
    return 0;
  }
  if (!noAdvance) ++m_nDeadFrames;
  // Removal once more than m_nFps frames have counted, e.g. on the 61st at 60.
  return m_nDeadFrames > cApp::m_nFps ? 1 : 0;
}

void cCharaBase::DrawHPGauge(DDSURFACEDATA* surface) { DrawGauge(surface, m_GaugeHP, 0); }

void cCharaBase::DrawSPGauge(DDSURFACEDATA* surface) { DrawGauge(surface, m_GaugeSP, 1); }

void cCharaBase::DrawGauge(DDSURFACEDATA* surface, cGaugeAnim& gauge, int isSP) {
  // A gauge with no time left, or a dead object, draws nothing and keeps its timer.
  if (gauge.m_nTimer <= 0 || m_bDead) return;
  DDSURFACEDATA* sheet = &g_AppSurface[kGaugeSheet];
  // A sheet taller than 208 has its rows from 208, 2 apart; otherwise they start at 128, 16 apart.
  const bool tall = sheet->nHeight > 208;
  const int r = tall ? 208 : 128, d = tall ? 2 : 16;
  const int sx = isSP ? 64 : 0;
  // 50 pixels wide, centred on the picture, HP 3 and SP 7 pixels above its top.
  const int x = m_PicRect.m_nLeft + m_PicRect.m_nW / 2 - 25;
  const int y = m_PicRect.m_nTop - (isSP ? 7 : 3);
  const int length = std::clamp(gauge.m_nLength, 0, 50);
  const int low = isSP ? g_SystemData.IsUnderThreshold(3, m_nSP, m_Chara.m_nMaxSP)
                       : g_SystemData.IsUnderThreshold(2, m_nHP, m_Chara.m_nMaxHP);
  auto row = [&](int dx, int w, int sy) {
    if (w > 0 && Fits(sheet, sx + dx, sy, w, 2)) DDBlt(surface, x + dx, y, w, 2, sheet, sx + dx, sy, 1);
  };
  row(0, 50, r);
  // Rows in order: background at r, fill at r + d, low fill at r + 2d, loss at r + 3d and gain at
  // r + 4d; the tall sheet gives 208, 210, 212, 214 and 216.
  row(0, length, r + (low ? 2 * d : d));
  const int change = TruncToInt(gauge.m_dChange);
  if (change > 0) {
    const int c = std::min(change, length);  // a gain over the last c pixels of the filled part
    row(length - c, c, r + 4 * d);
  } else if (change < 0) {
    // Example: length 30 with a change of -8 draws the loss over pixels 30 to 37.
    row(length, std::min(-change, 50 - length), r + 3 * d);  // a loss right after it
  }
  --gauge.m_nTimer;
  // The change shrinks by its step on each draw and is cleared once fewer than 60 draws remain.
  if (gauge.m_nTimer < 60) {
    gauge.m_dChange = 0;
  } else {
    gauge.m_dChange -= gauge.m_dStep;
  }
}
