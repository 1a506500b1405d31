// The turned blit: one turned quad, or the destination pixels of the turned rectangle's box mapped
// back into the source with 10-bit fixed-point sine and cosine.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "gfx/drawstate.h"
#include "gfx/fxshared.h"
#include "gfx/globals.h"
#include "gfx/pixelfx.h"

namespace {

constexpr double kRadiansPerDegree = 3.14159265358979 / 180;

int Fixed(double v) { return static_cast<int>(v * 1024.0); }

void QuadCorners(DTVERTEX* v, int x, int y, int w, int h, int px, int py, int angle) {
  double rad = angle * kRadiansPerDegree;
  float c = static_cast<float>(std::cos(rad)), s = static_cast<float>(std::sin(rad));
  float ox = static_cast<float>(x) - 0.5f + static_cast<float>(px - (w >> 1));
  float oy = static_cast<float>(y) - 0.5f + static_cast<float>(py - (h >> 1));
  const int corners[4][2] = {{0, 0}, {0, h}, {w, 0}, {w, h}};
  for (int k = 0; k < 4; ++k) {
    float dx = static_cast<float>(corners[k][0] - px), dy = static_cast<float>(corners[k][1] - py);
    v[k].x = ox + dx * c - dy * s;
    v[k].y = oy + dx * s + dy * c;
    v[k].z = 0.0f;
    v[k].rhw = 1.0f;
  }
}

// Floor of n / d for d > 0.
int64_t FloorDiv(int64_t n, int64_t d) { return n >= 0 ? n / d : -((-n + d - 1) / d); }

// floor((n0 + i * dn) / d) for i = 0, 1, 2, ... and d > 0: one division at the start, then a
// carry per step.
class FloorSteps {
 public:
  FloorSteps(int64_t n0, int64_t dn, int64_t d)
      : q_(FloorDiv(n0, d)), r_(n0 - q_ * d), dq_(FloorDiv(dn, d)), dr_(dn - dq_ * d), d_(d) {}
  int64_t Value() const { return q_; }
  void Next() {
    q_ += dq_, r_ += dr_;
    if (r_ >= d_) r_ -= d_, ++q_;
  }

 private:
  int64_t q_, r_, dq_, dr_, d_;
};

// The columns k of a row for which lo <= (a + k * step) >> 10 < hi, row after row as a grows by da:
// one interval [From(), To()), as the shifted term moves one way along the row. (x >> 10) >= m
// holds exactly when x >= m * 1024, so each end is a floor of a quotient.
class TurnedSpan {
 public:
  TurnedSpan(int64_t a, int64_t da, int64_t step, int64_t lo, int64_t hi)
      // step > 0: the first k with a + k * step >= m * 1024; step < 0: one past the last k with
      // a + k * step >= m * 1024 is the first with a + k * step < m * 1024.
      : from_(step > 0 ? FloorSteps(lo * 1024 - a + step - 1, -da, step) : FloorSteps(a - hi * 1024, da, Abs(step))),
        to_(step > 0 ? FloorSteps(hi * 1024 - a + step - 1, -da, step) : FloorSteps(a - lo * 1024, da, Abs(step))),
        a_(a), da_(da), lo_(lo), hi_(hi), fall_(step < 0 ? 1 : 0), flat_(step == 0) {}
  int64_t From() const { return flat_ ? (Inside() ? kAll : 0) : from_.Value() + fall_; }
  int64_t To() const { return flat_ ? (Inside() ? -kAll : 0) : to_.Value() + fall_; }
  void Next() {
    if (flat_) a_ += da_;
    else from_.Next(), to_.Next();
  }

 private:
  static constexpr int64_t kAll = INT64_MIN / 4;  // every column, for a term that does not move
  static int64_t Abs(int64_t v) { return v < 0 ? -v : std::max<int64_t>(v, 1); }
  bool Inside() const { return (a_ >> 10) >= lo_ && (a_ >> 10) < hi_; }
  FloorSteps from_, to_;
  int64_t a_, da_, lo_, hi_, fall_;
  bool flat_;
};

#if defined(DD_FX_AVX2)
// The source as the vector loop reads it: column u of a row reads element
// origin + (a_u >> 10) * colStep + (b_u >> 10) * rowStep of `bits`, where a_u = a + u * stepA and
// b_u = b + u * stepB all fit 32 bits, and so does every element index.
struct TurnRowSource {
  const void* bits;
  int32_t origin, colStep, rowStep;
};

// The eight source pixels at the element indices of `at`, as eight T in the low bytes of the
// result. Eight plain loads put together: this processor's gather instruction takes longer than
// the loads it stands for.
template <class T>
__attribute__((target("avx2"))) inline __m256i FetchEight(const T* bits, __m256i at) {
  const __m128i lo = _mm256_castsi256_si128(at), hi = _mm256_extracti128_si256(at, 1);
  const uint64_t q[4] = {static_cast<uint64_t>(_mm_cvtsi128_si64(lo)), static_cast<uint64_t>(_mm_extract_epi64(lo, 1)),
                         static_cast<uint64_t>(_mm_cvtsi128_si64(hi)), static_cast<uint64_t>(_mm_extract_epi64(hi, 1))};
  auto pixel = [&](int t) {
    return static_cast<int>(bits[static_cast<int32_t>(static_cast<uint32_t>(q[t >> 1] >> (32 * (t & 1))))]);
  };
  if constexpr (sizeof(T) == 4) {
    __m128i l = _mm_cvtsi32_si128(pixel(0)), h = _mm_cvtsi32_si128(pixel(4));
    l = _mm_insert_epi32(l, pixel(1), 1), h = _mm_insert_epi32(h, pixel(5), 1);
    l = _mm_insert_epi32(l, pixel(2), 2), h = _mm_insert_epi32(h, pixel(6), 2);
    l = _mm_insert_epi32(l, pixel(3), 3), h = _mm_insert_epi32(h, pixel(7), 3);
    return _mm256_inserti128_si256(_mm256_castsi128_si256(l), h, 1);
  } else if constexpr (sizeof(T) == 2) {
    __m128i v = _mm_cvtsi32_si128(pixel(0));
    v = _mm_insert_epi16(v, pixel(1), 1), v = _mm_insert_epi16(v, pixel(2), 2), v = _mm_insert_epi16(v, pixel(3), 3);
    v = _mm_insert_epi16(v, pixel(4), 4), v = _mm_insert_epi16(v, pixel(5), 5), v = _mm_insert_epi16(v, pixel(6), 6);
    return _mm256_castsi128_si256(_mm_insert_epi16(v, pixel(7), 7));
  } else {
    __m128i v = _mm_cvtsi32_si128(pixel(0));
    v = _mm_insert_epi8(v, pixel(1), 1), v = _mm_insert_epi8(v, pixel(2), 2), v = _mm_insert_epi8(v, pixel(3), 3);
    v = _mm_insert_epi8(v, pixel(4), 4), v = _mm_insert_epi8(v, pixel(5), 5), v = _mm_insert_epi8(v, pixel(6), 6);
    return _mm256_castsi128_si256(_mm_insert_epi8(v, pixel(7), 7));
  }
}

// Eight columns at a time of a row of TurnPixels (not into the full-screen 16-bit back buffer):
// the same points read, the key compared and the destination blended. Returns how many of the
// n columns it did. The turn's only vector path: on bench_pixelfx (Rotate30, per_baseline) 2.7 to
// 4.0 times as fast as the plain loop (DD32 10.9 to 3.2, Soft3D32 8.4 to 3.1, DD16 9.6 to 2.4, DD8
// 6.0 to 1.8). Sixteen columns at a time with 512-bit vectors gained 1.1 times over it, and 16-bit
// rows in pairs from windows of the source 1.2 times more: both were taken out.
template <class T, bool Keyed>
__attribute__((target("avx2"))) int64_t TurnRowAvx2(T* out, int64_t n, int32_t a, int32_t b, int32_t stepA,
                                                    int32_t stepB, const TurnRowSource& s, uint32_t key) {
  const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  __m256i va = _mm256_add_epi32(_mm256_set1_epi32(a), _mm256_mullo_epi32(lane, _mm256_set1_epi32(stepA)));
  __m256i vb = _mm256_add_epi32(_mm256_set1_epi32(b), _mm256_mullo_epi32(lane, _mm256_set1_epi32(stepB)));
  const __m256i stepA8 = _mm256_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(stepA) * 8u));
  const __m256i stepB8 = _mm256_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(stepB) * 8u));
  const __m256i origin = _mm256_set1_epi32(s.origin), colSign = _mm256_set1_epi32(s.colStep);
  const __m256i rowStep = _mm256_set1_epi32(s.rowStep);
  const T* bits = static_cast<const T*>(s.bits);
  int64_t k = 0;
  for (; k + 8 <= n; k += 8, va = _mm256_add_epi32(va, stepA8), vb = _mm256_add_epi32(vb, stepB8)) {
    // colStep is 1 or -1: its sign applied to the column.
    const __m256i at = _mm256_add_epi32(_mm256_add_epi32(origin, _mm256_sign_epi32(_mm256_srai_epi32(va, 10), colSign)),
                                        _mm256_mullo_epi32(_mm256_srai_epi32(vb, 10), rowStep));
    const __m256i p = FetchEight<T>(bits, at);
    T* to = out + k;
    if constexpr (sizeof(T) == 4) {
      __m256i w = p;
      if constexpr (Keyed) {
        const __m256i o = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(to));
        w = _mm256_blendv_epi8(p, o, _mm256_cmpeq_epi32(p, _mm256_set1_epi32(static_cast<int32_t>(key))));
      }
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), w);
    } else {
      __m128i w = _mm256_castsi256_si128(p);
      if constexpr (Keyed) {
        if constexpr (sizeof(T) == 2) {
          const __m128i o = _mm_loadu_si128(reinterpret_cast<const __m128i*>(to));
          w = _mm_blendv_epi8(w, o, _mm_cmpeq_epi16(w, _mm_set1_epi16(static_cast<int16_t>(key))));
        } else {
          const __m128i o = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(to));
          w = _mm_blendv_epi8(w, o, _mm_cmpeq_epi8(w, _mm_set1_epi8(static_cast<char>(key))));
        }
      }
      if constexpr (sizeof(T) == 2) _mm_storeu_si128(reinterpret_cast<__m128i*>(to), w);
      else _mm_storel_epi64(reinterpret_cast<__m128i*>(to), w);
    }
  }
  return k;
}

#endif

// A row whose source points lie on one line of the source, `stride` elements apart (a turn by a
// multiple of 90 degrees): a keyed copy without the per-pixel mapping. Written without branches so
// that the compiler turns the forward and backward copies into vector loops.
template <class T, bool Keyed, int Stride>
[[gnu::always_inline]] inline void TurnRunStep(T* __restrict out, const T* __restrict in, int64_t n, int64_t stride,
                                               uint32_t key) {
  if constexpr (Stride != 0) stride = Stride;
  for (int64_t k = 0; k < n; ++k) {
    const T p = in[k * stride];
    if constexpr (Keyed) out[k] = p == static_cast<T>(key) ? out[k] : p;
    else out[k] = p;
  }
}
template <class T, bool Keyed>
void TurnRun(T* out, const T* in, int64_t n, int64_t stride, uint32_t key) {
  if (stride == 1) TurnRunStep<T, Keyed, 1>(out, in, n, stride, key);
  else if (stride == -1) TurnRunStep<T, Keyed, -1>(out, in, n, stride, key);
  else TurnRunStep<T, Keyed, 0>(out, in, n, stride, key);
}

template <class T, bool Keyed, bool ToBack16>
void TurnPixels(const cDDEffectLocks& locks, int x, int y, int w, int h, int px, int py, int angle,
                const DDSourceWalk& walk) {
  const double rad = angle * kRadiansPerDegree;
  const int S1 = Fixed(std::sin(rad)), C1 = Fixed(std::cos(rad));
  int minX = INT32_MAX, maxX = INT32_MIN, minY = INT32_MAX, maxY = INT32_MIN;
  const int corners[4][2] = {{0, 0}, {w - 1, 0}, {0, h - 1}, {w - 1, h - 1}};
  for (const auto& corner : corners) {
    int dx = corner[0] - px, dy = corner[1] - py;
    int tx = px + ((dx * C1 - dy * S1) >> 10), ty = py + ((dx * S1 + dy * C1) >> 10);
    minX = std::min(minX, tx), maxX = std::max(maxX, tx);
    minY = std::min(minY, ty), maxY = std::max(maxY, ty);
  }
  const int S2 = Fixed(std::cos(-rad)), T2 = Fixed(std::sin(-rad));
  const DDSURFACEDATA* dst = locks.DstSD();
  // Only the box columns and rows whose destination point lies inside the destination.
  const int u0 = std::max(minX - 2, px - x), u1 = std::min(maxX + 2, dst->nWidth + px - x);
  const int v0 = std::max(minY - 2, py - y), v1 = std::min(maxY + 2, dst->nHeight + py - y);
  if (u0 >= u1 || v0 >= v1) return;
  // The rectangle's columns and rows whose source point lies inside the source.
  const DDEffectSpan inside = DDClipEffect(locks, 0, 0, w, h, walk, false);
  if (inside.Empty()) return;
  // Source point (sc, sr) of the rectangle is pixel origin + sc * colStep + sr * rowStep.
  const T* bits = reinterpret_cast<const T*>(locks.Src().m_pBits);
  const int64_t pitch = locks.Src().m_nPitch;
  const int64_t origin = walk.y0 * pitch + walk.x0, colStep = walk.dx, rowStep = walk.dy * pitch;
  // Direct3D compares with the transparent texel, 0 (its DDColorKey may hold the palette picture's
  // first pixel at 16 bits).
  const uint32_t key = lpDTCon ? 0 : DDColorKey;
  if constexpr (Keyed) {
    // A key wider than the pixel matches none of them.
    if (key > std::numeric_limits<T>::max()) {
      TurnPixels<T, false, ToBack16>(locks, x, y, w, h, px, py, angle, walk);
      return;
    }
  }
  const int* tf = DDPixelFormat;
  const int* bf = DDBackPixelFormat;
  // Turned by a multiple of 90 degrees, a row's source points step along one source row or column.
  const int64_t runStride = T2 == 0 && (S2 == 1024 || S2 == -1024) ? (S2 > 0 ? colStep : -colStep)
                            : S2 == 0 && (T2 == 1024 || T2 == -1024) ? (T2 > 0 ? rowStep : -rowStep)
                                                                      : 0;
  // Straight runs and eight columns at a time only where the destination is not its own source
  // (whose pixels must go in order).
  const bool apart = !ToBack16 && !locks.Same();
#if defined(DD_FX_AVX2)
  // The vector loop where every element index fits 32 bits.
  const int64_t elements = pitch * std::max(locks.SrcSD()->nHeight, 0);
  const bool vector = apart && DDFxAvx2() && elements < (int64_t{1} << 31) && pitch < (int64_t{1} << 30);
  const TurnRowSource rowSource{bits, static_cast<int32_t>(vector ? origin + px * colStep + py * rowStep : 0),
                                static_cast<int32_t>(colStep), static_cast<int32_t>(vector ? rowStep : 0)};
  auto fits = [](int64_t v) { return v > INT32_MIN && v < INT32_MAX; };
#endif
  const int64_t du = u0 - px;
  // Columns u0 + k of row v whose source column, then row, lies inside the rectangle and the source.
  TurnedSpan spanA(du * S2 - int64_t{v0 - py} * T2, -T2, S2, int64_t{inside.i0} - px, int64_t{inside.i1} - px);
  TurnedSpan spanB(du * T2 + int64_t{v0 - py} * S2, S2, T2, int64_t{inside.j0} - py, int64_t{inside.j1} - py);
  for (int v = v0; v < v1; ++v) {
    T* out = DDRowOf<T>(locks.Dst(), y - py + v) + (x - px);
    const int64_t dv = v - py;
    const int64_t a = du * S2 - dv * T2, b = du * T2 + dv * S2;
    // The columns whose source point lies inside both the rectangle and the source.
    int64_t first = std::max<int64_t>(u0, u0 + std::max(spanA.From(), spanB.From()));
    const int64_t last = std::min<int64_t>(u1, u0 + std::min(spanA.To(), spanB.To()));
    spanA.Next(), spanB.Next();
    if (first >= last) continue;
    int64_t ca = a + (first - u0) * S2, cb = b + (first - u0) * T2;
    if (apart && runStride != 0) {
      const T* in = bits + origin + (px + (ca >> 10)) * colStep + (py + (cb >> 10)) * rowStep;
      TurnRun<T, Keyed>(out + first, in, last - first, runStride, key);
      continue;
    }
#if defined(DD_FX_AVX2)
    const int64_t endA = ca + (last - first) * S2, endB = cb + (last - first) * T2;
    if (vector && fits(ca) && fits(cb) && fits(endA) && fits(endB)) {
      const int64_t done = TurnRowAvx2<T, Keyed>(out + first, last - first, static_cast<int32_t>(ca),
                                                 static_cast<int32_t>(cb), S2, T2, rowSource, key);
      first += done, ca += done * S2, cb += done * T2;
    }
#endif
    for (int64_t u = first; u < last; ++u, ca += S2, cb += T2) {
      const int64_t sc = px + (ca >> 10), sr = py + (cb >> 10);
      uint32_t p = bits[origin + sc * colStep + sr * rowStep];
      if (Keyed && p == key) continue;
      if constexpr (ToBack16)
        p = DDChannel16(p, tf, 0) << bf[0] | DDChannel16(p, tf, 1) * 2 << bf[1] | DDChannel16(p, tf, 2) << bf[2];
      out[u] = static_cast<T>(p);
    }
  }
}

template <class T>
void TurnPixelsOf(const cDDEffectLocks& locks, int x, int y, int w, int h, int px, int py, int angle,
                  const DDSourceWalk& walk, bool keyed, bool toBack16) {
  if (toBack16) {
    if (keyed) TurnPixels<T, true, true>(locks, x, y, w, h, px, py, angle, walk);
    else TurnPixels<T, false, true>(locks, x, y, w, h, px, py, angle, walk);
  } else if (keyed) {
    TurnPixels<T, true, false>(locks, x, y, w, h, px, py, angle, walk);
  } else {
    TurnPixels<T, false, false>(locks, x, y, w, h, px, py, angle, walk);
  }
}

}  // namespace

bool DDRotateBlt(DDSURFACEDATA* dst, int x, int y, int w, int h, int pivotX, int pivotY, int angle,
                 DDSURFACEDATA* src, int sx, int sy, int colorKey) {
  if (!dst || !src) return true;
  if (w <= 0 || h <= 0) return true;
  DDSourceWalk walk = DDWalkSource(src, sx, sy, w, h);
  if (lpDTCon) {
    DTVERTEX quad[4];
    DDEffectSurfaces fx = DDResolveBlitEffect(dst, x, y, w, h, src, sx, sy, lpDTCon->dwDrawColor, quad);
    if (fx.quad) {
      QuadCorners(quad, x, y, w, h, pivotX, pivotY, angle);
      if (!DDBeginEffectQuad(fx.dst, fx.src, quad)) return true;
      DDSetBlitStage(lpDTCon->dwColorOp, lpDTCon->dwAlphaOp, fx.src->lpDT->lpTexture);
      DDDrawEffectQuad(fx.src);
      return true;
    }
  }
  cDDEffectLocks locks;
  if (!locks.Lock(dst, src)) return false;
  const bool keyed = colorKey == 1;
  switch (DDEffectDepth()) {
    case 8: TurnPixelsOf<uint8_t>(locks, x, y, w, h, pivotX, pivotY, angle, walk, keyed, false); break;
    case 16:
      TurnPixelsOf<uint16_t>(locks, x, y, w, h, pivotX, pivotY, angle, walk, keyed,
                             lpDTCon && DDIsFullScreenBackBuffer(locks.DstSD()));
      break;
    case 32: TurnPixelsOf<uint32_t>(locks, x, y, w, h, pivotX, pivotY, angle, walk, keyed, false); break;
    default: break;
  }
  return true;
}
