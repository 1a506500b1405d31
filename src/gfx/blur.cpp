// Box blur: each destination pixel the average of a window of source pixels around it.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "gfx/blur.h"
#include "gfx/fxshared.h"
#include "gfx/globals.h"
#include "gfx/pixelfx.h"

namespace {

// Red, green and blue of a pixel of the locked depth: raw channels at 16 bits, bytes at 32.
inline void Channels(uint32_t p, uint32_t* rgb) {
  if (DDScreenBpp == 16) {
    for (int c = 0; c < 3; ++c) rgb[c] = DDChannel16(p, DDPixelFormat, c);
  } else {
    rgb[0] = (p >> 16) & 0xFF, rgb[1] = (p >> 8) & 0xFF, rgb[2] = p & 0xFF;
  }
}

// The average of a 16-bit half-word sum: trunc(sum x reciprocal), where the reciprocal is
// fl((1 + 2^-20) / count). Exact for counts up to 256: with u = 2^-24, the three roundings leave the
// product between (sum / count)(1 + 2^-21) and (sum / count)(1 + 2^-19), so a whole quotient is not
// pulled below itself, and a remainder of at least 1 / count is not pushed past the next whole
// number (sum / count x 2^-19 <= 2^-11 < 1 / 256).
inline uint32_t HalfAverage(uint32_t sum, float reciprocal) {
  return static_cast<uint32_t>(static_cast<int32_t>(static_cast<float>(static_cast<int32_t>(sum)) * reciprocal));
}
inline float CountReciprocal(uint32_t blueCount) {
  constexpr float kNudge = 1.0f + 1.0f / (1 << 20);
  return kNudge / static_cast<float>(static_cast<int32_t>(std::max(blueCount >> 16, 1u)));
}

// Column sums for windows of at most 256 pixels, in two planes of 32-bit words: red and green in
// the low and high halves of one, blue and the count in the other. A window's sum of each half
// stays below 2^16 (at most 255 x 256), so sums of whole words, taken modulo 2^32, are the halves'
// sums: carries between the halves cancel out. The loops over them (DD_FX_CLONES) run 2.1 to 4.7
// times as fast in their copies for 256-bit vectors on bench_pixelfx (per_baseline, Blur2: DD32 20.4
// to 9.3, DD16 19.1 to 9.0, Soft3D32 37.9 to 8.1), the loops over the plain column sums 1.3 to 2.0
// times (median 1.6).
struct PlaneColumns {
  uint32_t* __restrict rg;
  uint32_t* __restrict bk;
};

// The stored pixel of a blur average.
uint32_t BlurPixel(const uint32_t* avg, const cDDColorOp& op, const DDSURFACEDATA* dst, uint32_t old) {
  uint32_t r = avg[0], g = avg[1], b = avg[2];
  if (DDScreenBpp == 16) {
    if (lpDTCon) {
      if (op.Active()) {
        uint32_t p = op.Apply(r << DDPixelFormat[0] | g << DDPixelFormat[1] | b << DDPixelFormat[2]);
        DDUnpack16(p, &r, &g, &b);
      }
      if (DDIsFullScreenBackBuffer(dst)) return DDPack16(dst, r, g, b);
      return DDPack16(dst, r & DDPixelFormat[4], g & DDPixelFormat[5], b & DDPixelFormat[6]);
    }
    return (r & DDPixelFormat[4]) << DDPixelFormat[0] | (g & DDPixelFormat[5]) << DDPixelFormat[1] |
           (b & DDPixelFormat[6]) << DDPixelFormat[2];
  }
  uint32_t rgb = r << 16 | g << 8 | b;
  if (lpDTCon) return 0xFF000000u | (op.Apply(rgb) & 0xFFFFFF);
  return (old & 0xFF000000u) | rgb;
}

// Adds the n pixels in[0], in[Dx], ... to the column sums, or takes them off.
template <class T, int Count, int Dx, bool TakeOff>
DD_FX_CLONES void AddRow(const T* in, size_t n, const DDBlurColumns& c) {
  uint32_t* __restrict cr = c.r;
  uint32_t* __restrict cg = c.g;
  uint32_t* __restrict cb = c.b;
  uint32_t* __restrict cn = c.n;
  const int s0 = c.shift[0], s1 = c.shift[1], s2 = c.shift[2];
  const uint32_t m0 = c.mask[0], m1 = c.mask[1], m2 = c.mask[2], key = c.key;
  for (size_t k = 0; k < n; ++k) {
    const uint32_t p = in[static_cast<ptrdiff_t>(k) * Dx];
    const uint32_t on = 0u - DDBlurCounted<T, Count>(p, key);
    const uint32_t r = (p >> s0) & m0 & on, g = (p >> s1) & m1 & on, b = (p >> s2) & m2 & on;
    if constexpr (TakeOff) {
      cr[k] -= r, cg[k] -= g, cb[k] -= b, cn[k] -= on & 1;
    } else {
      cr[k] += r, cg[k] += g, cb[k] += b, cn[k] += on & 1;
    }
  }
}

template <class T, int Count>
inline uint32_t RedGreen(uint32_t p, const DDBlurColumns& c) {
  return (((p >> c.shift[0]) & c.mask[0]) | ((p >> c.shift[1]) & c.mask[1]) << 16) &
         (0u - DDBlurCounted<T, Count>(p, c.key));
}
template <class T, int Count>
inline uint32_t BlueCount(uint32_t p, const DDBlurColumns& c) {
  return (((p >> c.shift[2]) & c.mask[2]) | 1u << 16) & (0u - DDBlurCounted<T, Count>(p, c.key));
}

// Adds the n pixels in[0], in[Dx], ... to the plane column sums, or takes them off.
template <class T, int Count, int Dx, bool TakeOff>
DD_FX_CLONES void AddRowPlanes(const T* in, size_t n, PlaneColumns col, DDBlurColumns c) {
  for (size_t k = 0; k < n; ++k) {
    const uint32_t p = in[static_cast<ptrdiff_t>(k) * Dx];
    if constexpr (TakeOff) {
      col.rg[k] -= RedGreen<T, Count>(p, c), col.bk[k] -= BlueCount<T, Count>(p, c);
    } else {
      col.rg[k] += RedGreen<T, Count>(p, c), col.bk[k] += BlueCount<T, Count>(p, c);
    }
  }
}

// Adds the row newIn to the plane column sums and takes the row oldIn off, in one pass.
template <class T, int Count, int Dx>
DD_FX_CLONES void SwapRowPlanes(const T* newIn, const T* oldIn, size_t n, PlaneColumns col, DDBlurColumns c) {
  for (size_t k = 0; k < n; ++k) {
    const ptrdiff_t at = static_cast<ptrdiff_t>(k) * Dx;
    const uint32_t pn = newIn[at], po = oldIn[at];
    col.rg[k] += RedGreen<T, Count>(pn, c) - RedGreen<T, Count>(po, c);
    col.bk[k] += BlueCount<T, Count>(pn, c) - BlueCount<T, Count>(po, c);
  }
}

// Stores a row of averages where the centre counts and the window is not empty. sums.rg[t] and
// sums.bk[t] are the window sums of centre t; centre[t x Dx] is its source pixel.
template <class T, int Count, int Dx>
DD_FX_CLONES void StorePlaneRow(T* __restrict out, const T* centre, PlaneColumns sums, size_t m, uint32_t key,
                                DDBlurStore ps) {
  for (size_t t = 0; t < m; ++t) {
    const uint32_t rg = sums.rg[t], bk = sums.bk[t];
    const float reciprocal = CountReciprocal(bk);
    const uint32_t r = HalfAverage(rg & 0xFFFF, reciprocal), g = HalfAverage(rg >> 16, reciprocal),
                   b = HalfAverage(bk & 0xFFFF, reciprocal);
    const uint32_t o = out[t];
    uint32_t value;
    if constexpr (sizeof(T) == 4) value = (o & ps.keep) | ps.top | r << 16 | g << 8 | b;
    else value = ps.top | r << ps.shift[0] | g << ps.shift[1] | b << ps.shift[2];
    const uint32_t take = 0u - (DDBlurCounted<T, Count>(centre[static_cast<ptrdiff_t>(t) * Dx], key) &
                                static_cast<uint32_t>(bk >= 1u << 16));
    out[t] = static_cast<T>((value & take) | (o & ~take));
  }
}

// out[t] = in[t] + in[t + step] + ... + in[t + (terms - 1) step] for t < len, both planes (Terms
// when known while compiling, else terms).
template <size_t Terms>
DD_FX_CLONES void ShiftedSumsOf(PlaneColumns in, size_t step, size_t terms, size_t len, PlaneColumns out) {
  const uint32_t* __restrict inRG = in.rg;
  const uint32_t* __restrict inBK = in.bk;
  uint32_t* __restrict outRG = out.rg;
  uint32_t* __restrict outBK = out.bk;
  const size_t k = Terms ? Terms : terms;
  for (size_t t = 0; t < len; ++t) {
    uint32_t rg = 0, bk = 0;
    for (size_t i = 0; i < k; ++i) rg += inRG[t + i * step], bk += inBK[t + i * step];
    outRG[t] = rg, outBK[t] = bk;
  }
}
void ShiftedSums(PlaneColumns in, size_t step, size_t terms, size_t len, PlaneColumns out) {
  switch (terms) {
    case 2: ShiftedSumsOf<2>(in, step, terms, len, out); break;
    case 3: ShiftedSumsOf<3>(in, step, terms, len, out); break;
    case 4: ShiftedSumsOf<4>(in, step, terms, len, out); break;
    default: ShiftedSumsOf<0>(in, step, terms, len, out); break;
  }
}

// The sums of `width` consecutive plane columns for the m centres from col on, in a or b: passes of a
// few shifted terms each (the factors of width, fours first), one store per word each. Partial sums
// of a window stay within the window's own, below 2^16 in each half. `a` and `b` have room for
// m + width words each; the columns read reach col[m + width - 2].
PlaneColumns WindowPlaneSums(PlaneColumns col, size_t m, size_t width, PlaneColumns a, PlaneColumns b) {
  auto factor = [](size_t v) -> size_t {
    if (v % 4 == 0) return 4;
    for (size_t f = 2; f * f <= v; ++f)
      if (v % f == 0) return f;
    return v;
  };
  PlaneColumns from = col, to = a;
  size_t step = 1, rest = width;
  while (rest > 1) {
    const size_t f = factor(rest);
    rest /= f;
    // Sums of width step x f: the last pass for the centres alone, the others also for the columns
    // the later passes reach.
    ShiftedSums(from, step, f, rest == 1 ? m : m + width - step * f, to);
    from = to, step *= f;
    to = to.rg == a.rg ? b : a;
  }
  return from;
}

// out[t] = run[hi + t] - run[lo + t]: the sums of the windows [lo + t, hi + t) from running sums.
DD_FX_CLONES void Differences(const uint32_t* __restrict run, size_t lo, size_t hi, uint32_t* __restrict out, size_t count) {
  for (size_t t = 0; t < count; ++t) out[t] = run[hi + t] - run[lo + t];
}

// avg[t] = sum[t] / count[t] (0 for a count of 0). In single precision, exact while counts stay at
// most 32,768 and each sum at most 255 times its count: the sums are exact floats and a quotient
// below k + 1 cannot round up to k + 1.
DD_FX_CLONES void Quotients(const uint32_t* __restrict sum, const uint32_t* __restrict count, uint32_t* __restrict avg, size_t m) {
  for (size_t t = 0; t < m; ++t) {
    const float k = static_cast<float>(static_cast<int32_t>(count[t] | (count[t] == 0)));
    avg[t] = static_cast<uint32_t>(static_cast<int32_t>(static_cast<float>(static_cast<int32_t>(sum[t])) / k));
  }
}

// Stores a row of 32-bit blur averages where the centre counts and the window is not empty: Direct3D
// opaque, DirectDraw keeping the destination's top byte.
template <int Count>
DD_FX_CLONES void StoreBlur32(uint32_t* __restrict out, const uint32_t* __restrict centre, const uint32_t* __restrict count,
                 const uint32_t* __restrict r, const uint32_t* __restrict g, const uint32_t* __restrict b, size_t m,
                 uint32_t key, bool direct3D) {
  const uint32_t keep = direct3D ? 0 : 0xFF000000u, top = direct3D ? 0xFF000000u : 0;
  for (size_t t = 0; t < m; ++t) {
    const uint32_t o = out[t];
    const uint32_t value = (o & keep) | top | r[t] << 16 | g[t] << 8 | b[t];
    const uint32_t take = 0u - (DDBlurCounted<uint32_t, Count>(centre[t], key) & static_cast<uint32_t>(count[t] != 0));
    out[t] = (value & take) | (o & ~take);
  }
}

// The blur of a source that is not the destination. Column sums over the window's rows are kept
// from row to row (the row entering added, the row leaving taken off), and each row's window sums
// come from running sums across those columns: exact sums whatever the window's size.
// Columns [a0, a1) and rows [b0, b1) are the rectangle's points whose source lies inside.
template <class T, int Count>
void BlurFromOther(const cDDEffectLocks& locks, int x, int y, const DDSourceWalk& walk, int bw, int bh, int i0, int i1,
                   int j0, int j1, int a0, int a1, int b0, int b1, const cDDColorOp& op) {
  const size_t n = static_cast<size_t>(a1 - a0);
  const int c0 = std::max(i0, a0), c1 = std::min(i1, a1);  // the centres whose source lies inside
  const size_t m = static_cast<size_t>(std::max(c1 - c0, 0));
  // Column sums (4 x n), their running sums (4 x (n + 1)), window sums (4 x m) and averages (3 x m).
  // Windows of at most 256 pixels keep plane column sums instead (below).
  const bool packed = int64_t{2} * bw * 2 * bh <= 256;
  static thread_local std::vector<uint32_t> t_work;
  DDBlurColumns cols{};
  uint32_t *pr = nullptr, *pg = nullptr, *pb = nullptr, *pn = nullptr;
  uint32_t *wr = nullptr, *wg = nullptr, *wb = nullptr, *wn = nullptr, *ar = nullptr, *ag = nullptr, *ab = nullptr;
  if (!packed) {
    t_work.assign(4 * n + 4 * (n + 1) + 7 * m, 0);
    cols.r = t_work.data(), cols.g = cols.r + n, cols.b = cols.g + n, cols.n = cols.b + n;
    pr = cols.n + n, pg = pr + n + 1, pb = pg + n + 1, pn = pb + n + 1;
    wr = pn + n + 1, wg = wr + m, wb = wg + m, wn = wb + m, ar = wn + m, ag = ar + m, ab = ag + m;
  }
  for (int c = 0; c < 3; ++c) {
    cols.shift[c] = sizeof(T) == 2 ? DDPixelFormat[c] : 16 - 8 * c;
    cols.mask[c] = sizeof(T) == 2 ? static_cast<uint32_t>(DDPixelFormat[4 + c]) : 0xFF;
  }
  cols.key = DDColorKey;
  // The plane column sums are padded with bw zero columns on each side so that every centre's window
  // is 2 bw whole columns.
  static thread_local std::vector<uint32_t> t_planes;
  PlaneColumns col{}, windowSums{}, windowSums2{};
  // The blur's one vector path, the word planes of DDBlurRowsWords in place of the plane columns, for
  // windows of 2, 4, 8 or 16 columns read forwards without the pair: on bench_pixelfx (per_baseline)
  // 3.4 to 6.0 times as fast as the plane columns' loops (Blur2: DD32 9.3 to 2.3, DD16 9.0 to 1.5,
  // Soft3D32 8.1 to 2.2; Blur8: DD32 10.9 to 3.2, DD16 10.7 to 2.2, Soft3D32 10.5 to 3.0). The row
  // swaps, window sums and averages with 256- or 512-bit vectors over the plane columns each gained
  // less than 1.5 times over the loop before them, and were taken out.
  bool words = false;
#if defined(DD_FX_AVX2)
  words = packed && walk.dx == 1 && !op.Active() && (bw == 1 || bw == 2 || bw == 4 || bw == 8) && DDFxAvx512Vbmi();
#endif
  if (packed && !words) {
    // Every plane starts on a 64-byte line, the column sums `lead` (at least bw) words into theirs.
    const size_t lead = (static_cast<size_t>(bw) + 15) & ~size_t{15};
    const size_t padded = (n + 2 * lead + 15) & ~size_t{15};
    t_planes.resize(6 * padded + 16);
    uint32_t* const base = t_planes.data() + (-(reinterpret_cast<uintptr_t>(t_planes.data()) / 4) & 15);
    // Only the column sums start from zero; the window steps write before they read.
    std::fill_n(base, 2 * padded, 0u);
    col = {base + lead, base + padded + lead};
    windowSums = {base + 2 * padded, base + 3 * padded};
    windowSums2 = {base + 4 * padded, base + 5 * padded};
  }
  auto addRow = [&](int64_t j, bool takeOff) {
    if (j < b0 || j >= b1) return;
    const T* in = DDRowOf<T>(locks.Src(), walk.Y(static_cast<int>(j))) + walk.X(a0);
    if (packed) {
      if (walk.dx == 1)
        takeOff ? AddRowPlanes<T, Count, 1, true>(in, n, col, cols) : AddRowPlanes<T, Count, 1, false>(in, n, col, cols);
      else
        takeOff ? AddRowPlanes<T, Count, -1, true>(in, n, col, cols)
                : AddRowPlanes<T, Count, -1, false>(in, n, col, cols);
      return;
    }
    if (walk.dx == 1)
      takeOff ? AddRow<T, Count, 1, true>(in, n, cols) : AddRow<T, Count, 1, false>(in, n, cols);
    else
      takeOff ? AddRow<T, Count, -1, true>(in, n, cols) : AddRow<T, Count, -1, false>(in, n, cols);
  };
  // Floating-point division is exact here while no window counts more than 32,768 pixels (sums stay
  // below 2^24 and the quotient's rounding cannot reach the next whole number).
  const bool floatDivide = std::min<int64_t>(2 * int64_t{bw}, a1 - a0) * std::min<int64_t>(2 * int64_t{bh}, b1 - b0) <= 32768;
  // Centres whose window lies inside [a0, a1) on both sides.
  const int mid0 = static_cast<int>(std::clamp<int64_t>(int64_t{a0} + bw, c0, std::max(c0, c1)));
  const int mid1 = static_cast<int>(std::clamp<int64_t>(int64_t{a1} - bw + 1, mid0, std::max(mid0, c1)));
  const DDSURFACEDATA* d = locks.DstSD();
  const bool direct3D = lpDTCon != nullptr, back16 = sizeof(T) == 2 && direct3D && DDIsFullScreenBackBuffer(d);
  const int* f = DDPixelFormat;
  const int* bf = DDBackPixelFormat;
  const uint32_t alpha16 = static_cast<uint32_t>(f[7] & 1) << f[3];
  // Stores the average of a window of k counted pixels where the centre p counts and k is not 0.
  auto store = [&](T& o, uint32_t p, uint32_t k, uint32_t cr, uint32_t cg, uint32_t cb) {
    if (!DDBlurCounted<T, Count>(p, cols.key) || k == 0) return;
    if constexpr (sizeof(T) == 4) {
      const uint32_t rgb = cr << 16 | cg << 8 | cb;
      o = direct3D ? 0xFF000000u | (op.Apply(rgb) & 0xFFFFFF) : (o & 0xFF000000u) | rgb;
    } else if (!direct3D) {
      o = static_cast<T>(cr << f[0] | cg << f[1] | cb << f[2]);
    } else {
      if (op.Active()) DDUnpack16(op.Apply(alpha16 | cr << f[0] | cg << f[1] | cb << f[2]), &cr, &cg, &cb);
      o = back16 ? static_cast<T>(cr << bf[0] | (cg * 2) << bf[1] | cb << bf[2])
                 : static_cast<T>(alpha16 | cr << f[0] | cg << f[1] | cb << f[2]);
    }
  };
  DDBlurStore packedStore{};
  if constexpr (sizeof(T) == 4) {
    packedStore = {direct3D ? 0u : 0xFF000000u, direct3D ? 0xFF000000u : 0u, {16, 8, 0}};
  } else if (!direct3D) {
    packedStore = {0, 0, {f[0], f[1], f[2]}};
  } else if (back16) {
    packedStore = {0, 0, {bf[0], bf[1] + 1, bf[2]}};  // green doubled
  } else {
    packedStore = {0, alpha16, {f[0], f[1], f[2]}};
  }
  auto inside = [&](int64_t j) { return j >= b0 && j < b1; };
#if defined(DD_FX_AVX2)
  if (words) {
    // The most pixels a window counts (the averages' tables follow it).
    const int64_t most = int64_t{2} * bw * 2 * bh;
    DDBlurRowsWords(locks, x, y, walk, bw, bh, j0, j1, a0, a1, b0, b1, c0, m, cols, packedStore, most,
                    8 * static_cast<int>(sizeof(T)), Count);
    return;
  }
#endif
  for (int64_t j = std::max<int64_t>(int64_t{j0} - bh, b0); j < std::min<int64_t>(int64_t{j0} + bh, b1); ++j)
    addRow(j, false);
  for (int r = j0; r < j1; ++r) {
    if (r > j0) {
      const int64_t entering = int64_t{r} - 1 + bh, leaving = int64_t{r} - 1 - bh;
      if (packed && inside(entering) && inside(leaving)) {
        const T* newIn = DDRowOf<T>(locks.Src(), walk.Y(static_cast<int>(entering))) + walk.X(a0);
        const T* oldIn = DDRowOf<T>(locks.Src(), walk.Y(static_cast<int>(leaving))) + walk.X(a0);
        if (walk.dx == 1) SwapRowPlanes<T, Count, 1>(newIn, oldIn, n, col, cols);
        else SwapRowPlanes<T, Count, -1>(newIn, oldIn, n, col, cols);
      } else {
        addRow(entering, false);
        addRow(leaving, true);
      }
    }
    if (r < b0 || r >= b1 || m == 0) continue;  // the centre's source point lies outside
    const T* centre = DDRowOf<T>(locks.Src(), walk.Y(r));
    T* out = DDRowOf<T>(locks.Dst(), y + r) + x + c0;
    const bool store32 = sizeof(T) == 4 && walk.dx == 1 && !op.Active();
    if (packed) {
      // The windows of this row's centres: 2 bw columns from c0 - bw on.
      const ptrdiff_t shift = ptrdiff_t{c0} - a0 - bw;
      const PlaneColumns sums =
          WindowPlaneSums({col.rg + shift, col.bk + shift}, m, 2 * static_cast<size_t>(bw), windowSums, windowSums2);
      const T* first = centre + walk.X(c0);
      if (!op.Active()) {
        if (walk.dx == 1) StorePlaneRow<T, Count, 1>(out, first, sums, m, cols.key, packedStore);
        else StorePlaneRow<T, Count, -1>(out, first, sums, m, cols.key, packedStore);
        continue;
      }
      for (size_t t = 0; t < m; ++t) {
        const float reciprocal = CountReciprocal(sums.bk[t]);
        store(out[t], centre[walk.X(c0 + static_cast<int>(t))], sums.bk[t] >> 16,
              HalfAverage(sums.rg[t] & 0xFFFF, reciprocal), HalfAverage(sums.rg[t] >> 16, reciprocal),
              HalfAverage(sums.bk[t] & 0xFFFF, reciprocal));
      }
      continue;
    } else {
      uint32_t sr = 0, sg = 0, sb = 0, sn = 0;
      for (size_t k = 0; k < n; ++k) {
        pr[k + 1] = sr += cols.r[k], pg[k + 1] = sg += cols.g[k];
        pb[k + 1] = sb += cols.b[k], pn[k + 1] = sn += cols.n[k];
      }
      // Window sums: columns [i - bw, i + bw) cut at [a0, a1).
      auto edge = [&](int i) {
        const size_t t = static_cast<size_t>(i - c0);
        const size_t lo = static_cast<size_t>(std::max<int64_t>(int64_t{i} - bw, a0) - a0);
        const size_t hi = static_cast<size_t>(std::min<int64_t>(int64_t{i} + bw, a1) - a0);
        wr[t] = pr[hi] - pr[lo], wg[t] = pg[hi] - pg[lo], wb[t] = pb[hi] - pb[lo], wn[t] = pn[hi] - pn[lo];
      };
      for (int i = c0; i < mid0; ++i) edge(i);
      {
        const size_t t0 = static_cast<size_t>(mid0 - c0), count = static_cast<size_t>(mid1 - mid0);
        const size_t lo = static_cast<size_t>(mid0 - bw - a0), hi = static_cast<size_t>(int64_t{mid0} + bw - a0);
        Differences(pr, lo, hi, wr + t0, count);
        Differences(pg, lo, hi, wg + t0, count);
        Differences(pb, lo, hi, wb + t0, count);
        Differences(pn, lo, hi, wn + t0, count);
      }
      for (int i = mid1; i < c1; ++i) edge(i);
      if (floatDivide) {
        Quotients(wr, wn, ar, m);
        Quotients(wg, wn, ag, m);
        Quotients(wb, wn, ab, m);
      } else {
        for (size_t t = 0; t < m; ++t) {
          const uint32_t k = wn[t] | (wn[t] == 0);
          ar[t] = wr[t] / k, ag[t] = wg[t] / k, ab[t] = wb[t] / k;
        }
      }
    }
    if (store32) {
      // 32 bits without the pair: a select for each pixel, several at a time.
      StoreBlur32<Count>(reinterpret_cast<uint32_t*>(out), reinterpret_cast<const uint32_t*>(centre) + walk.X(c0), wn,
                         ar, ag, ab, m, cols.key, direct3D);
      continue;
    }
    for (size_t t = 0; t < m; ++t)
      store(out[t], centre[walk.X(c0 + static_cast<int>(t))], wn[t], ar[t], ag[t], ab[t]);
  }
}

template <class T>
void BlurFromOtherOf(const cDDEffectLocks& locks, int x, int y, const DDSourceWalk& walk, int bw, int bh, int i0,
                     int i1, int j0, int j1, int a0, int a1, int b0, int b1, bool keyed, const cDDColorOp& op) {
  if (!keyed)
    BlurFromOther<T, kCountAll>(locks, x, y, walk, bw, bh, i0, i1, j0, j1, a0, a1, b0, b1, op);
  else if (!lpDTCon)
    BlurFromOther<T, kCountUnlessKey>(locks, x, y, walk, bw, bh, i0, i1, j0, j1, a0, a1, b0, b1, op);
  else
    BlurFromOther<T, kCountUnlessClear>(locks, x, y, walk, bw, bh, i0, i1, j0, j1, a0, a1, b0, b1, op);
}

}  // namespace

bool DDBlurBlt(DDSURFACEDATA* dst, int x, int y, int w, int h, int halfWidth, int halfHeight, DDSURFACEDATA* src,
               int sx, int sy, int colorKey, const DWORD* pair) {
  if (halfWidth <= 0 || halfHeight <= 0 || !dst || !src || w <= 0 || h <= 0) return true;
  DDSourceWalk walk = DDWalkSource(src, sx, sy, w, h);
  cDDEffectLocks locks;
  if (!locks.Lock(dst, src)) return false;
  const int depth = DDEffectDepth();
  if (depth != 16 && depth != 32) return true;
  const bool keyed = colorKey == 1;
  const cDDColorOp op(pair);
  const DDSURFACEDATA* d = locks.DstSD();
  const DDSURFACEDATA* s = locks.SrcSD();
  const int bw = halfWidth, bh = halfHeight;
  // The rectangle's pixels whose destination lies inside; the windows still reach the rest.
  const int i0 = std::max(0, -x), i1 = static_cast<int>(std::min<int64_t>(w, int64_t{d->nWidth} - x));
  const int j0 = std::max(0, -y), j1 = static_cast<int>(std::min<int64_t>(h, int64_t{d->nHeight} - y));
  if (i0 >= i1 || j0 >= j1) return true;
  auto window = [&](int i, int r, int* c0, int* c1, int* t0, int* t1) {
    *c0 = static_cast<int>(std::max<int64_t>(0, int64_t{i} - bw));
    *c1 = static_cast<int>(std::min<int64_t>(w, int64_t{i} + bw));
    *t0 = static_cast<int>(std::max<int64_t>(0, int64_t{r} - bh));
    *t1 = static_cast<int>(std::min<int64_t>(h, int64_t{r} + bh));
  };
  auto centre = [&](int i, int r, uint32_t* p) {
    int col = walk.X(i), row = walk.Y(r);
    if (col < 0 || row < 0 || col >= s->nWidth || row >= s->nHeight) return false;
    *p = locks.Src().Get(col, row);
    return !DDKeyedTransparent(keyed, *p);
  };
  if (!locks.Same()) {
    // Only the columns and rows that the windows reach and whose source points lie inside.
    DDEffectSpan inside = DDClipEffect(locks, 0, 0, w, h, walk, false);
    const int a0 = static_cast<int>(std::max<int64_t>({int64_t{i0} - bw, 0, inside.i0}));
    const int a1 = static_cast<int>(std::min<int64_t>({int64_t{i1} - 1 + bw, w, inside.i1}));
    const int b0 = static_cast<int>(std::max<int64_t>({int64_t{j0} - bh, 0, inside.j0}));
    const int b1 = static_cast<int>(std::min<int64_t>({int64_t{j1} - 1 + bh, h, inside.j1}));
    if (a1 <= a0 || b1 <= b0) return true;
    if (depth == 16) BlurFromOtherOf<uint16_t>(locks, x, y, walk, bw, bh, i0, i1, j0, j1, a0, a1, b0, b1, keyed, op);
    else BlurFromOtherOf<uint32_t>(locks, x, y, walk, bw, bh, i0, i1, j0, j1, a0, a1, b0, b1, keyed, op);
    return true;
  }
  // A destination that is its own source: later windows see the pixels already blurred, so each
  // window is walked.
  DDDivisor divisor;
  divisor.Set(1);
  for (int r = j0; r < j1; ++r) {
    for (int i = i0; i < i1; ++i) {
      uint32_t p;
      if (!centre(i, r, &p)) continue;
      int c0, c1, t0, t1;
      window(i, r, &c0, &c1, &t0, &t1);
      uint32_t sums[4] = {0, 0, 0, 0};
      for (int t = t0; t < t1; ++t) {
        int row = walk.Y(t);
        if (row < 0 || row >= s->nHeight) continue;
        for (int c = c0; c < c1; ++c) {
          int col = walk.X(c);
          if (col < 0 || col >= s->nWidth) continue;
          uint32_t q = locks.Src().Get(col, row);
          if (DDKeyedTransparent(keyed, q)) continue;
          uint32_t rgb[3];
          Channels(q, rgb);
          sums[0] += rgb[0], sums[1] += rgb[1], sums[2] += rgb[2], sums[3] += 1;
        }
      }
      if (sums[3] == 0) continue;
      if (sums[3] != divisor.k) divisor.Set(sums[3]);
      uint32_t avg[3] = {divisor.Of(sums[0]), divisor.Of(sums[1]), divisor.Of(sums[2])};
      locks.Dst().Set(x + i, y + r, BlurPixel(avg, op, d, locks.Dst().Get(x + i, y + r)));
    }
  }
  return true;
}
