// What the pixel effects share beyond the effect locks: the choice between the quad form and the
// software form in Direct3D, the quad form's vertex buffer, scene and render target, and the walk of
// a source rectangle in software (a mirrored alias reads its partner backwards, as its quad does).
#pragma once
#include <algorithm>
#include <cstdint>
#include <type_traits>

#include "gfx/blit.h"
#include "gfx/effect.h"
#include "gfx/quad.h"
#include "gfx/records.h"
#include "platform/video/pixels.h"

// The effects' vector paths, unless the build leaves them out (PLAYER_FX_VECTORS=0): then the effects
// are their plain loops alone, without the loops' copies for wider vectors (DD_FX_CLONES in place of
// VIDEO_WIDE_VECTORS), and the graphics library holds no 256- or 512-bit instruction. An effect
// keeps a vector path where it runs at least 1.5 times as fast as the next simpler path on
// bench_pixelfx; each says by how much beside it.
#if (!defined(PLAYER_FX_VECTORS) || PLAYER_FX_VECTORS) && defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define DD_FX_CLONES VIDEO_WIDE_VECTORS
#define DD_FX_AVX2 1
// Whether the processor runs the effect loops written for 256-bit vectors (functions marked
// __attribute__((target("avx2"))), called only when this holds).
inline bool DDFxAvx2() {
  static const bool avx2 = __builtin_cpu_supports("avx2");
  return avx2;
}
// Set to keep the effects from their 512-bit loops where the processor has them (tests run both).
inline bool DDFxNarrowVectors = false;
// Whether the processor runs the effect loops written for 512-bit vectors with byte and word lanes
// (marked DD_FX_AVX512, called only when this holds), and they are not turned off.
inline bool DDFxAvx512() {
  static const bool avx512 = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                             __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512dq");
  return avx512 && !DDFxNarrowVectors;
}
#define DD_FX_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl,avx512dq")))
// DDFxAvx512, with byte permutes as well (loops marked DD_FX_AVX512_VBMI; processors without them
// take the 256-bit loops there).
inline bool DDFxAvx512Vbmi() {
  static const bool vbmi = __builtin_cpu_supports("avx512vbmi");
  return vbmi && DDFxAvx512();
}
#define DD_FX_AVX512_VBMI __attribute__((target("avx512f,avx512bw,avx512vl,avx512dq,avx512vbmi")))
#else
#define DD_FX_CLONES
#endif

// The two surfaces of a Direct3D effect after partner and virtual back buffer, and whether they take
// the quad form: a render-target destination and a source outside system memory.
struct DDEffectSurfaces {
  DDSURFACEDATA* dst = nullptr;
  DDSURFACEDATA* src = nullptr;
  bool quad = false;
};
DDEffectSurfaces DDResolveEffect(DDSURFACEDATA* dst, DDSURFACEDATA* src);
// The same for an effect on the rectangle (sx, sy, w, h) drawn at (x, y); when it takes the quad form,
// `quad` receives the blit quad of the rectangle (a mirrored alias read backwards) in the colour.
DDEffectSurfaces DDResolveBlitEffect(DDSURFACEDATA* dst, int x, int y, int w, int h, DDSURFACEDATA* src, int sx,
                                     int sy, DWORD colour, DTVERTEX* quad);

// Fills the source's vertex buffer with the quad, opens the scene and makes `dst` the render target;
// false when any of them fails (the effect then draws nothing).
bool DDBeginEffectQuad(DDSURFACEDATA* dst, DDSURFACEDATA* src, const DTVERTEX* quad);
// Draws the strip of the source's vertex buffer with the stage as set; the render target goes back
// to the resting one. 1 when that succeeded.
int DDDrawEffectQuad(DDSURFACEDATA* src);

// Column i of a source rectangle is source column X(i), row j source row Y(j).
struct DDSourceWalk {
  int x0 = 0, dx = 1, y0 = 0, dy = 1;
  int X(int i) const { return x0 + i * dx; }
  int Y(int j) const { return y0 + j * dy; }
};
// The walk of the rectangle (sx, sy, w, h) of `src` as given by the caller (a mirrored alias in
// Direct3D reads the cells of its partner backwards).
DDSourceWalk DDWalkSource(DDSURFACEDATA* src, int sx, int sy, int w, int h);

// The rows [j0, j1) and columns [i0, i1) of a w x h rectangle at (x, y) whose destination point and
// source point both lie inside the locked surfaces (only the source point without `withDst`).
struct DDEffectSpan {
  int i0 = 0, i1 = 0, j0 = 0, j1 = 0;
  bool Empty() const { return i0 >= i1 || j0 >= j1; }
};
DDEffectSpan DDClipEffect(const cDDEffectLocks& locks, int x, int y, int w, int h, const DDSourceWalk& walk,
                          bool withDst = true);

// Whether a source pixel is left out under the colour-key flag.
inline bool DDKeyedTransparent(bool keyed, uint32_t p) { return keyed && DDIsTransparentPixel(p); }

// Exact integer division by a count that repeats from pixel to pixel. Up to 4,096 counted pixels
// (sums of at most 255 per pixel) a 64-bit multiply by the rounded-up reciprocal gives the quotient
// exactly; larger counts divide.
struct DDDivisor {
  uint32_t k = 0;
  uint64_t m = 0;
  void Set(uint32_t count) {
    k = count;
    m = count <= 4096 ? ((uint64_t{1} << 32) + count - 1) / count : 0;
  }
  uint32_t Of(uint32_t sum) const {
    return m ? static_cast<uint32_t>((uint64_t{sum} * m) >> 32) : sum / k;
  }
};

template <class T>
inline T* DDRowOf(const cDDLock& lock, int y) {
  return reinterpret_cast<T*>(lock.m_pBits) + static_cast<size_t>(y) * lock.m_nPitch;
}

// Calls f(destination pixel&, source pixel) for every pixel of the rectangle inside both surfaces.
template <class T, class F>
void DDEachEffectPixel(const cDDEffectLocks& locks, int x, int y, int w, int h, const DDSourceWalk& walk, F&& f) {
  DDEffectSpan span = DDClipEffect(locks, x, y, w, h, walk);
  if (span.Empty()) return;
  for (int j = span.j0; j < span.j1; ++j) {
    T* out = DDRowOf<T>(locks.Dst(), y + j) + (x + span.i0);
    const T* in = DDRowOf<T>(locks.Src(), walk.Y(j));
    const int n = span.i1 - span.i0;
    if (walk.dx == 1) {
      const T* from = in + walk.X(span.i0);
      for (int k = 0; k < n; ++k) f(out[k], from[k]);
    } else {
      for (int k = 0; k < n; ++k) f(out[k], in[walk.X(span.i0 + k)]);
    }
  }
}

// Calls f(out, in, n, step) for every row of the rectangle inside both surfaces: out[0..n) are the
// destination pixels, in[k * step] their source pixels; step is std::integral_constant<int, 1> or
// <int, -1> (a mirrored alias), so that the row loop is compiled for each.
template <class T, class F>
void DDEachEffectRow(const cDDEffectLocks& locks, int x, int y, int w, int h, const DDSourceWalk& walk, F&& f) {
  DDEffectSpan span = DDClipEffect(locks, x, y, w, h, walk);
  if (span.Empty()) return;
  const int n = span.i1 - span.i0;
  for (int j = span.j0; j < span.j1; ++j) {
    T* out = DDRowOf<T>(locks.Dst(), y + j) + (x + span.i0);
    const T* in = DDRowOf<T>(locks.Src(), walk.Y(j)) + walk.X(span.i0);
    if (walk.dx == 1) f(out, in, n, std::integral_constant<int, 1>{});
    else f(out, in, n, std::integral_constant<int, -1>{});
  }
}

// Channels of a 16-bit pixel in the format of a table of shifts and maxima (DDPixelFormat or
// DDBackPixelFormat).
inline uint32_t DDChannel16(uint32_t pixel, const int* format, int c) {
  return (pixel >> format[c]) & static_cast<uint32_t>(format[4 + c]);
}

// A channel value x <= M (31 or 63) as 0..255, x * 255 / M, and a value v <= 255 back, v * M / 255:
// a multiplication and a shift in place of each division (exact over those ranges, and within
// 16 bits), so that the 16-bit pixel loops run in 16-bit lanes.
template <uint16_t M>
inline uint16_t DDTo255(uint16_t x) {
  static_assert(M == 31 || M == 63);
  if constexpr (M == 31) return static_cast<uint16_t>(static_cast<uint16_t>(x * 2106) >> 8);
  else return static_cast<uint16_t>(x * 4 + (uint32_t{x} * 3121 >> 16));  // 4x + x / 21
}
template <uint16_t M>
inline uint16_t DDFrom255(uint16_t v) {
  static_assert(M == 31 || M == 63);
  constexpr uint32_t kScale = (uint32_t{M} * 65536 + 254) / 255;  // M 2^16 / 255, rounded up
  return static_cast<uint16_t>(uint32_t{v} * kScale >> 16);
}
