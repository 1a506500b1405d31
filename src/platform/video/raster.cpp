#include "platform/video/raster.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "platform/video/rasterstage.h"

namespace video {

namespace {

// Whether tests have asked for the general per-pixel path.
std::atomic<bool> g_forceGeneral{false};

inline double Edge(const RasterVertex& p, const RasterVertex& q, double x, double y) {
  return (double(q.x) - p.x) * (y - p.y) - (double(q.y) - p.y) * (x - p.x);
}

// For a triangle of positive area: the edges whose pixels on the line belong to it.
inline bool TopLeft(const RasterVertex& p, const RasterVertex& q) {
  return (p.y == q.y && q.x > p.x) || q.y < p.y;
}

inline bool Inside(double w, bool topLeft) { return w > 0 || (w == 0 && topLeft); }

// Texel coordinates of a triangle whose vertices share one rhw, where they are affine in the pixel
// position: column u x width and row v x height at the pixel centre (x, y), in 32.32 fixed point from
// an origin pixel, so that stepping along a row gives exactly what each pixel's own position gives.
// The texel is the floor of the coordinate.
struct TexelMap {
  int ox = 0, oy = 0;
  int64_t s0 = 0, sx = 0, sy = 0, t0 = 0, tx = 0, ty = 0;

  bool Init(const RasterVertex& a, const RasterVertex& b, const RasterVertex& c, double area, int width, int height,
            int originX, int originY) {
    ox = originX, oy = originY;
    const RasterVertex* v[3] = {&a, &b, &c};
    long double su = 0, dsux = 0, dsuy = 0, tv = 0, dtvx = 0, dtvy = 0;
    for (int i = 0; i < 3; ++i) {
      // The weight of vertex i is the edge function of the opposite edge over the area.
      const RasterVertex& p = *v[(i + 1) % 3];
      const RasterVertex& q = *v[(i + 2) % 3];
      long double ex = static_cast<long double>(q.x) - p.x, ey = static_cast<long double>(q.y) - p.y;
      long double w = ex * (static_cast<long double>(oy) - p.y) - ey * (static_cast<long double>(ox) - p.x);
      long double cu = static_cast<long double>(v[i]->u) * width, cv = static_cast<long double>(v[i]->v) * height;
      su += cu * w, dsux -= cu * ey, dsuy += cu * ex;
      tv += cv * w, dtvx -= cv * ey, dtvy += cv * ex;
    }
    // Bounds that keep every sum of the rows in 64 bits (positions below 2^14 from the origin).
    auto fixed = [&](long double value, long double limit, int64_t* out) {
      value /= area;
      if (!(std::fabs(value) < limit)) return false;
      *out = std::llround(value * 4294967296.0L);
      return true;
    };
    return fixed(su, 268435456.0L, &s0) && fixed(dsux, 32768.0L, &sx) && fixed(dsuy, 32768.0L, &sy) &&
           fixed(tv, 268435456.0L, &t0) && fixed(dtvx, 32768.0L, &tx) && fixed(dtvy, 32768.0L, &ty);
  }
  int64_t S(int x, int y) const { return s0 + sx * (x - ox) + sy * (y - oy); }
  int64_t T(int x, int y) const { return t0 + tx * (x - ox) + ty * (y - oy); }
};

#if defined(__x86_64__) && defined(__GNUC__)
#define RASTER_GATHER 1
#define RASTER_AVX512 __attribute__((target("avx512f,avx2")))

// Whether the processor has the 512-bit vectors of GatherTexelsAvx512.
bool GatherAvx512() {
  static const bool avx512 = __builtin_cpu_supports("avx512f");
  return avx512;
}

// The four texels at the indices in q.
RASTER_AVX512 inline __m128i FetchFour(const int* texels, __m128i q) {
  const uint64_t a = static_cast<uint64_t>(_mm_cvtsi128_si64(q)), b = static_cast<uint64_t>(_mm_extract_epi64(q, 1));
  __m128i v = _mm_cvtsi32_si128(texels[static_cast<int32_t>(a)]);
  v = _mm_insert_epi32(v, texels[static_cast<int32_t>(a >> 32)], 1);
  v = _mm_insert_epi32(v, texels[static_cast<int32_t>(b)], 2);
  return _mm_insert_epi32(v, texels[static_cast<int32_t>(b >> 32)], 3);
}

// The sixteen texels at the indices `at`, by plain loads put together: sixteen loads take less
// time here than the processor's gather. (The 512-bit steps take the zeroing forms under a full
// mask, which compile to the plain instructions: the plain forms' headers start from an undefined
// vector that this compiler warns about.)
RASTER_AVX512 inline __m512i FetchSixteen(const int* texels, __m512i at) {
  const __m256i low = _mm512_maskz_extracti64x4_epi64(0xFF, at, 0), high = _mm512_maskz_extracti64x4_epi64(0xFF, at, 1);
  const __m256i lo = _mm256_inserti128_si256(_mm256_castsi128_si256(FetchFour(texels, _mm256_castsi256_si128(low))),
                                             FetchFour(texels, _mm256_extracti128_si256(low, 1)), 1);
  const __m256i hi = _mm256_inserti128_si256(_mm256_castsi128_si256(FetchFour(texels, _mm256_castsi256_si128(high))),
                                             FetchFour(texels, _mm256_extracti128_si256(high, 1)), 1);
  return _mm512_maskz_inserti64x4(0xFF, _mm512_castsi256_si512(lo), hi, 1);
}

// The n texels of a row whose texel coordinates (su, tv), stepped by (sx, tx) for each pixel, stay
// inside the texture all along: the plain loop's texels, sixteen at a time (the last ones by a
// masked gather, which reads no texel past the row's end). The texels are indexed by 32 bits: the
// caller keeps the texture below 2^31 of them. With opaqueTo (a target row), the opaque texels are
// stored there too; returns whether any texel was neither opaque nor clear (the row is then left to
// be blended whole).
RASTER_AVX512 bool GatherTexelsAvx512(uint32_t* out, const uint8_t* bits, size_t pitch, int64_t su, int64_t sx,
                                      int64_t tv, int64_t tx, int n, uint32_t* opaqueTo) {
  const __m512i alphaBits = _mm512_set1_epi32(static_cast<int32_t>(0xFF000000u));
  __mmask16 partial = 0;
  // Lanes 0-7 and 8-15 of the coordinates in 64 bits; the texel's column and row are their high halves.
  __m512i u0 = _mm512_set_epi64(su + 7 * sx, su + 6 * sx, su + 5 * sx, su + 4 * sx, su + 3 * sx, su + 2 * sx, su + sx, su);
  __m512i v0 = _mm512_set_epi64(tv + 7 * tx, tv + 6 * tx, tv + 5 * tx, tv + 4 * tx, tv + 3 * tx, tv + 2 * tx, tv + tx, tv);
  __m512i u1 = _mm512_add_epi64(u0, _mm512_set1_epi64(8 * sx)), v1 = _mm512_add_epi64(v0, _mm512_set1_epi64(8 * tx));
  const __m512i du = _mm512_set1_epi64(16 * sx), dv = _mm512_set1_epi64(16 * tx);
  const __m512i high = _mm512_setr_epi32(1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31);
  const __m512i stride = _mm512_set1_epi32(static_cast<int>(pitch / 4));
  const int* texels = reinterpret_cast<const int*>(bits);
  for (int k = 0; k < n; k += 16) {
    const __m512i column = _mm512_permutex2var_epi32(u0, high, u1), row = _mm512_permutex2var_epi32(v0, high, v1);
    const __m512i at = _mm512_add_epi32(_mm512_mullo_epi32(row, stride), column);
    __mmask16 lanes = 0xFFFF;
    __m512i p;
    if (n - k >= 16) {
      p = FetchSixteen(texels, at);
    } else {
      lanes = static_cast<__mmask16>((1u << (n - k)) - 1);
      p = _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), lanes, at, texels, 4);
    }
    _mm512_mask_storeu_epi32(out + k, lanes, p);
    if (opaqueTo) {
      const __m512i alpha = _mm512_and_si512(p, alphaBits);
      const __mmask16 opaque = _mm512_mask_cmpeq_epi32_mask(lanes, alpha, alphaBits);
      partial |= static_cast<__mmask16>(_mm512_mask_test_epi32_mask(lanes, alpha, alpha) & ~opaque);
      _mm512_mask_storeu_epi32(opaqueTo + k, opaque, p);
    }
    u0 = _mm512_add_epi64(u0, du), u1 = _mm512_add_epi64(u1, du), v0 = _mm512_add_epi64(v0, dv), v1 = _mm512_add_epi64(v1, dv);
  }
  return partial != 0;
}
#endif

}  // namespace

bool ForcedGeneral() { return g_forceGeneral.load(std::memory_order_relaxed); }

uint32_t ShadeTexel(const RasterState& s, uint32_t texel, uint32_t diffuse) {
  if (s.colorOp == D3DTOP_DISABLE) return diffuse;
  uint32_t c1 = Arg(s, s.colorArg1, texel, diffuse), c2 = Arg(s, s.colorArg2, texel, diffuse);
  uint32_t f = s.textureFactor >> 24;
  uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8)
    out |= Combine(s.colorOp, Channel(c1, shift), Channel(c2, shift), f) << shift;
  uint32_t alpha = diffuse >> 24;
  if (s.alphaOp != D3DTOP_DISABLE)
    alpha = Combine(s.alphaOp, Arg(s, s.alphaArg1, texel, diffuse) >> 24, Arg(s, s.alphaArg2, texel, diffuse) >> 24, f);
  return out | alpha << 24;
}

TexelsThatCover CoveringTexels(const RasterState& s, uint32_t diffuse) {
  switch (ModeOf(s)) {
    case BlendMode::Replace: return TexelsThatCover::All;
    case BlendMode::Standard:
      return ShadeTexel(s, 0xFF000000, diffuse) >> 24 == 0xFF && ShadeTexel(s, 0xFFFFFFFF, diffuse) >> 24 == 0xFF
                 ? TexelsThatCover::Opaque
                 : TexelsThatCover::None;
    default: return TexelsThatCover::None;
  }
}

void RasterTriangle(PixelBuffer& target, const PixelBuffer* texture, const RasterState& s, const RasterVertex& a,
                    const RasterVertex& b, const RasterVertex& c) {
  const RasterVertex* v0 = &a;
  const RasterVertex* v1 = &b;
  const RasterVertex* v2 = &c;
  double area = Edge(*v0, *v1, v2->x, v2->y);
  if (!(std::fabs(area) > 0)) return;
  if (area < 0) {
    std::swap(v1, v2);
    area = -area;
  }
  double minX = std::min({v0->x, v1->x, v2->x}), maxX = std::max({v0->x, v1->x, v2->x});
  double minY = std::min({v0->y, v1->y, v2->y}), maxY = std::max({v0->y, v1->y, v2->y});
  int px0 = std::max(CeilToInt(minX), 0), px1 = std::min(FloorToInt(maxX), target.Width() - 1);
  int py0 = std::max(CeilToInt(minY), 0), py1 = std::min(FloorToInt(maxY), target.Height() - 1);
  if (px0 > px1 || py0 > py1) return;

  PixelBuffer copy;
  if (texture == &target) {
    copy = *texture;
    texture = &copy;
  }
  Sampler sampler(texture, s);
  BlendMode mode = ModeOf(s);
  bool tl0 = TopLeft(*v1, *v2), tl1 = TopLeft(*v2, *v0), tl2 = TopLeft(*v0, *v1);
  auto inside = [&](int x, int y) {
    return Inside(Edge(*v1, *v2, x, y), tl0) && Inside(Edge(*v2, *v0, x, y), tl1) && Inside(Edge(*v0, *v1, x, y), tl2);
  };
  const bool general = ForcedGeneral();
  const bool uniform = v0->diffuse == v1->diffuse && v1->diffuse == v2->diffuse;
  const uint32_t diffuse = v0->diffuse;
  // One colour and one rhw (no perspective): texel coordinates in fixed point, stepped along a row.
  TexelMap map;
  const bool affine = uniform && v0->rhw == v1->rhw && v1->rhw == v2->rhw && px1 - px0 < 16384 &&
                      py1 - py0 < 16384 &&
                      (!sampler.Bound() || map.Init(*v0, *v1, *v2, area, sampler.Width(), sampler.Height(), px0, py0));
  const bool target32 = !general && Is32(target.Format()) && mode != BlendMode::Other;
  ChannelFn fns[4];
  const bool rows32 = affine && target32 &&
                      (!sampler.Bound() || (Is32(texture->Format()) &&
                                            StageFnsOf(s, diffuse, texture->Format() == PixelFormat::X8R8G8B8, fns)));
  const uint32_t constant = ShadeTexel(s, 0xFFFFFFFF, diffuse);  // the stage without a texture
  const RowAlpha flatAlpha = (constant >> 24) == 0xFF ? RowAlpha::Any : RowAlpha::NeverOpaque;
#if defined(RASTER_GATHER)
  // Texels gathered sixteen at a time, by 32-bit indices: the texture's rows of whole texels.
  const bool gather = rows32 && sampler.Bound() && GatherAvx512() && texture->Pitch() % 4 == 0 &&
                      static_cast<int64_t>(texture->Pitch() / 4) * texture->Height() < (int64_t{1} << 31);
#endif
  if (rows32) {
    t_gathered.resize(static_cast<size_t>(px1 - px0 + 1));
    t_shaded.resize(static_cast<size_t>(px1 - px0 + 1));
    if (sampler.Bound()) t_kernel.Init(fns);
    else std::fill(t_shaded.begin(), t_shaded.end(), constant);
  }
#if defined(RASTER_GATHER)
  // Texels as they are over source alpha: the opaque ones stored as they are gathered, and a row
  // blended only where some are neither opaque nor clear.
  const bool gatherDirect =
      gather && t_kernel.Identity() && mode == BlendMode::Standard && t_kernel.Alpha() == RowAlpha::Any;
#endif
  // Otherwise stage 0 through its table for a uniform colour, or texel by texel.
  std::unique_ptr<StageTable> stage;
  if (!general && !rows32 && uniform && static_cast<int64_t>(px1 - px0 + 1) * (py1 - py0 + 1) >= 512)
    stage = std::make_unique<StageTable>(s, diffuse);
  const bool direct = stage && !affine && target32;
  const uint32_t opaque = target.Format() == PixelFormat::X8R8G8B8 ? 0xFF000000u : 0u;
  const RasterVertex* edges[3][2] = {{v1, v2}, {v2, v0}, {v0, v1}};
  for (int y = py0; y <= py1; ++y) {
    // The row's span from the three edges, then settled by the exact test at both ends: the pixels
    // inside a triangle form one run per row.
    double lo = px0, hi = px1;
    for (const auto& e : edges) {
      double e0 = Edge(*e[0], *e[1], 0.0, y), slope = -(double(e[1]->y) - e[0]->y);
      if (slope > 0) lo = std::max(lo, -e0 / slope);
      else if (slope < 0) hi = std::min(hi, -e0 / slope);
      else if (e0 < 0) lo = px1 + 1.0;
    }
    if (lo > hi + 2) continue;
    int xl = std::clamp(FloorToInt(lo) - 1, px0, px1), xr = std::clamp(CeilToInt(hi) + 1, px0, px1);
    while (xl <= xr && !inside(xl, y)) ++xl;
    while (xr >= xl && !inside(xr, y)) --xr;
    if (xl > xr) continue;
    while (xl > px0 && inside(xl - 1, y)) --xl;
    while (xr < px1 && inside(xr + 1, y)) ++xr;
    if (affine) {
      int n = xr - xl + 1;
      uint32_t* row = reinterpret_cast<uint32_t*>(target.Row(y)) + xl;
      if (!sampler.Bound()) {
        if (rows32) BlendRow(target.Format(), row, t_shaded.data(), n, mode, flatAlpha);
        else for (int x = xl; x <= xr; ++x) WritePixel(target, mode, s, x, y, constant);
        continue;
      }
      int64_t su = map.S(xl, y), tv = map.T(xl, y);
      if (rows32) {
        uint32_t *gathered = t_gathered.data(), *shaded = t_shaded.data();
        const uint8_t* bits = texture->Bits();
        const size_t pitch = static_cast<size_t>(texture->Pitch());
        const int64_t lastU = su + map.sx * (n - 1), lastV = tv + map.tx * (n - 1);
        const int64_t w = int64_t{sampler.Width()} << 32, h = int64_t{sampler.Height()} << 32;
        // The coordinates run straight along the row: inside the texture at both ends, inside all along.
        if (std::min(su, lastU) >= 0 && std::max(su, lastU) < w && std::min(tv, lastV) >= 0 &&
            std::max(tv, lastV) < h) {
#if defined(RASTER_GATHER)
          if (gather) {
            const bool partial =
                GatherTexelsAvx512(gathered, bits, pitch, su, map.sx, tv, map.tx, n, gatherDirect ? row : nullptr);
            if (gatherDirect) {
              if (partial) BlendRow(target.Format(), row, gathered, n, mode, RowAlpha::Any);
              continue;
            }
          } else
#endif
          for (int k = 0; k < n; ++k, su += map.sx, tv += map.tx)
            std::memcpy(&gathered[k], bits + static_cast<size_t>(tv >> 32) * pitch + static_cast<size_t>(su >> 32) * 4,
                        4);
        } else {
          for (int k = 0; k < n; ++k, su += map.sx, tv += map.tx) {
            int tu = sampler.AddressU(static_cast<int>(su >> 32)), tt = sampler.AddressV(static_cast<int>(tv >> 32));
            std::memcpy(&gathered[k], bits + static_cast<size_t>(tt) * pitch + static_cast<size_t>(tu) * 4, 4);
          }
        }
        if (!t_kernel.Identity()) t_kernel.Run(gathered, shaded, n);
        BlendRow(target.Format(), row, t_kernel.Identity() ? gathered : shaded, n, mode, t_kernel.Alpha());
        continue;
      }
      for (int x = xl; x <= xr; ++x) {
        // Each pixel from its own position, so that this path shows what the stepped rows draw.
        int64_t u = map.S(x, y), v = map.T(x, y);
        uint32_t texel = sampler.Fetch(sampler.AddressU(static_cast<int>(u >> 32)),
                                       sampler.AddressV(static_cast<int>(v >> 32)));
        WritePixel(target, mode, s, x, y, stage ? stage->Shade(texel) : ShadeTexel(s, texel, diffuse));
      }
      continue;
    }
    uint32_t* row = direct ? reinterpret_cast<uint32_t*>(target.Row(y)) : nullptr;
    for (int x = xl; x <= xr; ++x) {
      double w0 = Edge(*v1, *v2, x, y), w1 = Edge(*v2, *v0, x, y), w2 = Edge(*v0, *v1, x, y);
      // Perspective-correct weights through rhw; with equal rhw they are the plain barycentric ones.
      double l0 = w0 / area * v0->rhw, l1 = w1 / area * v1->rhw, l2 = w2 / area * v2->rhw;
      double q = l0 + l1 + l2;
      if (!(q != 0)) continue;
      l0 /= q, l1 /= q, l2 /= q;
      double u = l0 * v0->u + l1 * v1->u + l2 * v2->u;
      double vv = l0 * v0->v + l1 * v1->v + l2 * v2->v;
      if (stage) {
        uint32_t p = stage->Shade(sampler.Sample(u, vv));
        if (!direct) {
          WritePixel(target, mode, s, x, y, p);
          continue;
        }
        uint32_t a = p >> 24;
        if (mode == BlendMode::Replace || a == 0xFF) row[x] = p | opaque;
        else if (a != 0) row[x] = BlendStandard(p, row[x] | opaque) | opaque;
        continue;
      }
      uint32_t mixed = 0;
      for (int shift = 0; shift < 32; shift += 8) {
        double ch = l0 * Channel(v0->diffuse, shift) + l1 * Channel(v1->diffuse, shift) +
                    l2 * Channel(v2->diffuse, shift);
        mixed |= static_cast<uint32_t>(std::clamp(static_cast<int>(ch + 0.5), 0, 255)) << shift;
      }
      WritePixel(target, mode, s, x, y, ShadeTexel(s, sampler.Sample(u, vv), mixed));
    }
  }
}

}  // namespace video

namespace video::test {
void ForceGeneralRaster(bool on) { g_forceGeneral.store(on, std::memory_order_relaxed); }
}  // namespace video::test
