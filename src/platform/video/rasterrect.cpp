// The rasteriser's axis-aligned quads: a rectangle of one colour, or of texels one after the other
// (plain or mirrored copies), drawn row by row with the same pixels as the per-pixel path.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/video/rasterstage.h"

namespace video {

namespace {

// Float inputs that stand for exact values (x - 0.5, sx / width) are put back on a grid of 1/256, so
// that exact mappings give exact texels. Adding and taking away 1.5 x 2^52 rounds to the nearest
// whole number (ties, which are never near one, to even) without a round trip through an integer.
double Snap(double v) {
  double scaled = v * 256.0;
  if (!(std::fabs(scaled) < 1e15)) return v;
  constexpr double kRound = 6755399441055744.0;
  double r = (scaled + kRound) - kRound;
  return std::fabs(scaled - r) < 1e-3 ? r / 256.0 : v;
}

// The slope of a span of texels over an extent of pixels. The span of a plain or mirrored copy is the
// extent or its negative, exactly: its slope needs no division.
double Slope(double span, double extent) {
  if (extent != 0 && std::isfinite(extent)) {
    if (span == extent) return 1.0;
    if (span == -extent) return -1.0;
  }
  return span / extent;
}

bool RefersTo(uint32_t op, uint32_t arg1, uint32_t arg2, uint32_t what) {
  if (op == D3DTOP_DISABLE) return false;
  bool first = (arg1 & 0x7) == what && op != D3DTOP_SELECTARG2;
  bool second = (arg2 & 0x7) == what && op != D3DTOP_SELECTARG1;
  return first || second;
}

// Whether the operation gives the texture's channel unchanged, the other argument being `other`
// (the channel's value of the non-texture argument).
bool Identity(uint32_t op, uint32_t arg1, uint32_t arg2, uint32_t other1, uint32_t other2, uint32_t full) {
  bool tex1 = (arg1 & 0x7) == D3DTA_TEXTURE, tex2 = (arg2 & 0x7) == D3DTA_TEXTURE;
  switch (op) {
    case D3DTOP_SELECTARG1: return tex1;
    case D3DTOP_SELECTARG2: return tex2;
    case D3DTOP_MODULATE: return (tex1 && !tex2 && other2 == full) || (tex2 && !tex1 && other1 == full);
    case D3DTOP_ADD: return (tex1 && !tex2 && other2 == 0) || (tex2 && !tex1 && other1 == 0);
    case D3DTOP_SUBTRACT: return tex1 && !tex2 && other2 == 0;
    default: return false;
  }
}

// What the stage makes of a texel, for a uniform diffuse colour.
enum class Source { Constant, Texel, TexelConstantAlpha, Generic };

Source Classify(const RasterState& s, bool bound, uint32_t diffuse, uint32_t* constant) {
  bool texColor = s.colorOp != D3DTOP_DISABLE && RefersTo(s.colorOp, s.colorArg1, s.colorArg2, D3DTA_TEXTURE);
  bool texAlpha = s.colorOp != D3DTOP_DISABLE && s.alphaOp != D3DTOP_DISABLE &&
                  RefersTo(s.alphaOp, s.alphaArg1, s.alphaArg2, D3DTA_TEXTURE);
  if (!bound || (!texColor && !texAlpha)) {
    *constant = ShadeTexel(s, 0xFFFFFFFF, diffuse);
    return Source::Constant;
  }
  uint32_t c1 = Arg(s, s.colorArg1, 0, diffuse), c2 = Arg(s, s.colorArg2, 0, diffuse);
  bool rgb = Identity(s.colorOp, s.colorArg1, s.colorArg2, c1 & 0xFFFFFF, c2 & 0xFFFFFF, 0xFFFFFF);
  if (!rgb) return Source::Generic;
  if (!texAlpha) {
    *constant = ShadeTexel(s, 0, diffuse) & 0xFF000000;
    return Source::TexelConstantAlpha;
  }
  uint32_t a1 = Arg(s, s.alphaArg1, 0, diffuse) >> 24, a2 = Arg(s, s.alphaArg2, 0, diffuse) >> 24;
  return Identity(s.alphaOp, s.alphaArg1, s.alphaArg2, a1, a2, 0xFF) ? Source::Texel : Source::Generic;
}

// Reusable tables of texel columns and rows and a row of gathered texels, so that a draw does not
// allocate.
thread_local std::vector<int> t_columns;
thread_local std::vector<int> t_rows;
thread_local std::vector<uint32_t> t_texels;

// A rectangle of a 32-bit target with one colour blended over it (source alpha over its inverse): the
// source's share of each channel is the same for every pixel, so a pixel costs a multiply and Div255
// per channel. The loop is vectorised, with 512-bit vectors where the processor has them.
template <bool kTargetX8>
VIDEO_KEYED_VECTORS void ConstantRect32(uint32_t* __restrict d, size_t pitch, int n, int rows, uint32_t colour) {
  const uint32_t a = colour >> 24, ia = 255 - a;
  const uint32_t opaque = kTargetX8 ? 0xFF000000u : 0u;
  const uint32_t shareRB = (colour & 0x00FF00FFu) * a, shareAG = ((colour >> 8) & 0x00FF00FFu) * a;
  for (int j = 0; j < rows; ++j, d += pitch) {
    for (int k = 0; k < n; ++k) {
      uint32_t p = d[k] | opaque;
      uint32_t rb = Div255Lanes((p & 0x00FF00FFu) * ia + shareRB);
      uint32_t ag = Div255Lanes(((p >> 8) & 0x00FF00FFu) * ia + shareAG);
      d[k] = (rb | ag << 8) | opaque;
    }
  }
}

// The texel of each pixel along one axis: floor of the coordinate at the pixel centre, then wrapped
// or clamped. The step +1 or -1 when they follow one another (a plain or mirrored copy), else 0.
// With `firstOnly`, a run of texels that follow one another is given by its first entry alone.
// The texels of n pixels from p0 along one axis when they are a plain or mirrored copy that stays
// inside the texture (`size` texels): one texel after the other from `first`, `step` +1 or -1; step 0
// when they are not.
struct StraightTexels {
  int first = 0, step = 0;
};

StraightTexels StraightAlong(int size, int p0, int n, double e0, double e1, double t0, double t1) {
  double slope = Slope(t1 - t0, e1 - e0);
  // Texture coordinates held as floats make the slope of such a copy differ from 1 in its last bits;
  // the texels still follow one another when the last one is n - 1 away from the first, for the
  // floors of a sequence rising (falling) by nearly 1 a pixel move by 0, 1 or 2 and never by both 0
  // and 2 when the drift over the whole run is far below a texel.
  if (!(std::fabs(std::fabs(slope) - 1.0) * n < 1e-4)) return {};
  double first = t0 + (p0 - e0) * slope;
  int step = slope > 0 ? 1 : -1, f = FloorToInt(first), last = FloorToInt(first + (n - 1) * slope);
  if (last - f != step * (n - 1) || std::min(f, last) < 0 || std::max(f, last) >= size) return {};
  return {f, step};
}

// A pixel edge e - 0.5 on a whole number e (|e| < 10^9), as the edges of every blit lie, and e. The
// sum is exact for a float edge.
inline bool WholeEdge(double edge, int64_t* e) {
  const double whole = edge + 0.5;
  const bool inRange = (whole > -1e9) & (whole < 1e9);
  *e = inRange ? static_cast<int64_t>(whole) : 0;
  return inRange & (static_cast<double>(*e) == whole);
}

// A texel coordinate within 1/32 of a whole number from 0 up (a texel edge that a float coordinate
// stands for), and that number.
inline bool WholeTexel(double t, int64_t* out) {
  const bool inRange = (t > -0.5) & (t < 1e9);
  *out = inRange ? static_cast<int64_t>(t + 0.5) : 0;
  const double off = t - static_cast<double>(*out);
  return inRange & (off <= 1.0 / 32) & (off >= -1.0 / 32);
}

// StraightAlong for pixel edges e0 - 0.5 and e1 - 0.5 mapped to texel coordinates within 1/32 of the
// whole numbers t0 and t1, in integers. A copy one texel a pixel starts from the texel under the
// centre of pixel p0, half a texel inside its edge; over the whole extent the coordinates stray from
// the exact ones by less than 3/32 of a texel, so the floors that StraightAlong and TexelTable take
// are these texels.
StraightTexels WholeStraight(int size, int p0, int n, int64_t e0, int64_t e1, int64_t t0, int64_t t1) {
  const int64_t extent = e1 - e0, span = t1 - t0, offset = p0 - e0;
  int64_t first, step;
  if (span == extent) first = t0 + offset, step = 1;
  else if (span == -extent) first = t0 - offset - 1, step = -1;
  else return {};
  const int64_t last = first + step * (n - 1);
  if (std::min(first, last) < 0 || std::max(first, last) >= size) return {};
  return {static_cast<int>(first), static_cast<int>(step)};
}

int TexelTable(std::vector<int>& out, const Sampler& sampler, bool vertical, int p0, int n, double e0, double e1,
               double t0, double t1, bool firstOnly = false) {
  out.resize(static_cast<size_t>(n));
  const StraightTexels straight =
      StraightAlong(vertical ? sampler.Height() : sampler.Width(), p0, n, e0, e1, t0, t1);
  if (straight.step != 0) {
    if (firstOnly) {
      out[0] = straight.first;
    } else {
      for (int k = 0; k < n; ++k) out[k] = straight.first + straight.step * k;
    }
    return straight.step;
  }
  double slope = Slope(t1 - t0, e1 - e0);
  double first = t0 + (p0 - e0) * slope;
  for (int k = 0; k < n; ++k) {
    int t = FloorToInt(first + k * slope);
    out[k] = vertical ? sampler.AddressV(t) : sampler.AddressU(t);
  }
  int step = n > 1 ? out[1] - out[0] : 1;
  if (step != 1 && step != -1) return 0;
  for (int k = 1; k < n; ++k)
    if (out[k] != out[0] + step * k) return 0;
  return step;
}

// A rectangle of 32-bit texels through the stage table onto a 32-bit target (SRCALPHA / INVSRCALPHA
// or no blending), rows and columns as for TexelRect32.
template <bool kTargetX8>
void StagedRect32(uint32_t* __restrict d, size_t pitch, const PixelBuffer& texture, const int* columns,
                  const int* rows, int n, int count, const StageTable& stage, uint32_t texelOr, BlendMode mode) {
  const uint32_t opaque = kTargetX8 ? 0xFF000000u : 0u;
  for (int j = 0; j < count; ++j, d += pitch) {
    const uint32_t* trow = reinterpret_cast<const uint32_t*>(texture.Row(rows[j]));
    for (int k = 0; k < n; ++k) {
      uint32_t p = stage.Shade(trow[columns[k]] | texelOr), a = p >> 24;
      if (mode == BlendMode::Replace || a == 0xFF) d[k] = p | opaque;
      else if (a != 0) d[k] = BlendStandard(p, d[k] | opaque) | opaque;
    }
  }
}

// Sixteen 32-bit pixels, and the same as thirty-two 16-bit lanes laid out as PixelLanes.
typedef uint32_t PixelWords16 __attribute__((vector_size(64)));
typedef uint16_t PixelLanes16 __attribute__((vector_size(64)));

// Sixteen stage results, `low` and `high` as PixelLanes16 splits them and `a` their alphas (one a
// pixel), blended by that alpha over its inverse into sixteen target pixels split the same way
// (underLow, underHigh), as BlendSpan32 does; the pixels made are stored to `d`.
template <bool kTargetX8>
[[gnu::always_inline]] inline void BlendLanes16(uint32_t* d, PixelLanes16& low, PixelLanes16& high,
                                                const PixelWords16& a, const PixelLanes16& underLow,
                                                const PixelLanes16& underHigh) {
  const PixelLanes16 alpha = PixelLanes16(a | a << 16), inverse = 255 - alpha;
  low = low * alpha + underLow * inverse;
  high = high * alpha + underHigh * inverse;
  Div255InPlace(low);
  Div255InPlace(high);
  PixelWords16 mixed = PixelWords16(low | high << 8);
  if (kTargetX8) mixed |= PixelWords16(a != 0) & 0xFF000000u;
  std::memcpy(d, &mixed, sizeof mixed);
}

// Sixteen texels whose alpha goes through (t x mul + add + 127) / 255 (add128 being add + 128), the
// colour kept, blended by that alpha over its inverse into sixteen target pixels: the pixels that
// AlphaPixels and then BlendSpan32 make. The alpha is worked out in the 32-bit word, where it is the
// top byte, and spread to both 16-bit lanes of its pixel.
template <bool kTargetX8>
[[gnu::always_inline]] inline void AlphaBlend16(uint32_t* __restrict d, const uint32_t* __restrict s, uint32_t mul,
                                                uint32_t add128) {
  PixelWords16 src, dst;
  std::memcpy(&src, s, sizeof src);
  std::memcpy(&dst, d, sizeof dst);
  PixelWords16 a = (src >> 24) * mul + add128;
  Div255Rounded(a);
  const PixelLanes16 shaded = PixelLanes16((src & 0x00FFFFFFu) | a << 24), under = PixelLanes16(dst);
  PixelLanes16 low = shaded & 0xFF, high = shaded >> 8;
  BlendLanes16<kTargetX8>(d, low, high, a, under & 0xFF, under >> 8);
}

// A row of texels through an alpha-only stage (StageKernel::AlphaOnly) blended by source alpha over
// its inverse into a 32-bit target row, sixteen pixels at a time; the last few go through a block of
// sixteen.
template <bool kTargetX8>
VIDEO_KEYED_VECTORS void AlphaBlendRow32(uint32_t* __restrict d, const uint32_t* __restrict s, int n, uint32_t mul,
                                         uint32_t add128) {
  int k = 0;
  for (; k + 16 <= n; k += 16) AlphaBlend16<kTargetX8>(d + k, s + k, mul, add128);
  if (k == n) return;
  uint32_t src[16] = {}, dst[16] = {};
  const size_t rest = static_cast<size_t>(n - k) * 4;
  std::memcpy(src, s + k, rest);
  std::memcpy(dst, d + k, rest);
  AlphaBlend16<kTargetX8>(dst, src, mul, add128);
  std::memcpy(d + k, dst, rest);
}

// A pattern of eight pixels' lanes repeated for sixteen pixels (given back through `out`: a 512-bit
// value returned would take another calling convention where the processor lacks such vectors).
[[gnu::always_inline]] inline void Twice(const PixelLanes& v, PixelLanes16& out) {
  out = __builtin_shufflevector(v, v, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9,
                                10, 11, 12, 13, 14, 15);
}

// Sixteen texels through a stage that scales every channel by (t x mul + add + 127) / 255
// (StageKernel::Scales; `add` holding the 128), blended by the alpha so made over its inverse into
// sixteen target pixels: what ChannelPixels<false> and then BlendSpan32 make. The texels may be the
// target pixels themselves (s equal to d): each is read before it is written.
template <bool kTargetX8>
[[gnu::always_inline]] inline void ScaleBlend16(uint32_t* d, const uint32_t* s, const PixelLanes16& mulLow,
                                                const PixelLanes16& mulHigh, const PixelLanes16& addLow,
                                                const PixelLanes16& addHigh) {
  PixelLanes16 texels, under;
  std::memcpy(&texels, s, sizeof texels);
  std::memcpy(&under, d, sizeof under);
  PixelLanes16 low = (texels & 0xFF) * mulLow + addLow, high = (texels >> 8) * mulHigh + addHigh;
  Div255Rounded(low);
  Div255Rounded(high);
  // The alpha is the high byte of each pixel's upper lane.
  BlendLanes16<kTargetX8>(d, low, high, PixelWords16(high) >> 16, under & 0xFF, under >> 8);
}

// A row of texels through a stage that scales its channels (StageKernel::Scales) blended by source
// alpha over its inverse into a 32-bit target row, sixteen pixels at a time; the last few go through
// a block of sixteen. `s` is another row, or the target row itself (each pixel then its own texel).
template <bool kTargetX8>
VIDEO_KEYED_VECTORS void ScaleBlendRow32(uint32_t* d, const uint32_t* s, int n, const ChannelLanes& c) {
  // The patterns of eight pixels repeated for sixteen.
  PixelLanes16 mulLow, mulHigh, addLow, addHigh;
  Twice(c.mul.low, mulLow), Twice(c.mul.high, mulHigh), Twice(c.add.low, addLow), Twice(c.add.high, addHigh);
  int k = 0;
  for (; k + 16 <= n; k += 16) ScaleBlend16<kTargetX8>(d + k, s + k, mulLow, mulHigh, addLow, addHigh);
  if (k == n) return;
  uint32_t src[16] = {}, dst[16] = {};
  const size_t rest = static_cast<size_t>(n - k) * 4;
  std::memcpy(src, s + k, rest);
  std::memcpy(dst, d + k, rest);
  ScaleBlend16<kTargetX8>(dst, src, mulLow, mulHigh, addLow, addHigh);
  std::memcpy(d + k, dst, rest);
}

// Eight 32-bit pixels.
typedef uint32_t PixelWords __attribute__((vector_size(32)));

// Eight texels of a row from texel k on: the texels that follow `src` (kStep +1) or precede it (-1).
template <int kStep>
[[gnu::always_inline]] inline void Texels8(PixelWords& v, const uint32_t* src, int k) {
  if constexpr (kStep < 0) {
    std::memcpy(&v, src - k - 7, sizeof v);
    v = __builtin_shufflevector(v, v, 7, 6, 5, 4, 3, 2, 1, 0);
  } else {
    std::memcpy(&v, src + k, sizeof v);
  }
}

// Where a rectangle of texels lies in its texture: row j takes texture row rows[j], or with a row
// step of +1 or -1 the row that follows (precedes) rows[0] by j; pixel k of a row takes the texel at
// columns[k], or with a column step of +1 or -1 the texel that follows (precedes) columns[0] by k.
struct TexelWalk {
  const PixelBuffer& texture;
  const int* columns;
  const int* rows;
  int columnStep, rowStep;

  [[gnu::always_inline]] const uint32_t* Row(int j) const {
    return reinterpret_cast<const uint32_t*>(texture.Row(rowStep ? rows[0] + rowStep * j : rows[j]));
  }
  // Row j's texels, transformed by (p & alphaAnd) | alphaOr, into `out`; kStep is the column step.
  template <int kStep>
  [[gnu::always_inline]] void Gather(int j, int n, uint32_t alphaAnd, uint32_t alphaOr,
                                     uint32_t* __restrict out) const {
    const uint32_t* row = Row(j);
    if constexpr (kStep == 0) {
      for (int k = 0; k < n; ++k) out[k] = (row[columns[k]] & alphaAnd) | alphaOr;
    } else {
      const uint32_t* src = row + columns[0];
      for (int k = 0; k < n; ++k) out[k] = (src[kStep * k] & alphaAnd) | alphaOr;
    }
  }
};

// Row j's texel at the walk's first column, for the loops over a rectangle's rows: rows that follow one
// another are found from the first by their pitch, kept in registers, instead of by the walk's fields
// read again for every row.
struct FirstTexels {
  explicit FirstTexels(const TexelWalk& w)
      : walk(w),
        first(w.columns[0]),
        rowBytes(static_cast<ptrdiff_t>(w.rowStep) * w.texture.Pitch()),
        straight(w.rowStep ? reinterpret_cast<const uint8_t*>(w.Row(0) + first) : nullptr) {}
  [[gnu::always_inline]] const uint32_t* operator()(int j) const {
    return straight ? reinterpret_cast<const uint32_t*>(straight + j * rowBytes) : walk.Row(j) + first;
  }

  const TexelWalk& walk;
  const int first;
  const ptrdiff_t rowBytes;
  const uint8_t* const straight;
};

// Whether texels lie between transparent and opaque, from the alphas plus one or-ed into eight
// lanes: 0 plus one stays below 2, and 255 plus one carries out of the word.
[[gnu::always_inline]] inline bool Between(const PixelWords& alphasPlusOne) {
  uint32_t any = 0;
  for (int i = 0; i < 8; ++i) any |= alphasPlusOne[i];
  return (any >> 25) != 0;
}

// Whether row j of the walk holds a texel between transparent and opaque (kStep its column step).
// A plain or mirrored row reads the same texels, n of them that follow one another.
template <int kStep>
[[gnu::always_inline]] inline bool RowBetween(const TexelWalk& walk, const FirstTexels& rows, int j, int n,
                                              uint32_t* __restrict gathered) {
  const uint32_t* src = rows(j);
  if constexpr (kStep == 0) {
    walk.Gather<0>(j, n, 0xFFFFFFFF, 0, gathered);
    src = gathered;
  } else if constexpr (kStep < 0) {
    src -= n - 1;
  }
  PixelWords alphas = {};
  int k = 0;
  for (; k + 8 <= n; k += 8) {
    PixelWords p;
    std::memcpy(&p, src + k, sizeof p);
    alphas |= p + 0x01000000u;
  }
  for (; k < n; ++k) alphas[0] |= src[k] + 0x01000000u;
  return Between(alphas);
}

// The rows of a rectangle of 32-bit texels onto a 32-bit target, eight pixels at a time: row j of the
// target (n pixels from `d`, rows `pitch` pixels apart) takes the texels of row j of the walk, kStep
// being its column step. With kCopy every texel is written, transformed by (p & alphaAnd) | alphaOr;
// otherwise the texels are taken as they are, opaque ones written and the others left, and the result
// says whether any texel lies between transparent and opaque. kWidth, when not 0, is n: rows of the
// common sprite widths are written without a loop.
template <bool kTargetX8, bool kCopy, int kStep, int kWidth = 0>
[[gnu::always_inline]] inline bool TexelRows32(uint32_t* __restrict d, size_t pitch, const TexelWalk& walk, int n,
                                               int count, uint32_t* __restrict gathered, uint32_t alphaAnd,
                                               uint32_t alphaOr) {
  constexpr int kWalk = kStep < 0 ? -1 : 1;
  if constexpr (kWidth != 0) n = kWidth;
  const int whole = n & ~7;
  if (kCopy) alphaOr |= kTargetX8 ? 0xFF000000u : 0u;
  PixelWords alphas = {};
  const FirstTexels rows(walk);
  for (int j = 0; j < count; ++j, d += pitch) {
    const uint32_t* __restrict src = rows(j);
    if constexpr (kStep == 0) {
      walk.Gather<0>(j, n, 0xFFFFFFFF, 0, gathered);
      src = gathered;
    }
    int k = 0;
    if constexpr (kCopy) {
      for (; k < whole; k += 8) {
        PixelWords p;
        Texels8<kWalk>(p, src, k);
        p = (p & alphaAnd) | alphaOr;
        std::memcpy(d + k, &p, sizeof p);
      }
      for (; k < n; ++k) d[k] = (src[kWalk * k] & alphaAnd) | alphaOr;
    } else {
      for (; k < whole; k += 8) {
        PixelWords p, dst;
        Texels8<kWalk>(p, src, k);
        std::memcpy(&dst, d + k, sizeof dst);
        dst = (p >> 24) == 0xFF ? p : dst;
        std::memcpy(d + k, &dst, sizeof dst);
        alphas |= p + 0x01000000u;
      }
      for (; k < n; ++k) {
        uint32_t p = src[kWalk * k];
        if ((p >> 24) == 0xFF) d[k] = p;
        alphas[0] |= p + 0x01000000u;
      }
    }
  }
  return Between(alphas);
}

// Rows of a rectangle of 32-bit texels blended onto a 32-bit target, rows as for TexelRows32: with
// `onlyBetween` those that hold a texel between transparent and opaque, otherwise every row. The
// result is the number of rows blended.
template <bool kTargetX8, int kStep>
[[gnu::always_inline]] inline int BlendTexelRows32(uint32_t* __restrict d, size_t pitch, const TexelWalk& walk,
                                                   int n, int count, uint32_t* __restrict gathered, bool onlyBetween,
                                                   uint32_t alphaAnd, uint32_t alphaOr) {
  int blended = 0;
  const bool plain = kStep == 1 && alphaAnd == 0xFFFFFFFF && alphaOr == 0;
  const FirstTexels rows(walk);
  for (int j = 0; j < count; ++j, d += pitch) {
    if (onlyBetween && !RowBetween<kStep>(walk, rows, j, n, gathered)) continue;
    ++blended;
    if (plain) {
      BlendSpan32<kTargetX8>(d, rows(j), n);
      continue;
    }
    walk.Gather<kStep>(j, n, alphaAnd, alphaOr, gathered);
    BlendSpan32<kTargetX8>(d, gathered, n);
  }
  return blended;
}

// Which way rectangles of texels with their own alpha are drawn: copied and skipped, then the rows
// with texels between transparent and opaque blended (keyed sprites, whose texels are one or the
// other), or every row blended in one pass (anti-aliased sprites such as text, most of whose rows
// would be walked twice). Both give the same pixels: a blend copies an opaque texel and leaves the
// target under a transparent one. The way follows the last rectangle drawn in two passes, for
// rectangles of its texture only: one pass when most of its rows were blended. Every 16th rectangle
// is drawn in two passes to look again. Another texture is drawn in two passes, as what was learnt of
// the text's would have a whole opaque background blended pixel by pixel after it.
struct RowsBlended {
  unsigned count = 0;
  bool onePass = false;
  const PixelBuffer* texture = nullptr;  // the texture learnt from

  bool OnePass(const PixelBuffer& of) { return onePass && &of == texture && (++count & 15) != 0; }
  void Learn(int blendedRows, int rows, const PixelBuffer& of) {
    onePass = 2 * blendedRows > rows;
    texture = &of;
  }
};
thread_local RowsBlended t_rowsBlended;

// TexelRows32 for the row width: the widths of the common sprite cells get rows without a loop.
template <bool kTargetX8, bool kCopy, int kStep>
[[gnu::always_inline]] inline bool TexelRowsOfWidth32(uint32_t* __restrict d, size_t pitch, const TexelWalk& walk,
                                                      int n, int count, uint32_t* __restrict gathered,
                                                      uint32_t alphaAnd, uint32_t alphaOr) {
  if (kStep != 0 && n == 32)
    return TexelRows32<kTargetX8, kCopy, kStep, 32>(d, pitch, walk, n, count, gathered, alphaAnd, alphaOr);
  if (kStep != 0 && n == 64)
    return TexelRows32<kTargetX8, kCopy, kStep, 64>(d, pitch, walk, n, count, gathered, alphaAnd, alphaOr);
  return TexelRows32<kTargetX8, kCopy, kStep>(d, pitch, walk, n, count, gathered, alphaAnd, alphaOr);
}

// A rectangle of 32-bit texels onto a 32-bit target, kStep the walk's column step, the texels
// transformed by (p & alphaAnd) | alphaOr first (an opaque texture format, a constant alpha). Opaque
// texels are copied and transparent ones left in one pass; rows with texels between the two are then
// blended whole (which copies opaque texels again and leaves transparent ones).
template <bool kTargetX8, int kStep>
[[gnu::always_inline]] inline void TexelRectOfStep32(uint32_t* __restrict d, size_t pitch, const TexelWalk& walk,
                                                     int n, int count, uint32_t* __restrict gathered, BlendMode mode,
                                                     uint32_t alphaOr, uint32_t alphaAnd) {
  // A constant alpha (the texels' own when alphaAnd keeps them): opaque is a copy, transparent draws
  // nothing, and any other is blended.
  const uint32_t constantAlpha = alphaAnd == 0xFFFFFFFF ? 256 : alphaOr >> 24;
  if (mode == BlendMode::Replace || constantAlpha == 0xFF) {
    TexelRowsOfWidth32<kTargetX8, true, kStep>(d, pitch, walk, n, count, gathered, alphaAnd, alphaOr);
  } else if (constantAlpha < 0xFF) {
    if (constantAlpha != 0)
      BlendTexelRows32<kTargetX8, kStep>(d, pitch, walk, n, count, gathered, false, alphaAnd, alphaOr);
  } else if (t_rowsBlended.OnePass(walk.texture)) {
    BlendTexelRows32<kTargetX8, kStep>(d, pitch, walk, n, count, gathered, false, alphaAnd, alphaOr);
  } else if (TexelRowsOfWidth32<kTargetX8, false, kStep>(d, pitch, walk, n, count, gathered, alphaAnd, alphaOr)) {
    t_rowsBlended.Learn(
        BlendTexelRows32<kTargetX8, kStep>(d, pitch, walk, n, count, gathered, true, alphaAnd, alphaOr), count,
        walk.texture);
  } else {
    t_rowsBlended.Learn(0, count, walk.texture);
  }
}

// TexelRectOfStep32 for the column step of the walk.
template <bool kTargetX8>
VIDEO_KEYED_VECTORS void TexelRect32(uint32_t* __restrict d, size_t pitch, const TexelWalk& walk, int n, int count,
                                     uint32_t* __restrict gathered, BlendMode mode, uint32_t alphaOr,
                                     uint32_t alphaAnd) {
  if (walk.columnStep == 1)
    TexelRectOfStep32<kTargetX8, 1>(d, pitch, walk, n, count, gathered, mode, alphaOr, alphaAnd);
  else if (walk.columnStep == -1)
    TexelRectOfStep32<kTargetX8, -1>(d, pitch, walk, n, count, gathered, mode, alphaOr, alphaAnd);
  else
    TexelRectOfStep32<kTargetX8, 0>(d, pitch, walk, n, count, gathered, mode, alphaOr, alphaAnd);
}

// Whether drawing the rows in order reads every texture row before it is overwritten, for a target
// that is its own texture: row j reads texture row rows[j] and writes target row top + j.
bool ReadsBeforeWrites(const int* rows, int count, int top) {
  for (int j = 0; j < count; ++j)
    if (rows[j] >= top && rows[j] < top + j) return false;
  return true;
}

// What stage 0 and the blend make of draws with one state, texture binding and uniform colour. The
// last one is kept: the quads of a run share it.
struct StageClass {
  RasterState state;
  bool bound = false;
  uint32_t diffuse = 0;
  Source source = Source::Generic;
  uint32_t constant = 0;
  BlendMode mode = BlendMode::Replace;
  bool valid = false;
};
thread_local StageClass t_stageClass;

bool SameState(const RasterState& a, const RasterState& b) {
  return a.colorOp == b.colorOp && a.colorArg1 == b.colorArg1 && a.colorArg2 == b.colorArg2 &&
         a.alphaOp == b.alphaOp && a.alphaArg1 == b.alphaArg1 && a.alphaArg2 == b.alphaArg2 &&
         a.textureFactor == b.textureFactor && a.blend == b.blend && a.srcBlend == b.srcBlend &&
         a.dstBlend == b.dstBlend && a.clampU == b.clampU && a.clampV == b.clampV;
}

const StageClass& ClassOf(const RasterState& s, bool bound, uint32_t diffuse) {
  StageClass& c = t_stageClass;
  if (c.valid && c.bound == bound && c.diffuse == diffuse && SameState(c.state, s)) return c;
  c.state = s, c.bound = bound, c.diffuse = diffuse;
  c.source = Classify(s, bound, diffuse, &c.constant);
  c.mode = ModeOf(s);
  c.valid = true;
  return c;
}

// A rectangle of texels straight through (Texel or TexelConstantAlpha) onto a 32-bit target, n pixels
// by `rows` from (px, py); `textureFormat` 32-bit too.
void DrawTexelRect(PixelBuffer& target, const TexelWalk& walk, int px, int py, int n, int rows, Source source,
                   uint32_t constant, BlendMode mode, PixelFormat textureFormat) {
  uint32_t alphaOr = source == Source::TexelConstantAlpha ? constant : 0;
  uint32_t alphaAnd = source == Source::TexelConstantAlpha ? 0x00FFFFFF : 0xFFFFFFFF;
  if (textureFormat == PixelFormat::X8R8G8B8 && source == Source::Texel) alphaAnd = 0x00FFFFFF, alphaOr = 0xFF000000;
  if (t_texels.size() < static_cast<size_t>(n)) t_texels.resize(static_cast<size_t>(n));
  uint32_t* d = reinterpret_cast<uint32_t*>(target.Row(py)) + px;
  size_t pitch = static_cast<size_t>(target.Pitch()) / 4;
  if (target.Format() == PixelFormat::X8R8G8B8)
    TexelRect32<true>(d, pitch, walk, n, rows, t_texels.data(), mode, alphaOr, alphaAnd);
  else
    TexelRect32<false>(d, pitch, walk, n, rows, t_texels.data(), mode, alphaOr, alphaAnd);
}

// An axis-aligned quad with texture coordinates that follow the axes and one colour. False when the
// vertices do not have that shape.
bool AxisAlignedQuad(PixelBuffer& target, const PixelBuffer* texture, const RasterState& s, const RasterVertex* v) {
  double xa, xb, ya, yb, ua, ub, va, vb;
  if (v[0].x == v[1].x && v[2].x == v[3].x && v[0].y == v[2].y && v[1].y == v[3].y) {
    if (v[0].u != v[1].u || v[2].u != v[3].u || v[0].v != v[2].v || v[1].v != v[3].v) return false;
    xa = v[0].x, xb = v[2].x, ua = v[0].u, ub = v[2].u;
    ya = v[0].y, yb = v[1].y, va = v[0].v, vb = v[1].v;
  } else if (v[0].y == v[1].y && v[2].y == v[3].y && v[0].x == v[2].x && v[1].x == v[3].x) {
    if (v[0].v != v[1].v || v[2].v != v[3].v || v[0].u != v[2].u || v[1].u != v[3].u) return false;
    xa = v[0].x, xb = v[1].x, ua = v[0].u, ub = v[1].u;
    ya = v[0].y, yb = v[2].y, va = v[0].v, vb = v[2].v;
  } else {
    return false;
  }
  uint32_t diffuse = v[0].diffuse;
  for (int i = 1; i < 4; ++i)
    if (v[i].diffuse != diffuse || v[i].rhw != v[0].rhw) return false;
  if (xa > xb) std::swap(xa, xb), std::swap(ua, ub);
  if (ya > yb) std::swap(ya, yb), std::swap(va, vb);
  if (!(xb > xa) || !(yb > ya)) return true;  // no area: nothing to draw

  // Top-left rule: a centre on the left or top edge is inside, on the right or bottom edge outside.
  // Edges half a pixel before whole numbers, the edges of every blit, give those numbers.
  int64_t ex0, ex1, ey0, ey1;
  const bool wholeEdges = WholeEdge(xa, &ex0) & WholeEdge(xb, &ex1) & WholeEdge(ya, &ey0) & WholeEdge(yb, &ey1);
  if (!wholeEdges) ex0 = CeilToInt(xa), ex1 = CeilToInt(xb), ey0 = CeilToInt(ya), ey1 = CeilToInt(yb);
  const int px0 = static_cast<int>(std::max<int64_t>(ex0, 0)), px1 = static_cast<int>(std::min<int64_t>(ex1, target.Width()));
  const int py0 = static_cast<int>(std::max<int64_t>(ey0, 0)), py1 = static_cast<int>(std::min<int64_t>(ey1, target.Height()));
  if (px0 >= px1 || py0 >= py1) return true;
  int n = px1 - px0, rows = py1 - py0;

  Sampler sampler(texture, s);
  const StageClass& kind = ClassOf(s, sampler.Bound(), diffuse);
  const uint32_t constant = kind.constant;
  const Source source = kind.source;
  const BlendMode mode = kind.mode;

  const bool general = ForcedGeneral();
  if (source == Source::Constant) {
    uint32_t a = constant >> 24;
    if (general) {
      for (int y = py0; y < py1; ++y)
        for (int x = px0; x < px1; ++x) WritePixel(target, mode, s, x, y, constant);
      return true;
    }
    if (mode == BlendMode::Standard && a == 0) return true;
    if (mode == BlendMode::Replace || (mode == BlendMode::Standard && a == 0xFF)) {
      target.Fill(px0, py0, n, rows, PackArgb(target.Format(), constant));
      return true;
    }
    if (mode == BlendMode::Standard && Is32(target.Format())) {
      uint32_t* d = reinterpret_cast<uint32_t*>(target.Row(py0)) + px0;
      size_t pitch = static_cast<size_t>(target.Pitch()) / 4;
      if (target.Format() == PixelFormat::X8R8G8B8)
        ConstantRect32<true>(d, pitch, n, rows, constant);
      else
        ConstantRect32<false>(d, pitch, n, rows, constant);
      return true;
    }
    for (int y = py0; y < py1; ++y)
      for (int x = px0; x < px1; ++x) WritePixel(target, mode, s, x, y, constant);
    return true;
  }

  const double ru0 = ua * sampler.Width(), ru1 = ub * sampler.Width();
  const double rv0 = va * sampler.Height(), rv1 = vb * sampler.Height();
  PixelFormat tf = target.Format(), xf = texture->Format();
  const bool self = texture == &target;
  const bool rows32 = !general && Is32(tf) && Is32(xf) && mode != BlendMode::Other;
  // Texels straight through (a blit): copied, skipped or blended as they are.
  const bool fast = rows32 && !self && (source == Source::Texel || source == Source::TexelConstantAlpha);
  // Texel columns and rows that follow one another (a blit, plain or mirrored, that stays inside the
  // texture) are walked from their first without tables: in integers for edges on the half pixel
  // and texel coordinates on whole texels, the shape of nearly every blit.
  StraightTexels across, down;
  int64_t tc0, tc1, tr0, tr1;
  if (fast && wholeEdges &&
      (WholeTexel(ru0, &tc0) & WholeTexel(ru1, &tc1) & WholeTexel(rv0, &tr0) & WholeTexel(rv1, &tr1))) {
    across = WholeStraight(sampler.Width(), px0, n, ex0, ex1, tc0, tc1);
    if (across.step) down = WholeStraight(sampler.Height(), py0, rows, ey0, ey1, tr0, tr1);
  }
  if (down.step) {
    DrawTexelRect(target, {*texture, &across.first, &down.first, across.step, down.step}, px0, py0, n, rows, source,
                  constant, mode, xf);
    return true;
  }
  const double tu0 = Snap(ru0), tu1 = Snap(ru1), tv0 = Snap(rv0), tv1 = Snap(rv1);
  const double x0 = wholeEdges ? xa : Snap(xa), x1 = wholeEdges ? xb : Snap(xb);
  const double y0 = wholeEdges ? ya : Snap(ya), y1 = wholeEdges ? yb : Snap(yb);
  // Any other stage of the per-channel form: a row of texels through the stage kernel.
  ChannelFn fns[4];
  const bool kernel = rows32 && !fast && StageFnsOf(s, diffuse, xf == PixelFormat::X8R8G8B8, fns);
  int step = TexelTable(t_columns, sampler, false, px0, n, x0, x1, tu0, tu1, fast || kernel);
  int rowStep = TexelTable(t_rows, sampler, true, py0, rows, y0, y1, tv0, tv1, fast);

  PixelBuffer copy;
  // A target that is its own texture is read from a copy, unless every row is read before it is
  // written (the kernel reads a whole row of texels before it writes the row).
  if (self && !(kernel && ReadsBeforeWrites(t_rows.data(), rows, py0))) {
    copy = *texture;
    texture = &copy;
  }
  if (fast) {
    const TexelWalk walk{*texture, t_columns.data(), t_rows.data(), step, rowStep};
    DrawTexelRect(target, walk, px0, py0, n, rows, source, constant, mode, xf);
    return true;
  }
  if (kernel) {
    t_kernel.Init(fns);
    t_gathered.resize(static_cast<size_t>(n));
    t_shaded.resize(static_cast<size_t>(n));
    uint32_t *gathered = t_gathered.data(), *shaded = t_shaded.data();
    // A target that is its own texture is read straight only by a kernel, which writes another row.
    const bool direct = step == 1 && (texture != &target || !t_kernel.Identity());
    // A stage that scales the alpha alone is blended from the texels in one pass, which reads each
    // block of texels just before it writes the block: not from the row it writes.
    const bool ownRow = direct && texture == &target;
    const bool fused = t_kernel.AlphaOnly() && mode == BlendMode::Standard && !ownRow;
    // Likewise any stage that scales the channels, and over the row it writes too where each pixel is
    // its own texel (the colour change): each pixel is then read just before it is written, by itself.
    const bool inPlace = ownRow && rowStep == 1 && t_rows[0] == py0 && t_columns[0] == px0;
    const bool scaled = t_kernel.Scales() && mode == BlendMode::Standard && (!ownRow || inPlace);
    for (int j = 0; j < rows; ++j) {
      const uint32_t* trow = reinterpret_cast<const uint32_t*>(texture->Row(t_rows[j]));
      const uint32_t* in = gathered;
      if (direct) in = trow + t_columns[0];
      else if (step == 1) std::memcpy(gathered, trow + t_columns[0], static_cast<size_t>(n) * 4);
      else if (step == -1) for (int k = 0; k < n; ++k) gathered[k] = trow[t_columns[0] - k];
      else for (int k = 0; k < n; ++k) gathered[k] = trow[t_columns[k]];
      uint32_t* row = reinterpret_cast<uint32_t*>(target.Row(py0 + j)) + px0;
      if (fused) {
        if (tf == PixelFormat::X8R8G8B8) AlphaBlendRow32<true>(row, in, n, t_kernel.AlphaMul(), t_kernel.AlphaAdd());
        else AlphaBlendRow32<false>(row, in, n, t_kernel.AlphaMul(), t_kernel.AlphaAdd());
        continue;
      }
      if (scaled) {
        if (tf == PixelFormat::X8R8G8B8) ScaleBlendRow32<true>(row, in, n, t_kernel.Lanes());
        else ScaleBlendRow32<false>(row, in, n, t_kernel.Lanes());
        continue;
      }
      if (!t_kernel.Identity()) {
        t_kernel.Run(in, shaded, n);
        in = shaded;
      }
      BlendRow(tf, row, in, n, mode, t_kernel.Alpha());
    }
    return true;
  }
  Sampler fetch(texture, s);
  if (general || static_cast<int64_t>(n) * rows < 256) {
    for (int j = 0; j < rows; ++j) {
      for (int k = 0; k < n; ++k) {
        uint32_t texel = fetch.Fetch(t_columns[k], t_rows[j]);
        WritePixel(target, mode, s, px0 + k, py0 + j, ShadeTexel(s, texel, diffuse));
      }
    }
    return true;
  }
  const StageTable stage(s, diffuse);
  if (Is32(tf) && Is32(xf) && mode != BlendMode::Other) {
    uint32_t* d = reinterpret_cast<uint32_t*>(target.Row(py0)) + px0;
    size_t pitch = static_cast<size_t>(target.Pitch()) / 4;
    uint32_t texelOr = xf == PixelFormat::X8R8G8B8 ? 0xFF000000u : 0u;
    if (tf == PixelFormat::X8R8G8B8)
      StagedRect32<true>(d, pitch, *texture, t_columns.data(), t_rows.data(), n, rows, stage, texelOr, mode);
    else
      StagedRect32<false>(d, pitch, *texture, t_columns.data(), t_rows.data(), n, rows, stage, texelOr, mode);
    return true;
  }
  for (int j = 0; j < rows; ++j) {
    for (int k = 0; k < n; ++k) {
      uint32_t texel = fetch.Fetch(t_columns[k], t_rows[j]);
      WritePixel(target, mode, s, px0 + k, py0 + j, stage.Shade(texel));
    }
  }
  return true;
}

}  // namespace

// The draws of a blit one texel a pixel, taken from its integers: what AxisAlignedQuad reaches for its
// vertices (whole edges, whole texels, a straight walk inside the texture) without the float round trip.
bool RasterWholeBlit(PixelBuffer& target, const PixelBuffer* texture, const RasterState& s, uint32_t diffuse,
                     const WholeBlit& b) {
  if (!texture || texture == &target || ForcedGeneral() || b.w <= 0 || b.h <= 0) return false;
  if (texture->Width() != b.texWidth || texture->Height() != b.texHeight || texture->Empty()) return false;
  const PixelFormat tf = target.Format(), xf = texture->Format();
  if (!Is32(tf) || !Is32(xf)) return false;
  const StageClass& kind = ClassOf(s, true, diffuse);
  if (kind.mode == BlendMode::Other || (kind.source != Source::Texel && kind.source != Source::TexelConstantAlpha))
    return false;
  const int64_t x1 = int64_t{b.x} + b.w, y1 = int64_t{b.y} + b.h;
  const int px0 = std::max(b.x, 0), py0 = std::max(b.y, 0);
  const int px1 = static_cast<int>(std::min<int64_t>(x1, target.Width()));
  const int py1 = static_cast<int>(std::min<int64_t>(y1, target.Height()));
  if (px0 >= px1 || py0 >= py1) return true;
  const int n = px1 - px0, rows = py1 - py0;
  // The texels of the pixels drawn: those of the first pixel, then one after the other either way.
  const int64_t column = b.mirrorX ? int64_t{b.sx} + b.w - 1 - (px0 - b.x) : int64_t{b.sx} + (px0 - b.x);
  const int64_t row = b.mirrorY ? int64_t{b.sy} + b.h - 1 - (py0 - b.y) : int64_t{b.sy} + (py0 - b.y);
  const int64_t left = b.mirrorX ? column - (n - 1) : column, top = b.mirrorY ? row - (rows - 1) : row;
  if (left < 0 || left + n > b.texWidth || top < 0 || top + rows > b.texHeight) return false;
  const int first = static_cast<int>(column), firstRow = static_cast<int>(row);
  DrawTexelRect(target, {*texture, &first, &firstRow, b.mirrorX ? -1 : 1, b.mirrorY ? -1 : 1}, px0, py0, n, rows,
                kind.source, kind.constant, kind.mode, xf);
  return true;
}

void RasterQuad(PixelBuffer& target, const PixelBuffer* texture, const RasterState& s, const RasterVertex* v) {
  if (AxisAlignedQuad(target, texture, s, v)) return;
  RasterTriangle(target, texture, s, v[0], v[1], v[2]);
  RasterTriangle(target, texture, s, v[1], v[2], v[3]);
}

}  // namespace video
