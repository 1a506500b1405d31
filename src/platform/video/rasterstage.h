// Stage 0 and the blend of the rasteriser as its files share them (raster.cpp: triangles;
// rasterrect.cpp: axis-aligned quads; rasterstage.cpp: the row kernels): the rules pixel by pixel,
// the sampler, the stage as tables and as channel functions, and rows of 32-bit pixels several at a
// time.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/video/d3d9.h"
#include "platform/video/raster.h"

namespace video {

inline uint32_t Div255(uint32_t v) { return (v + 127) / 255; }
inline uint32_t Channel(uint32_t c, int shift) { return (c >> shift) & 0xFF; }

inline uint32_t Arg(const RasterState& s, uint32_t arg, uint32_t texel, uint32_t diffuse) {
  switch (arg & 0x7) {
    case D3DTA_TEXTURE: return texel;
    case D3DTA_TFACTOR: return s.textureFactor;
    default: return diffuse;  // DIFFUSE, and CURRENT, which is the diffuse colour at stage 0
  }
}

inline uint32_t Combine(uint32_t op, uint32_t a, uint32_t b, uint32_t factorAlpha) {
  switch (op) {
    case D3DTOP_SELECTARG1: return a;
    case D3DTOP_SELECTARG2: return b;
    case D3DTOP_MODULATE: return Div255(a * b);
    case D3DTOP_MODULATE2X: return std::min(2 * Div255(a * b), 255u);
    case D3DTOP_MODULATE4X: return std::min(4 * Div255(a * b), 255u);
    case D3DTOP_ADD: return std::min(a + b, 255u);
    case D3DTOP_ADDSIGNED: return static_cast<uint32_t>(std::clamp(static_cast<int>(a + b) - 128, 0, 255));
    case D3DTOP_SUBTRACT: return a > b ? a - b : 0;
    case D3DTOP_BLENDFACTORALPHA: return Div255(a * factorAlpha + b * (255 - factorAlpha));
    default: return a;
  }
}

inline uint32_t Factor(uint32_t blend, uint32_t srcAlpha, uint32_t dstAlpha) {
  switch (blend) {
    case D3DBLEND_ZERO: return 0;
    case D3DBLEND_SRCALPHA: return srcAlpha;
    case D3DBLEND_INVSRCALPHA: return 255 - srcAlpha;
    case D3DBLEND_DESTALPHA: return dstAlpha;
    case D3DBLEND_INVDESTALPHA: return 255 - dstAlpha;
    default: return 255;  // ONE and the factors this layer does not know
  }
}

inline uint32_t BlendArgb(const RasterState& s, uint32_t src, uint32_t dst) {
  uint32_t fs = Factor(s.srcBlend, src >> 24, dst >> 24), fd = Factor(s.dstBlend, src >> 24, dst >> 24);
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8)
    out |= std::min(Div255(Channel(src, shift) * fs + Channel(dst, shift) * fd), 255u) << shift;
  return out;
}

// SRCALPHA / INVSRCALPHA for a source alpha strictly between 0 and 255.
// (v + 127) / 255 for each 16-bit lane of v (lanes up to 255 x 255), two channels at once.
inline uint32_t Div255Lanes(uint32_t v) {
  v += 0x00800080u;
  return ((v + ((v >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
}

// Each channel: (src x a + dst x (255 - a) + 127) / 255, a the source alpha.
inline uint32_t BlendStandard(uint32_t src, uint32_t dst) {
  uint32_t a = src >> 24, ia = 255 - a;
  uint32_t rb = Div255Lanes((src & 0x00FF00FFu) * a + (dst & 0x00FF00FFu) * ia);
  uint32_t ag = Div255Lanes(((src >> 8) & 0x00FF00FFu) * a + ((dst >> 8) & 0x00FF00FFu) * ia);
  return rb | ag << 8;
}

enum class BlendMode { Replace, Standard, Other };

inline BlendMode ModeOf(const RasterState& s) {
  if (!s.blend || (s.srcBlend == D3DBLEND_ONE && s.dstBlend == D3DBLEND_ZERO)) return BlendMode::Replace;
  if (s.srcBlend == D3DBLEND_SRCALPHA && s.dstBlend == D3DBLEND_INVSRCALPHA) return BlendMode::Standard;
  return BlendMode::Other;
}

inline int FloorToInt(double t) {
  if (!(t > -1e9)) return -1000000000;
  if (!(t < 1e9)) return 1000000000;
  int i = static_cast<int>(t);
  return t < i ? i - 1 : i;
}

inline int CeilToInt(double t) {
  if (!(t > -1e9)) return -1000000000;
  if (!(t < 1e9)) return 1000000000;
  int i = static_cast<int>(t);
  return t > i ? i + 1 : i;
}

class Sampler {
 public:
  Sampler(const PixelBuffer* texture, const RasterState& s)
      : tex_(texture), clampU_(s.clampU), clampV_(s.clampV) {
    if (tex_ && tex_->Empty()) tex_ = nullptr;
  }
  bool Bound() const { return tex_ != nullptr; }
  int Width() const { return tex_->Width(); }
  int Height() const { return tex_->Height(); }
  int AddressU(int t) const { return Address(t, tex_->Width(), clampU_); }
  int AddressV(int t) const { return Address(t, tex_->Height(), clampV_); }
  uint32_t Fetch(int x, int y) const {
    if (!tex_) return 0xFFFFFFFF;
    return UnpackArgb(tex_->Format(), tex_->Get(x, y));
  }
  uint32_t Sample(double u, double v) const {
    if (!tex_) return 0xFFFFFFFF;
    return Fetch(AddressU(FloorToInt(u * tex_->Width())), AddressV(FloorToInt(v * tex_->Height())));
  }

 private:
  static int Address(int t, int size, bool clamp) {
    if (static_cast<unsigned>(t) < static_cast<unsigned>(size)) return t;
    if (clamp) return t < 0 ? 0 : size - 1;
    int m = t % size;
    return m < 0 ? m + size : m;
  }
  const PixelBuffer* tex_;
  bool clampU_, clampV_;
};

inline bool Is32(PixelFormat f) { return f == PixelFormat::X8R8G8B8 || f == PixelFormat::A8R8G8B8; }

// Stage 0 for a uniform diffuse colour as four tables of 256 entries: every channel of the result
// depends only on the same channel of the texel (the operations combine channel by channel, the
// other argument being the diffuse colour or the texture factor), so one table look-up a channel
// gives exactly what ShadeTexel gives.
class StageTable {
 public:
  StageTable(const RasterState& s, uint32_t diffuse) {
    for (uint32_t v = 0; v < 256; ++v) {
      uint32_t out = ShadeTexel(s, v * 0x01010101u, diffuse);
      for (int c = 0; c < 4; ++c) table_[c][v] = static_cast<uint8_t>(out >> (8 * c));
    }
  }
  uint32_t Shade(uint32_t texel) const {
    return uint32_t{table_[3][texel >> 24]} << 24 | uint32_t{table_[2][(texel >> 16) & 0xFF]} << 16 |
           uint32_t{table_[1][(texel >> 8) & 0xFF]} << 8 | table_[0][texel & 0xFF];
  }

 private:
  uint8_t table_[4][256];
};

// Whether tests have asked for the general per-pixel path (video::test::ForceGeneralRaster).
bool ForcedGeneral();

// One channel of stage 0 for a uniform diffuse colour, as a function of the same channel t of the
// texel: (t x mul + add + 127) / 255, then plus `up` capped at 255, then minus `down` floored at 0.
// Every operation the library draws with has this form; a constant is mul 0, add 255 x value.
struct ChannelFn {
  uint32_t mul = 255, add = 0, up = 0, down = 0;
  bool Identity() const { return mul == 255 && add == 0 && up == 0 && down == 0; }
  bool Plain() const { return up == 0 && down == 0; }
  static ChannelFn Constant(uint32_t v) { return {0, 255 * v, 0, 0}; }
  uint32_t Apply(uint32_t t) const {
    uint32_t v = std::min(Div255(t * mul + add) + up, 255u);
    return v > down ? v - down : 0;
  }
};

// Stage 0 for a uniform diffuse colour as four channel functions (blue, green, red, alpha); false
// for operations of another form. A texture without alpha gives the alpha function's constant.
bool StageFnsOf(const RasterState& s, uint32_t diffuse, bool opaqueTexture, ChannelFn fns[4]);

// Eight 32-bit pixels as sixteen 16-bit lanes: a lane's low byte is blue or red, its high byte green
// or alpha. Split into low and high bytes, every lane holds one channel in 16 bits, room for the
// product of two channels, and wide vectors take sixteen channels an instruction. Helpers change
// their lanes in place: vectors wider than the base machine's are not passed by value.
typedef uint16_t PixelLanes __attribute__((vector_size(32)));
// The same eight pixels as bytes.
typedef uint8_t PixelBytes __attribute__((vector_size(32)));

// (v + 127) / 255 in each lane, as ((w + (w >> 8)) >> 8) with w = v + 128: exact up to 255 x 255.
// The first takes w, for callers that fold the 128 into a constant. Any vector of lanes of 16 bits
// or more.
template <class Lanes>
[[gnu::always_inline]] inline void Div255Rounded(Lanes& w) {
  w = (w + (w >> 8)) >> 8;
}
template <class Lanes>
[[gnu::always_inline]] inline void Div255InPlace(Lanes& v) {
  v += 128;
  Div255Rounded(v);
}

// Lane i of the pattern holds the parameter of the channel in the low (high) byte of lane i.
struct LanePattern {
  PixelLanes low, high;
  void Set(uint32_t blue, uint32_t green, uint32_t red, uint32_t alpha) {
    for (int i = 0; i < 16; i += 2) {
      low[i] = static_cast<uint16_t>(blue), low[i + 1] = static_cast<uint16_t>(red);
      high[i] = static_cast<uint16_t>(green), high[i + 1] = static_cast<uint16_t>(alpha);
    }
  }
};

// Every pixel but the transparent ones blended by source alpha over its inverse (which copies opaque
// ones), as BlendStandard does. A transparent pixel blends to the target pixel as it was, but for the
// alpha that an X8 target takes opaque only where the source shows.
template <bool kTargetX8>
[[gnu::always_inline]] inline void BlendSpan32(uint32_t* __restrict d, const uint32_t* __restrict s, int n) {
  const PixelLanes opaque = {0, 0xFF00, 0, 0xFF00, 0, 0xFF00, 0, 0xFF00, 0, 0xFF00, 0, 0xFF00, 0, 0xFF00, 0, 0xFF00};
  int k = 0;
  for (; k + 8 <= n; k += 8) {
    PixelLanes src, dst;
    std::memcpy(&src, s + k, sizeof src);
    std::memcpy(&dst, d + k, sizeof dst);
    PixelLanes high8 = src >> 8;
    PixelLanes a = __builtin_shufflevector(high8, high8, 1, 1, 3, 3, 5, 5, 7, 7, 9, 9, 11, 11, 13, 13, 15, 15), ia = 255 - a;
    PixelLanes low = (src & 0xFF) * a + (dst & 0xFF) * ia, high = (src >> 8) * a + (dst >> 8) * ia;
    Div255InPlace(low);
    Div255InPlace(high);
    PixelLanes mixed = low | high << 8;
    if (kTargetX8) mixed |= PixelLanes(a != 0) & opaque;
    std::memcpy(d + k, &mixed, sizeof mixed);
  }
  const uint32_t opaque32 = kTargetX8 ? 0xFF000000u : 0u;
  for (; k < n; ++k)
    if (s[k] >> 24) d[k] = BlendStandard(s[k], d[k] | opaque32) | opaque32;
}

// What a row of stage results may hold, as the caller knows it from the stage: any alpha, or never
// an opaque pixel (an alpha scaled below 255).
enum class RowAlpha { Any, NeverOpaque };

// The channel functions of the kernel, lane by lane; `add` holds the 128 of the rounding too.
struct ChannelLanes {
  LanePattern mul, add, up, down;
};

// Stage 0 applied to a row of 32-bit texels, in the cheapest form the channel functions allow.
class StageKernel {
 public:
  void Init(const ChannelFn fns[4]);
  bool Identity() const { return kind_ == Kind::Identity; }
  // Whether the stage changes the alpha alone, by (t x mul + add + 127) / 255: rows blended by source
  // alpha then go straight from the texels to the target through AlphaBlendRow32.
  bool AlphaOnly() const { return kind_ == Kind::Alpha; }
  // Whether every channel goes through (t x mul + add + 127) / 255 alone, with no saturation.
  bool Scales() const { return kind_ == Kind::Alpha || kind_ == Kind::Plain; }
  const ChannelLanes& Lanes() const { return lanes_; }
  uint32_t AlphaMul() const { return lanes_.mul.high[1]; }
  uint32_t AlphaAdd() const { return lanes_.add.high[1]; }  // add + 128
  // What the rows it makes may hold.
  RowAlpha Alpha() const { return neverOpaque_ ? RowAlpha::NeverOpaque : RowAlpha::Any; }
  // n texels from `in` into another row `out`. The loops take eight pixels at a time: the last few
  // go through a row of eight.
  void Run(const uint32_t* in, uint32_t* out, int n) const {
    int whole = n & ~7;
    Run8(in, out, whole);
    if (whole == n) return;
    uint32_t rest[8] = {}, done[8];
    std::memcpy(rest, in + whole, static_cast<size_t>(n - whole) * 4);
    Run8(rest, done, 8);
    std::memcpy(out + whole, done, static_cast<size_t>(n - whole) * 4);
  }

 private:
  // n a multiple of eight.
  void Run8(const uint32_t* in, uint32_t* out, int n) const;
  enum class Kind { Identity, Saturate, Alpha, Plain, Channels };
  Kind kind_ = Kind::Identity;
  bool neverOpaque_ = false;
  ChannelLanes lanes_;
  PixelBytes up_, down_;
};

// A row of stage results blended into a 32-bit target row: replaced, or by source alpha over its
// inverse, as WritePixel does.
void BlendRow(PixelFormat targetFormat, uint32_t* d, const uint32_t* s, int n, BlendMode mode,
              RowAlpha alpha = RowAlpha::Any);

// Reusable rows for the kernels (the texels gathered, the stage results), so that a draw does not
// allocate.
extern thread_local std::vector<uint32_t> t_gathered;
extern thread_local std::vector<uint32_t> t_shaded;
extern thread_local StageKernel t_kernel;

// One pixel of the general case: the stage result blended into the target.
inline void WritePixel(PixelBuffer& target, BlendMode mode, const RasterState& s, int x, int y, uint32_t src) {
  PixelFormat f = target.Format();
  if (mode == BlendMode::Replace) {
    target.Set(x, y, PackArgb(f, src));
    return;
  }
  if (mode == BlendMode::Standard) {
    uint32_t a = src >> 24;
    if (a == 0) return;
    if (a == 0xFF) {
      target.Set(x, y, PackArgb(f, src));
      return;
    }
    target.Set(x, y, PackArgb(f, BlendStandard(src, UnpackArgb(f, target.Get(x, y)))));
    return;
  }
  target.Set(x, y, PackArgb(f, BlendArgb(s, src, UnpackArgb(f, target.Get(x, y)))));
}

}  // namespace video
