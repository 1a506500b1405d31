// The rasteriser's row kernels: stage 0 applied to rows of 32-bit texels and rows blended into the
// target, several pixels at a time, and the stage's channel functions they take.
#include "platform/video/rasterstage.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace video {

namespace {

// The channel function of an operation whose arguments are the texture (tex1, tex2) or the values v1, v2.
bool ChannelFnOf(uint32_t op, bool tex1, bool tex2, uint32_t v1, uint32_t v2, uint32_t factorAlpha, ChannelFn* out) {
  ChannelFn fn;
  if (!tex1 && !tex2) {
    *out = ChannelFn::Constant(Combine(op, v1, v2, factorAlpha));
    return true;
  }
  switch (op) {
    case D3DTOP_SELECTARG1: fn = tex1 ? ChannelFn{} : ChannelFn::Constant(v1); break;
    case D3DTOP_SELECTARG2: fn = tex2 ? ChannelFn{} : ChannelFn::Constant(v2); break;
    case D3DTOP_MODULATE:
      if (tex1 && tex2) return false;
      fn.mul = tex1 ? v2 : v1;
      break;
    case D3DTOP_ADD:
      if (tex1 && tex2) return false;
      fn.up = tex1 ? v2 : v1;
      break;
    case D3DTOP_SUBTRACT:
      if (!tex1 || tex2) return false;
      fn.down = v2;
      break;
    case D3DTOP_BLENDFACTORALPHA:
      if (tex1 && tex2) break;  // t x f + t x (255 - f): the texel
      fn.mul = tex1 ? factorAlpha : 255 - factorAlpha;
      fn.add = tex1 ? v2 * (255 - factorAlpha) : v1 * factorAlpha;
      break;
    default: return false;
  }
  *out = fn;
  return true;
}

// Every byte of a row of pixels plus `up` capped at 255, then minus `down` floored at 0, each
// channel's own values repeated along the pattern.
VIDEO_WIDE_VECTORS void SaturatePixels(const uint32_t* __restrict in, uint32_t* __restrict out, int n,
                                       const PixelBytes& up, const PixelBytes& down) {
  const PixelBytes room = 255 - up;
  for (int k = 0; k < n; k += 8) {
    PixelBytes p;
    std::memcpy(&p, in + k, sizeof p);
    p = (p < room ? p : room) + up;
    p = (p > down ? p : down) - down;
    std::memcpy(out + k, &p, sizeof p);
  }
}

// Every channel t of a row of pixels through (t x mul + add + 127) / 255, then, with kSaturate, plus
// up capped at 255 and minus down floored at 0.
template <bool kSaturate>
VIDEO_WIDE_VECTORS void ChannelPixels(const uint32_t* __restrict in, uint32_t* __restrict out, int n,
                                      const ChannelLanes& c) {
  for (int k = 0; k < n; k += 8) {
    PixelLanes p;
    std::memcpy(&p, in + k, sizeof p);
    PixelLanes low = (p & 0xFF) * c.mul.low + c.add.low, high = (p >> 8) * c.mul.high + c.add.high;
    Div255Rounded(low);
    Div255Rounded(high);
    if (kSaturate) {
      low += c.up.low, high += c.up.high;
      low = low < 255 ? low : 255, high = high < 255 ? high : 255;
      low = (low > c.down.low ? low : c.down.low) - c.down.low;
      high = (high > c.down.high ? high : c.down.high) - c.down.high;
    }
    p = low | high << 8;
    std::memcpy(out + k, &p, sizeof p);
  }
}

// The alpha channel of a row of pixels through (t x mul + add + 127) / 255, the colour kept: the high
// lanes only, green through a multiplier of 255, which keeps it.
VIDEO_WIDE_VECTORS void AlphaPixels(const uint32_t* __restrict in, uint32_t* __restrict out, int n,
                                    const ChannelLanes& c) {
  for (int k = 0; k < n; k += 8) {
    PixelLanes p;
    std::memcpy(&p, in + k, sizeof p);
    PixelLanes high = (p >> 8) * c.mul.high + c.add.high;
    Div255Rounded(high);
    p = (p & 0xFF) | high << 8;
    std::memcpy(out + k, &p, sizeof p);
  }
}

// A row of stage results blended into a 32-bit target row: replaced, or by source alpha over its
// inverse, as WritePixel does. Opaque pixels are copied and transparent ones left in one pass; a row
// with pixels between the two is then blended (which copies opaque pixels again). A row that is never
// opaque goes to the blend from its first pixel that is not transparent.
template <bool kTargetX8>
VIDEO_WIDE_VECTORS void BlendRow32(uint32_t* __restrict d, const uint32_t* __restrict s, int n, bool replace,
                                   RowAlpha alpha) {
  const uint32_t opaque = kTargetX8 ? 0xFF000000u : 0u;
  if (replace) {
    for (int k = 0; k < n; ++k) d[k] = s[k] | opaque;
    return;
  }
  if (alpha == RowAlpha::NeverOpaque) {
    int k = 0;
    for (; k + 8 <= n; k += 8) {
      uint32_t any = 0;
      for (int j = 0; j < 8; ++j) any |= s[k + j];
      if (any >> 24) break;
    }
    BlendSpan32<kTargetX8>(d + k, s + k, n - k);
    return;
  }
  uint32_t partial = 0;
  for (int k = 0; k < n; ++k) {
    uint32_t p = s[k], a = p >> 24;
    uint32_t keep = 0u - static_cast<uint32_t>(a == 0xFF);
    d[k] = (p & keep) | (d[k] & ~keep);
    partial |= ~keep & static_cast<uint32_t>(a != 0);
  }
  if (partial) BlendSpan32<kTargetX8>(d, s, n);
}

}  // namespace

bool StageFnsOf(const RasterState& s, uint32_t diffuse, bool opaqueTexture, ChannelFn fns[4]) {
  if (s.colorOp == D3DTOP_DISABLE) {
    for (int c = 0; c < 4; ++c) fns[c] = ChannelFn::Constant(Channel(diffuse, 8 * c));
    return true;
  }
  uint32_t f = s.textureFactor >> 24;
  bool t1 = (s.colorArg1 & 0x7) == D3DTA_TEXTURE, t2 = (s.colorArg2 & 0x7) == D3DTA_TEXTURE;
  uint32_t c1 = Arg(s, s.colorArg1, 0, diffuse), c2 = Arg(s, s.colorArg2, 0, diffuse);
  for (int c = 0; c < 3; ++c)
    if (!ChannelFnOf(s.colorOp, t1, t2, Channel(c1, 8 * c), Channel(c2, 8 * c), f, &fns[c])) return false;
  if (s.alphaOp == D3DTOP_DISABLE) {
    fns[3] = ChannelFn::Constant(diffuse >> 24);
  } else {
    bool a1 = (s.alphaArg1 & 0x7) == D3DTA_TEXTURE, a2 = (s.alphaArg2 & 0x7) == D3DTA_TEXTURE;
    if (!ChannelFnOf(s.alphaOp, a1, a2, Arg(s, s.alphaArg1, 0, diffuse) >> 24, Arg(s, s.alphaArg2, 0, diffuse) >> 24, f,
                     &fns[3]))
      return false;
  }
  if (opaqueTexture) fns[3] = ChannelFn::Constant(fns[3].Apply(255));
  return true;
}


void StageKernel::Init(const ChannelFn fns[4]) {
  bool identity = true, plain = true, saturate = true;
  for (int c = 0; c < 4; ++c) {
    identity = identity && fns[c].Identity();
    plain = plain && fns[c].Plain();
    saturate = saturate && fns[c].mul == 255 && fns[c].add == 0;
  }
  neverOpaque_ = fns[3].Apply(255) < 255;  // the channel functions never fall as the texel rises
  const bool colourKept = fns[0].Identity() && fns[1].Identity() && fns[2].Identity();
  if (identity) kind_ = Kind::Identity;
  else if (saturate) kind_ = Kind::Saturate;
  else if (!plain) kind_ = Kind::Channels;
  else if (colourKept) kind_ = Kind::Alpha;
  else kind_ = Kind::Plain;
  lanes_.mul.Set(fns[0].mul, fns[1].mul, fns[2].mul, fns[3].mul);
  lanes_.add.Set(fns[0].add + 128, fns[1].add + 128, fns[2].add + 128, fns[3].add + 128);
  lanes_.up.Set(fns[0].up, fns[1].up, fns[2].up, fns[3].up);
  lanes_.down.Set(fns[0].down, fns[1].down, fns[2].down, fns[3].down);
  for (int i = 0; i < 32; ++i) {
    up_[i] = static_cast<uint8_t>(fns[i & 3].up);
    down_[i] = static_cast<uint8_t>(fns[i & 3].down);
  }
}

void StageKernel::Run8(const uint32_t* in, uint32_t* out, int n) const {
  switch (kind_) {
    case Kind::Identity: std::memmove(out, in, static_cast<size_t>(n) * 4); break;
    case Kind::Saturate: SaturatePixels(in, out, n, up_, down_); break;
    case Kind::Alpha: AlphaPixels(in, out, n, lanes_); break;
    case Kind::Plain: ChannelPixels<false>(in, out, n, lanes_); break;
    case Kind::Channels: ChannelPixels<true>(in, out, n, lanes_); break;
  }
}

void BlendRow(PixelFormat targetFormat, uint32_t* d, const uint32_t* s, int n, BlendMode mode, RowAlpha alpha) {
  if (targetFormat == PixelFormat::X8R8G8B8) BlendRow32<true>(d, s, n, mode == BlendMode::Replace, alpha);
  else BlendRow32<false>(d, s, n, mode == BlendMode::Replace, alpha);
}


// Reusable rows for the kernels (the texels gathered, the stage results), so that a draw does not
// allocate.
thread_local std::vector<uint32_t> t_gathered;
thread_local std::vector<uint32_t> t_shaded;
thread_local StageKernel t_kernel;

}  // namespace video
