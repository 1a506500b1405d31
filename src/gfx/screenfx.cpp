/*
 * Draws effect variants of blits onto surfaces and runs step-by-step screen fades. The frame,
 * number, wave, comb, turn and split routines each turn one call into several fills or blits. Most
 * of them group those calls between a begin and end batch or layer call and return what the end
 * call returns. The palette blend and rotate functions work on 256-entry palette arrays, with the
 * range clipped to 0..255. DDFadeOut and DDFadeIn are called once per frame and keep their
 * progress as an angle in file-scope state, one angle per back end; each frame is drawn by
 * DrawFadeStep, which uses a Direct3D quad, the 8-bit palette or DDFade_UnPal.
 */
#include "gfx/screenfx.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "core/log.h"
#include "gfx/blit.h"
#include "gfx/effect.h"
#include "gfx/fill.h"
#include "gfx/fxshared.h"
#include "gfx/globals.h"
#include "gfx/layer.h"
#include "platform/video/pixels.h"

// The four bars overlap at the corners: top and bottom span the full width, left and right the
// full height. For example, x=0, y=0, w=10, h=6, t=2 fills rows 0-1 and 4-5 and columns 0-1 and
// 8-9.
int DDDrawFrame(DDSURFACEDATA* dst, int x, int y, int w, int h, int t, DWORD palNum) {
  DDBeginBoxBatch();
  DDFillRect(dst, x, y, w, t, palNum);
  DDFillRect(dst, x, y + h - t, w, t, palNum);
  DDFillRect(dst, x, y, t, h, palNum);
  DDFillRect(dst, x + w - t, y, t, h, palNum);
  return DDEndBoxBatch();
}

// The source is always read from its origin with flags 1. The frame sits t pixels outside the
// picture on every side, so it never covers the blitted area.
int DDBltWithFrame(DDSURFACEDATA* dst, int x, int y, int w, int h, DDSURFACEDATA* src, int t, DWORD palNum) {
  DDBlt(dst, x, y, w, h, src, 0, 0, 1);
  return DDDrawFrame(dst, x - t, y - t, w + 2 * t, h + 2 * t, t, palNum);
}

// Digit d is taken from the glyph strip at sx + d x cellW. The sign is dropped, and the last
// unnamed parameter is ignored.
int DDDrawNumber(DDSURFACEDATA* dst, int x, int y, int cellW, int cellH, DDSURFACEDATA* src, int sx, int sy,
                 DWORD flags, int value, int n, int centre, int) {
  // Widening to 64 bits lets the most negative int be negated without overflow.
  int64_t v = value;
  if (v < 0) v = -v;
  char digits[24];
  int count = 0;
  do {
    // Digits are stored least significant first, and the do-while gives a value of zero one digit.
    digits[count++] = static_cast<char>(v % 10);
    v /= 10;
  } while (v > 0);
  int offset = 0;
  // Padding is added only when there are fewer digits than n. For example, n=5, value 42 and cellW
  // 8 give count 2 and offset 24, or 12 when centred. With more digits than n, drawing simply runs
  // past n cells.
  if (count < n) {
    offset = cellW * (n - count);
    if (centre) offset /= 2;
  }
  int result = 1;
  for (int i = count - 1; i >= 0; --i, offset += cellW)
    result = DDBlt(dst, x + offset, y, cellW, cellH, src, sx + digits[i] * cellW, sy, flags);
  return result;
}

// Cuts the source into strips of `thickness` lines, as columns when `columns` is nonzero and as
// rows otherwise, and moves each strip sideways along a sine curve.
int DDWaveBlt(DDSURFACEDATA* dst, int x, int y, int w, int h, int waves, double amplitude, double phase,
              int thickness, DDSURFACEDATA* src, int sx, int sy, DWORD flags, int columns) {
  int lines = columns ? w : h;
  // Returns 0 before any layer is opened.
  if (thickness <= 0 || lines <= 0) return 0;
  // One full 360-degree turn is spread over all the lines. The angle grows before each strip is
  // drawn, so with h=100 and thickness 10 the first strip uses 36 degrees, giving waves x (phase +
  // 36).
  const double perLine = 360.0 / lines;
  double angle = 0.0;
  DDBeginLayer(0);
  for (int j = 0; j < lines; j += thickness) {
    // The last strip is cut short to the lines that remain.
    int n = std::min(thickness, lines - j);
    angle += perLine * n;
    double degrees = waves * (phase + angle);
    // Truncating toward zero keeps the shift within -amplitude..amplitude, symmetric about zero.
    int shift = static_cast<int>(std::trunc(amplitude * std::sin(degrees * std::numbers::pi / 180.0)));
    if (columns)
      DDBlt(dst, x + j, y + shift, n, h, src, sx + j, sy, flags);
    else
      DDBlt(dst, x + shift, y + j, w, n, src, sx, sy + j, flags);
  }
  return DDEndLayer();
}

int DDCombBlt(DDSURFACEDATA* dst, int x, int y, int w, int h, int e, int f, DDSURFACEDATA* src, int sx, int sy,
              DWORD flags, int columns) {
  if (e == 0) return DDBlt(dst, x, y, w, h, src, sx, sy, flags);
  // Only whole stripes are drawn. For example, e=4 with 10 rows gives 2 stripes: rows 0-3 move by
  // +f, rows 4-7 by -f, and rows 8-9 are not drawn.
  int stripes = (columns ? w : h) / e;
  DDBeginLayer(0);
  for (int k = 0; k < stripes; ++k) {
    int shift = (k & 1) ? -f : f;
    if (columns)
      DDBlt(dst, x + k * e, y + shift, e, h, src, sx + k * e, sy, flags);
    else
      DDBlt(dst, x + shift, y + k * e, w, e, src, sx, sy + k * e, flags);
  }
  return DDEndLayer();
}

// Shows a card turning about its vertical axis (direction 0) or its horizontal axis (direction 1).
// The drawn box is narrowed by `inset` on both sides, and the face switches from front to back at
// the narrowest point.
int DDTurnBlt(DDSURFACEDATA* dst, int x, int y, int w, int h, DDSURFACEDATA* front, int fx, int fy,
              DDSURFACEDATA* back, int bx, int by, int sw, int sh, DWORD flags, int step, int direction) {
  if (direction < 0 || direction > 1) return 0;
  int size = direction == 0 ? w : h;
  int half = size / 2;
  int inset = 0;
  bool showBack = false;
  if (half > 0) {  // a card narrower than 2 pixels shows its front face uninset
    // The inset rises over even half-cycles and falls over odd ones. With size 10 (half 5), steps
    // 0..4 give inset 0..4 and steps 5..9 give 4..0. The back is shown for steps 5..14, so the
    // face changes between steps 4 and 5, both at inset 4.
    inset = (step / half) % 2 == 0 ? step % half : half - step % half - 1;
    showBack = ((step + half) / size) % 2 != 0;
  }
  DDSURFACEDATA* src = showBack ? back : front;
  int sx = showBack ? bx : fx, sy = showBack ? by : fy;
  // The whole sw x sh source is stretched into the narrowed box.
  if (direction == 0) return DDStretchBlt(dst, x + inset, y, w - 2 * inset, h, src, sx, sy, sw, sh, flags);
  return DDStretchBlt(dst, x, y + inset, w, h - 2 * inset, src, sx, sy, sw, sh, flags);
}

int DDSplitBlt(DDSURFACEDATA* dst, int x, int y, int w, int h, DDSURFACEDATA* src, int sx, int sy, int g,
               DWORD flags) {
  // Each quarter is w/2 by h/2, rounded down. The quarters move apart diagonally by g in both
  // directions.
  int hw = w / 2, hh = h / 2;
  DDBeginLayer(0);
  DDBlt(dst, x - g, y - g, hw, hh, src, sx, sy, flags);
  DDBlt(dst, x + hw + g, y - g, hw, hh, src, sx + hw, sy, flags);
  DDBlt(dst, x - g, y + hh + g, hw, hh, src, sx, sy + hh, flags);
  DDBlt(dst, x + hw + g, y + hh + g, hw, hh, src, sx + hw, sy + hh, flags);
  return DDEndLayer();
}

namespace {
// The range first..last inside the palette; false when nothing of it is left.
bool PaletteRange(int* first, int* last) {
  *first = std::max(*first, 0);
  *last = std::min(*last, 255);
  // Clamps both ends of the range to 0..255.
  return *first <= *last;
}
}  // namespace

// A weight of 256 gives the source entry and 0 gives the colour. For example, weight 128, red 255
// and source red 0 give (255 x 128) >> 8 = 127. Every written entry gets peFlags 1.
void DDBlendPalette(PALETTEENTRY* dst, int first, int last, int weight, BYTE red, BYTE green, BYTE blue,
                    const PALETTEENTRY* src) {
  if (!dst || !src || !PaletteRange(&first, &last)) return;
  // The clamp keeps each channel within 255: (255 x 256) >> 8 = 255.
  weight = std::clamp(weight, 0, 256);
  const int keep = 256 - weight;
  for (int i = first; i <= last; ++i) {
    const PALETTEENTRY s = src[i];
    dst[i].peRed = static_cast<BYTE>((red * keep + weight * s.peRed) >> 8);
    dst[i].peGreen = static_cast<BYTE>((green * keep + weight * s.peGreen) >> 8);
    dst[i].peBlue = static_cast<BYTE>((blue * keep + weight * s.peBlue) >> 8);
    dst[i].peFlags = 1;
  }
}

// All 256 entries are copied to dst before anything else, even when the direction or range is
// rejected. The local copy lets dst and src be the same array.
void DDRotatePalette(PALETTEENTRY* dst, int first, int last, int n, int direction, const PALETTEENTRY* src) {
  // On 24-bit screens the function returns without writing anything.
  if (!dst || !src || DDScreenBpp == 24) return;
  PALETTEENTRY copy[256];
  std::copy(src, src + 256, copy);
  std::copy(copy, copy + 256, dst);
  if ((direction != 0 && direction != 1) || !PaletteRange(&first, &last)) return;
  const int len = last - first + 1;
  // The shift is normalised into 0..len-1, and direction 1 reverses it. With first=10, last=13 and
  // n=1, direction 0 moves entry 10 to 11 and entry 13 to 10; direction 1 moves entry 10 to 13 and
  // entry 11 to 10.
  int shift = n % len;
  if (shift < 0) shift += len;
  if (direction == 1) shift = (len - shift) % len;
  for (int i = 0; i < len; ++i) dst[first + (i + shift) % len] = copy[first + i];
}

namespace {

// Holds one angle for the Direct3D path and one for DirectDraw; the fades pick between them by
// whether lpDTCon is set.
struct FadeAngles {
  double d3d;
  double dd;
};
// A fade-out counts down from 90 to 0 and a fade-in counts up from 0 to 90. The starting value
// marks a fade that has not begun.
FadeAngles g_FadeOutAngle{90.0, 90.0};
FadeAngles g_FadeInAngle{0.0, 0.0};

double Sin(double degrees) { return std::sin(degrees * std::numbers::pi / 180.0); }

// Draws the screen at the angle: Direct3D a black quad of opacity 255 - sin x 255 over the frame;
// DirectDraw 8 bits the palette blended toward the colour by sin x 256; other depths the screen copy
// faded toward the colour (copied first when the fade starts).
void DrawFadeStep(double angle, bool starting, PALETTEENTRY* work, int first, int last, BYTE red, BYTE green,
                  BYTE blue, const PALETTEENTRY* src) {
  if (lpDTCon) {
    DDSURFACEDATA* target = &BackBuffer;
    DDRedirectBackBuffer(&target);
    // The colour arguments are not used on this path. For example, angle 30 gives sin 0.5, 127
    // after truncation, and an alpha of 128.
    DWORD alpha = static_cast<DWORD>(255 - static_cast<int>(Sin(angle) * 255));
    if (alpha > 0) DDFillRectRGB(target, 0, 0, target->nWidth, target->nHeight, alpha << 24);
    return;
  }
  // At 90 degrees the weight is 256, which keeps the picture; at 0 degrees it is 0, which gives
  // the plain colour.
  int weight = static_cast<int>(Sin(angle) * 256);
  if (DDScreenBpp == 8) {
    DDBlendPalette(work, first, last, weight, red, green, blue, src);
    // Only the clipped range is sent to the hardware palette, starting at its first entry in the
    // work array.
    if (lpDDPal && work && PaletteRange(&first, &last))
      lpDDPal->SetEntries(0, static_cast<DWORD>(first), static_cast<DWORD>(last - first + 1), work + first);
    return;
  }
  // Every later step fades from this copy, so successive steps do not compound.
  if (starting) DDBlt(&ScreenCopySD, 0, 0, BackBuffer.nWidth, BackBuffer.nHeight, &BackBuffer, 0, 0, 0);
  DDFade_UnPal(&BackBuffer, weight, red, green, blue, &ScreenCopySD);
}

}  // namespace

int DDFadeOut(PALETTEENTRY* work, int first, int last, BYTE red, BYTE green, BYTE blue, double step,
              const PALETTEENTRY* src, int skip) {
  // Call once per frame until the function returns 1.
  double& angle = lpDTCon ? g_FadeOutAngle.d3d : g_FadeOutAngle.dd;
  bool starting = angle == 90.0;
  // A zero, negative or NaN step, or a skip request, jumps straight to the final frame.
  if (skip || !(step > 0.0)) angle = 0.0;
  // Each frame is drawn before the angle moves. With step 30, the calls draw 90, 60, 30 and 0 and
  // return 0, 0, 0 and 1.
  DrawFadeStep(angle, starting, work, first, last, red, green, blue, src);
  if (angle > 0.0) {
    angle = std::max(angle - step, 0.0);
    return 0;
  }
  // Resetting to 90 makes the next call start a new fade.
  angle = 90.0;
  return 1;
}

int DDFadeIn(PALETTEENTRY* work, int first, int last, BYTE red, BYTE green, BYTE blue, double step,
             const PALETTEENTRY* src, int skip) {
  double& angle = lpDTCon ? g_FadeInAngle.d3d : g_FadeInAngle.dd;
  bool starting = angle == 0.0;
  // Each frame is drawn before the angle moves: step 30 draws 0, 30, 60 and 90, and only the last
  // call returns 1 and resets the angle to 0.
  if (skip || !(step > 0.0)) angle = 90.0;
  DrawFadeStep(angle, starting, work, first, last, red, green, blue, src);
  if (angle < 90.0) {
    angle = std::min(angle + step, 90.0);
    return 0;
  }
  angle = 0.0;
  return 1;
}

namespace {

// One channel of the 16-bit fade: stored = ((k x u + alpha x (c x 255 / m)) >> 8) x m / 255 for each
// value c of a channel of maximum m, as a table.
void FadeChannelTable(uint16_t* table, int max, int shift, int colour, int alpha) {
  const int keep = 256 - alpha;
  for (int c = 0; c <= max; ++c) {
    // A channel with maximum 0 maps to 0. For example, with max 31, c 31, colour 0 and alpha 128:
    // s = 255, v = (128 x 255) >> 8 = 127, and the stored value is 127 x 31 / 255 = 15, shifted
    // into place.
    int s = max ? c * 255 / max : 0;
    int v = (colour * keep + alpha * s) >> 8;
    table[c] = static_cast<uint16_t>((max ? v * max / 255 : 0) << shift);
  }
}

// Each pixel costs a single table lookup.
DD_FX_CLONES void FadeRow16(uint16_t* __restrict out, const uint16_t* in, int w, const uint16_t* table) {
  for (int x = 0; x < w; ++x) out[x] = table[in[x]];
}

// The 16-bit fade in a format known when compiling (R5G6B5 or X1R5G5B5), each channel worked out
// in 16-bit lanes: (k x u + alpha x v) >> 8 is k x u / 256 + ((k x u % 256 + alpha x v) >> 8) with
// the first part per channel (`high`) and the rest below 2^16 (`low`).
template <int SR, int SG, int SB, uint16_t MR, uint16_t MG, uint16_t MB>
DD_FX_CLONES void FadeRow16Of(uint16_t* __restrict out, const uint16_t* in, int w, const uint16_t* high,
                              const uint16_t* low, uint16_t alpha) {
  const uint16_t hr = high[0], hg = high[1], hb = high[2], lr = low[0], lg = low[1], lb = low[2];
  for (int x = 0; x < w; ++x) {
    const uint16_t p = in[x];
    // The low sum fits in 16 bits: at most 255 + 256 x 255 = 65535.
    const uint16_t r = static_cast<uint16_t>(hr + (static_cast<uint16_t>(lr + alpha * DDTo255<MR>((p >> SR) & MR)) >> 8));
    const uint16_t g = static_cast<uint16_t>(hg + (static_cast<uint16_t>(lg + alpha * DDTo255<MG>((p >> SG) & MG)) >> 8));
    const uint16_t b = static_cast<uint16_t>(hb + (static_cast<uint16_t>(lb + alpha * DDTo255<MB>((p >> SB) & MB)) >> 8));
    out[x] = static_cast<uint16_t>(DDFrom255<MR>(r) << SR | DDFrom255<MG>(g) << SG | DDFrom255<MB>(b) << SB);
  }
}

// Byte 2 = (red x u + alpha x byte 2) >> 8, bytes 1 and 0 alike; byte 3 kept.
DD_FX_CLONES void FadeRow32(uint32_t* __restrict out, const uint32_t* in, int w, uint32_t kr, uint32_t kg,
                            uint32_t kb, uint32_t a) {
  for (int x = 0; x < w; ++x) {
    uint32_t p = in[x];
    uint32_t r = ((kr + a * ((p >> 16) & 0xFF)) >> 8) & 0xFF;
    uint32_t g = ((kg + a * ((p >> 8) & 0xFF)) >> 8) & 0xFF;
    uint32_t b = ((kb + a * (p & 0xFF)) >> 8) & 0xFF;
    // The top byte is kept from the destination pixel, not the source.
    out[x] = (out[x] & 0xFF000000u) | r << 16 | g << 8 | b;
  }
}

}  // namespace

int DDFade_UnPal(DDSURFACEDATA* dst, int alpha, BYTE red, BYTE green, BYTE blue, DDSURFACEDATA* src) {
  // On Direct3D the function only logs the call and returns 1.
  if (lpDTCon) {
    DebugLogF("D3DではDDFade_UnPalは未対応");
    return 1;
  }
  alpha = std::clamp(alpha, 0, 256);
  cDDEffectLocks locks;
  // Returns 0 when either surface cannot be locked.
  if (!locks.Lock(dst, src)) return 0;
  const cDDLock& d = locks.Dst();
  const cDDLock& s = locks.Src();
  // Only the area the two surfaces share is processed.
  const int w = std::min(locks.DstSD()->nWidth, locks.SrcSD()->nWidth);
  const int h = std::min(locks.DstSD()->nHeight, locks.SrcSD()->nHeight);
  const int keep = 256 - alpha;
  const int* f = DDPixelFormat;
  // Entries 0..2 of the format are the channel shifts and entries 4..6 the channel masks. These
  // two layouts take the fixed-format path.
  const bool r565 = f[0] == 11 && f[1] == 5 && f[2] == 0 && f[4] == 31 && f[5] == 63 && f[6] == 31;
  const bool r555 = f[0] == 10 && f[1] == 5 && f[2] == 0 && f[4] == 31 && f[5] == 31 && f[6] == 31;
  if (DDScreenBpp == 16 && (r565 || r555)) {
    const uint16_t high[3] = {static_cast<uint16_t>(red * keep >> 8), static_cast<uint16_t>(green * keep >> 8),
                              static_cast<uint16_t>(blue * keep >> 8)};
    const uint16_t low[3] = {static_cast<uint16_t>(red * keep & 0xFF), static_cast<uint16_t>(green * keep & 0xFF),
                             static_cast<uint16_t>(blue * keep & 0xFF)};
    const uint16_t a = static_cast<uint16_t>(alpha);
    for (int y = 0; y < h; ++y) {
      if (r565) FadeRow16Of<11, 5, 0, 31, 63, 31>(d.Row16(y), s.Row16(y), w, high, low, a);
      else FadeRow16Of<10, 5, 0, 31, 31, 31>(d.Row16(y), s.Row16(y), w, high, low, a);
    }
  } else if (DDScreenBpp == 16) {
    // Every pixel value through one table made from the three channel tables.
    uint16_t rt[256], gt[256], bt[256];
    // Masks are capped at 255 so channel values can index the 256-entry tables.
    const int rm = std::min(DDPixelFormat[4], 255), gm = std::min(DDPixelFormat[5], 255),
              bm = std::min(DDPixelFormat[6], 255);
    FadeChannelTable(rt, rm, DDPixelFormat[0], red, alpha);
    FadeChannelTable(gt, gm, DDPixelFormat[1], green, alpha);
    FadeChannelTable(bt, bm, DDPixelFormat[2], blue, alpha);
    const int rs = DDPixelFormat[0], gs = DDPixelFormat[1], bs = DDPixelFormat[2];
    // The full 65536-entry table is rebuilt on every call.
    std::vector<uint16_t> table(65536);
    for (uint32_t p = 0; p < 65536; ++p)
      table[p] = static_cast<uint16_t>(rt[(p >> rs) & rm] | gt[(p >> gs) & gm] | bt[(p >> bs) & bm]);
    for (int y = 0; y < h; ++y) FadeRow16(d.Row16(y), s.Row16(y), w, table.data());
  } else if (DDScreenBpp == 32) {
    const uint32_t a = static_cast<uint32_t>(alpha);
    // Depths other than 16 and 32 draw nothing and still return 1.
    for (int y = 0; y < h; ++y) FadeRow32(d.Row32(y), s.Row32(y), w, red * keep, green * keep, blue * keep, a);
  }
  return 1;
}
