// The lens blit: a disc of the source magnified toward its centre.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "gfx/fxshared.h"
#include "gfx/globals.h"
#include "gfx/lens.h"
#include "gfx/pixelfx.h"

namespace {

int64_t ISqrt(int64_t n) {
  int64_t r = static_cast<int64_t>(std::sqrt(static_cast<double>(n)));
  while (r > 0 && r * r > n) --r;
  while ((r + 1) * (r + 1) <= n) ++r;
  return r;
}

// A point of a mirrored alias as the point of its partner's picture (each cell read backwards).
int MirrorCoord(int p, int cell) {
  if (cell <= 0 || p < 0) return p;
  int o = p % cell;
  return p - o + cell - 1 - o;
}

// The narrow offsets of column distance k (see NarrowQuarter).
inline void NarrowPoint(double base, double ad, double depth, size_t k, int32_t* down, int32_t* up, int32_t* right,
                        int32_t* left) {
  const auto [x, y] = LensNarrowScaled(base, ad, depth, k);
  down[k] = static_cast<int32_t>(x + 0.5);
  up[k] = static_cast<int32_t>(0.5 - x);
  right[k] = static_cast<int32_t>(y + 0.5);
  left[k] = static_cast<int32_t>(0.5 - y);
}

// Narrow offsets, when K^2 lies below 2^52 and R x D below 2^30: each radicand and each scaled
// distance is then exact in double precision and each offset fits 32 bits. The rim's root of 0 is
// taken as 1 here (every other root is at least 1) and its points are set afterwards.
void NarrowQuarter(const LensGeometry& g, int64_t a, size_t n, LensQuarter<int32_t>& q) {
  const double base = static_cast<double>(g.KK - a * a), ad = static_cast<double>(a);
  int32_t *down = q.down.data(), *up = q.up.data(), *right = q.right.data(), *left = q.left.data();
  size_t k = 0;
#if defined(DD_FX_AVX2)
  // Four points at a time with 256-bit vectors: on bench_pixelfx the animated lens (per_baseline,
  // with the 256-bit points) 1.8 to 2.1 times as fast as with these offsets point by point (DD32
  // 22.3 to 10.5). Two points at a time in 128-bit vectors gained 1.2 to 1.6 times, eight at a time
  // in single precision 1.2 to 1.4 times more, sixteen with 512-bit vectors 1.0 to 1.3 times.
  if (DDFxAvx2()) k = LensNarrow256(base, g.depth, ad, n, down, up, right, left);
#endif
  for (; k < n; ++k) NarrowPoint(base, ad, g.depth, k, down, up, right, left);
  // A rim point exists only when K = R, at most one per row.
  if (g.KK == g.R * g.R) {
    const int64_t rad = g.KK - a * a, r = ISqrt(rad);
    if (r * r == rad && static_cast<size_t>(r) < n) {
      const size_t at = static_cast<size_t>(r);
      down[at] = static_cast<int32_t>(a), up[at] = static_cast<int32_t>(-a);
      right[at] = static_cast<int32_t>(r), left[at] = static_cast<int32_t>(-r);
    }
  }
}

// Wide offsets for any sizes: radicands in 64-bit integers, offsets (at most R x D) in 64 bits.
void WideQuarter(const LensGeometry& g, int64_t a, size_t n, LensQuarter<int64_t>& q) {
  const double ad = static_cast<double>(a);
  for (size_t k = 0; k < n; ++k) {
    const int64_t kk = static_cast<int64_t>(k);
    const double root = std::sqrt(static_cast<double>(g.KK - (a * a + kk * kk)));
    if (root == 0) {
      q.down[k] = a, q.up[k] = -a, q.right[k] = kk, q.left[k] = -kk;
      continue;
    }
    const double x = ad * g.depth / root, y = static_cast<double>(kk) * g.depth / root;
    q.down[k] = static_cast<int64_t>(x + 0.5);
    q.up[k] = static_cast<int64_t>(0.5 - x);
    q.right[k] = static_cast<int64_t>(y + 0.5);
    q.left[k] = static_cast<int64_t>(0.5 - y);
  }
}

template <class T, class Off, class Store>
void LensDraw(const LensGeometry& g, const cDDEffectLocks& locks, int mirrorW, int mirrorH, const Store& st) {
  const cDDLock& in = locks.Src();
  const DDSURFACEDATA* sd = locks.SrcSD();
  thread_local std::vector<const T*> rows;
  thread_local std::vector<int> cols;
  // A mirrored place beyond the partner (its last cell cut short) has no pixel: null row, column -1.
  rows.resize(static_cast<size_t>(std::max(sd->nHeight, 0)));
  for (size_t y = 0; y < rows.size(); ++y) {
    const int at = MirrorCoord(static_cast<int>(y), mirrorH);
    rows[y] = at < sd->nHeight ? DDRowOf<T>(in, at) : nullptr;
  }
  if (mirrorW > 0) {
    cols.resize(static_cast<size_t>(std::max(sd->nWidth, 0)));
    for (size_t x = 0; x < cols.size(); ++x) {
      const int at = MirrorCoord(static_cast<int>(x), mirrorW);
      cols[x] = at < sd->nWidth ? at : -1;
    }
  }
  const LensSource<T> src{rows.data(), mirrorW > 0 ? cols.data() : nullptr, sd->nWidth, sd->nHeight, g.scx, g.scy};
#if defined(DD_FX_AVX2)
  // Eight points at a time from the (unmirrored) block of rows, apart from a destination that is its
  // own source (whose points must go in order): with 256-bit vectors, on bench_pixelfx (per_baseline)
  // 2.8 to 3.6 times as fast as the plain loop (LensAnimated: DD32 27.6 to 8.9, Soft3D32 29.1 to 8.0,
  // DD16 23.0 to 7.2, DD8 19.6 to 6.6).
  const int64_t elements = int64_t{in.m_nPitch} * std::max(sd->nHeight, 0);
  bool vector = false;
  if constexpr (std::is_same_v<Off, int32_t> && kLensVector<T, Store>)
    vector = DDFxAvx2() && !locks.Same() && elements < (int64_t{1} << 31);
  const LensBlock block{DDRowOf<T>(in, 0), in.m_nPitch,
                        static_cast<int32_t>(vector ? in.m_nPitch * (sd->nHeight - 1) + sd->nWidth - 1 : 0)};
#endif
  // Points on the rim keep their own offsets; there are some only when K = R.
  [[maybe_unused]] const bool monotone = g.KK != g.R * g.R;
  thread_local LensQuarter<Off> q;
  q.Resize(static_cast<size_t>(g.reach) + 1);
  // The offsets of the rows +-a in use: down, up, right, left.
  const Off *di = nullptr, *ui = nullptr, *dr = nullptr, *dl = nullptr;
#if defined(DD_FX_AVX2)
  [[maybe_unused]] const LensPlanBlock* blocks = nullptr;  // the plan's blocks of the rows +-a
#endif
  [[maybe_unused]] const T* centre = nullptr;

  // The offsets of the rows +-a; the columns [-span, span] of those rows lie inside the disc.
  int64_t span = 0;
  auto quarter = [&](int64_t a) {
    span = ISqrt(g.R * g.R - a * a);
    const size_t n = static_cast<size_t>(std::min(g.reach, span)) + 1;
    if constexpr (std::is_same_v<Off, int32_t>) NarrowQuarter(g, a, n, q);
    else WideQuarter(g, a, n, q);
    di = q.down.data(), ui = q.up.data(), dr = q.right.data(), dl = q.left.data();
  };
  // The columns [from, to] of the rows +-a on one side of the centre, eight at a time while they last.
  [[maybe_unused]] auto eights = [](int64_t from, int64_t to) { return to >= from ? static_cast<size_t>((to - from + 1) / 8) : 0; };
  // The rows a (`down`) and -a (`up`), either of them absent (null), from left to right: the square's
  // part left of the disc, the disc, the part right of it.
  // Whether the rows a and -a are drawn, and those rows of the destination from the centre's column
  // on (null where not drawn).
  auto drawn = [&](int64_t a) { return std::pair(a <= g.i1 && a >= g.i0, a > 0 && -a >= g.i0 && -a <= g.i1); };
  auto rowsAt = [&](int64_t a, bool withDown, bool withUp) {
    return std::pair<T*, T*>(withDown ? DDRowOf<T>(locks.Dst(), static_cast<int>(g.cy + a)) + g.cx : nullptr,
                             withUp ? DDRowOf<T>(locks.Dst(), static_cast<int>(g.cy - a)) + g.cx : nullptr);
  };
  // The columns [from, to] of the rows down and up (either absent) outside the disc, by the store's rule.
  auto clear = [&](T* down, T* up, int64_t from, int64_t to) {
    for (T* out : {down, up})
      if (out)
        for (int64_t j = from; j <= to; ++j) st.Out(out[j]);
  };
  auto pair = [&](int64_t a, bool withDown, bool withUp) {
    T *down, *up;
    std::tie(down, up) = rowsAt(a, withDown, withUp);
    const int64_t lo = std::max(g.j0, -span), hi = std::min(g.j1, span);
    if (Store::kClears) clear(down, up, g.j0, std::min(g.j1, lo - 1));
    auto side = [&](int64_t from, int64_t to, const Off* oj) {
#if defined(DD_FX_AVX2)
      if constexpr (std::is_same_v<Off, int32_t> && kLensVector<T, Store>)
        if (vector) {
          const int64_t done = Lens256<T, Store>::Pair(down, up, from, to, di, ui, oj, block, src, st, blocks, centre);
          if (blocks) blocks += eights(from, to);
          from = done;
        }
#endif
      if (down) LensSpan(down, from, to, di, oj, src, st);
      if (up) LensSpan(up, from, to, ui, oj, src, st);
    };
    if (lo < 0) side(lo, std::min<int64_t>(hi, -1), dl);
    if (hi >= 0) side(std::max<int64_t>(lo, 0), hi, dr);
    if (Store::kClears) clear(down, up, std::max(hi + 1, g.j0), g.j1);
  };
  if (locks.Same()) {
    // The destination is its own source: rows from the top, as later rows read earlier ones.
    for (int64_t i = g.i0; i <= g.i1; ++i) {
      quarter(i < 0 ? -i : i);
      pair(i < 0 ? -i : i, i >= 0, i < 0);
    }
    return;
  }
  // Rows a and -a share their offsets.
  const int64_t aFrom = std::max<int64_t>({0, g.i0, -g.i1}), aTo = std::max(-g.i0, g.i1);
#if defined(DD_FX_AVX2)
  if constexpr (std::is_same_v<Off, int32_t> && kLensVector<T, Store>) {
    // A lens drawn again with the same disc, depth and source geometry (a character's lens frame
    // after frame, the stage's lens while its depth and centre rest) reads its offsets and windows
    // from a plan made on the second such call, in place of working them out again. On bench_pixelfx
    // (per_baseline, medians of five runs) the 256-bit plan draws 2.6 to 3.2 times as fast as the
    // 256-bit points (Lens: Soft3D32 8.4 to 3.2, DD32 9.2 to 2.9, DD16 7.2 to 2.5, DD8 6.6 to 2.3); the
    // 512-bit plan 1.8 to 2.2 times as fast as the 256-bit one at 16 and 8 bits (DD16 2.5 to 1.4, DD8
    // 2.4 to 1.1), but at 32 bits only 1.4 to 1.5 (DD32 3.0 to 2.1, Soft3D32 3.1 to 2.1): 32-bit
    // pixels take the 256-bit plan.
    thread_local LensPlan plan;
    const std::array<int64_t, 13> key{g.R, static_cast<int64_t>(g.depth), g.i0, g.i1, g.j0, g.j1, g.scx, g.scy,
                                      sd->nWidth, sd->nHeight, in.m_nPitch, monotone, vector};
    // A plan made for the other vector width is made again.
    const bool wide = sizeof(T) < 4 && DDFxAvx512();
    const bool use = plan.ready && plan.key == key && plan.wide == wide;
    // A plan holds about 30 bytes a point of the quarter disc (for 512-bit vectors 4 where windows
    // serve, at most 13); larger ones are not kept.
    const bool make = vector && !use && plan.key == key && (aTo - aFrom + 1) * (g.reach + 1) <= (int64_t{1} << 19);
    if (!use) plan.key = key, plan.ready = false;
    if (use || make) {
      const T* first = DDRowOf<T>(in, 0);
      centre = first + int64_t{g.scy} * in.m_nPitch + g.scx;
      if (make) {
        plan.offsets.clear(), plan.rows.clear(), plan.blocks.clear(), plan.blocks16.clear(), plan.points.clear();
        plan.wide = wide;
      }
      for (int64_t a = aFrom; make && a <= aTo; ++a) {
        const auto [down, up] = drawn(a);
        if (!down && !up) continue;
        const size_t r = static_cast<size_t>(a - aFrom);
        if (wide) {
          quarter(a);
          plan.rows.resize(r + 1);
          plan.rows[r] = {0, plan.blocks16.size(), span};
          const int64_t lo = std::max(g.j0, -span), hi = std::min(g.j1, span);
          if (lo < 0) Lens512<T, Store>::PlanSide(plan, lo, std::min<int64_t>(hi, -1), di, ui, dl, in.m_nPitch, block.last, src);
          if (hi >= 0) Lens512<T, Store>::PlanSide(plan, std::max<int64_t>(lo, 0), hi, di, ui, dr, in.m_nPitch, block.last, src);
        } else {
          quarter(a);
          const size_t n = static_cast<size_t>(std::min(g.reach, span)) + 1, at = plan.offsets.size();
          plan.rows.resize(r + 1);
          plan.rows[r] = {at, plan.blocks.size(), span};
          for (const int32_t* o : {di, ui, dr, dl}) plan.offsets.insert(plan.offsets.end(), o, o + n);
          const int64_t lo = std::max(g.j0, -span), hi = std::min(g.j1, span);
          auto planSide = [&](int64_t from, int64_t to, const int32_t* oj) {
            for (int64_t j = from; j + 7 <= to; j += 8) {
              plan.blocks.emplace_back();
              Lens256<T, Store>::Plan(&plan.blocks.back(), j, di, ui, oj, monotone, in.m_nPitch, src);
            }
          };
          if (lo < 0) planSide(lo, std::min<int64_t>(hi, -1), dl);
          if (hi >= 0) planSide(std::max<int64_t>(lo, 0), hi, dr);
        }
      }
      // Blocks past the last, which the draw reads ahead.
      if (make && wide) plan.blocks16.resize(plan.blocks16.size() + kBlocksAhead);
      for (int64_t a = aFrom; a <= aTo; ++a) {
        const auto [down, up] = drawn(a);
        if (!down && !up) continue;
        const LensPlan::Row& row = plan.rows[static_cast<size_t>(a - aFrom)];
        span = row.span;
        if (wide) {
          // Sixteen points at a time from the plan's blocks, the square's parts beside the disc as
          // the pair of rows takes them.
          const auto [rowDown, rowUp] = rowsAt(a, down, up);
          const int64_t lo = std::max(g.j0, -span), hi = std::min(g.j1, span);
          if (Store::kClears) {
            clear(rowDown, rowUp, g.j0, std::min(g.j1, lo - 1));
            clear(rowDown, rowUp, std::max(hi + 1, g.j0), g.j1);
          }
          const LensPlanBlock16* b = plan.blocks16.data() + row.blocks;
          const LensPlanPoints* points = plan.points.data();
          const int64_t pitch = in.m_nPitch;
          if (lo < 0) b = Lens512<T, Store>::DrawSide(rowDown, rowUp, lo, std::min<int64_t>(hi, -1), b, points, centre, first, pitch, st);
          if (hi >= 0) Lens512<T, Store>::DrawSide(rowDown, rowUp, std::max<int64_t>(lo, 0), hi, b, points, centre, first, pitch, st);
          continue;
        }
        const size_t n = static_cast<size_t>(std::min(g.reach, span)) + 1;
        di = plan.offsets.data() + row.offsets, ui = di + n, dr = ui + n, dl = dr + n;
        blocks = plan.blocks.data() + row.blocks;
        pair(a, down, up);
      }
      plan.ready = true;
      return;
    }
  }
#endif
#if defined(DD_FX_AVX2)
  // The rows that the 512-bit path takes whole, rows clipped at both sides (a lens over the screen):
  // offsets estimated in single precision. On bench_pixelfx (per_baseline) 2.9 to 3.6 times as fast
  // as the 256-bit points (LensAnimated: DD32 8.9 to 2.8, DD16 7.2 to 2.0, DD8 6.6 to 1.8). Sixteen
  // points at a time of any row, with windows worked out on the way, gained 1.0 to 1.7 times (median
  // 1.2) over the 256-bit points, and was taken out.
  [[maybe_unused]] bool fused = false, fusedInside = false;
  if constexpr (std::is_same_v<Off, int32_t> && kLensVector<T, Store>) {
    fused = vector && monotone && DDFxAvx512() && g.KK < (int64_t{1} << 31);
    // The offsets grow with a and with k: where those of the farthest row at the farthest column fit,
    // so do every row's.
    fusedInside =
        fused && g.KK - aTo * aTo - g.reach * g.reach >= 0 && Lens512<T, Store>::FusedFits(g, aTo, g.reach, src);
  }
#endif
  for (int64_t a = aFrom; a <= aTo; ++a) {
    const auto [down, up] = drawn(a);
    if (!down && !up) continue;
#if defined(DD_FX_AVX2)
    if constexpr (std::is_same_v<Off, int32_t> && kLensVector<T, Store>) {
      if (fused) {
        const auto [rowDown, rowUp] = rowsAt(a, down, up);
        const int64_t rowSpan = ISqrt(g.R * g.R - a * a);
        if (Lens512<T, Store>::FusedRows(g, a, rowSpan, rowDown, rowUp, block, src, st, fusedInside)) continue;
      }
    }
#endif
    quarter(a);
    pair(a, down, up);
  }
}

// Picks the offsets' width: narrow while every radicand, offset and source point stays exact in
// double precision and 32 bits and the source is not mirrored; a mirrored alias goes through the
// wide form's row and column maps.
template <class T, class Store>
void LensWith(const LensGeometry& g, const cDDEffectLocks& locks, int mirrorW, int mirrorH, const Store& st) {
  const DDSURFACEDATA* sd = locks.SrcSD();
  const bool narrow = g.KK < (int64_t{1} << 52) && g.R * static_cast<int64_t>(g.depth) < (int64_t{1} << 30) &&
                      sd->nWidth < (1 << 30) && sd->nHeight < (1 << 30) && mirrorW <= 0 && mirrorH <= 0;
  if (narrow) LensDraw<T, int32_t>(g, locks, mirrorW, mirrorH, st);
  else LensDraw<T, int64_t>(g, locks, mirrorW, mirrorH, st);
}

}  // namespace

bool DDLensBlt(DDSURFACEDATA* dst, int cx, int cy, int radius, int depth, DDSURFACEDATA* src, int scx, int scy,
               int colorKey, int clearOutside, const DWORD* pair) {
  if (depth < 0 || radius < 0) return false;
  const int64_t R = radius, D = depth;
  const int64_t K = ISqrt(D * D + R * R);
  if (D >= K) return false;
  if (!dst || !src) return false;
  int mirrorW = 0, mirrorH = 0;
  if (lpDTCon && src->lpPartner) mirrorW = src->nMirrorWidth, mirrorH = src->nMirrorHeight;
  cDDEffectLocks locks;
  if (!locks.Lock(dst, src)) return false;
  const int depthBits = DDEffectDepth();
  if (depthBits == 0) return true;
  const DDSURFACEDATA* d = locks.DstSD();
  LensGeometry g{cx, cy, scx, scy, R, K * K, static_cast<double>(depth), 0, 0, 0, 0, 0};
  // Only rows and columns inside the destination can change.
  g.i0 = std::max<int64_t>(-R, -int64_t{cy}), g.i1 = std::min<int64_t>(R, int64_t{d->nHeight} - 1 - cy);
  g.j0 = std::max<int64_t>(-R, -int64_t{cx}), g.j1 = std::min<int64_t>(R, int64_t{d->nWidth} - 1 - cx);
  if (g.i0 > g.i1 || g.j0 > g.j1) return true;
  g.reach = std::max(g.j0 < 0 ? -g.j0 : g.j0, g.j1 < 0 ? -g.j1 : g.j1);
  const cDDColorOp op(pair);
  if (!lpDTCon) {
    switch (depthBits) {
      case 8: LensWith<uint8_t>(g, locks, mirrorW, mirrorH, LensStoreDD<uint8_t>{DDColorKey}); break;
      case 16: LensWith<uint16_t>(g, locks, mirrorW, mirrorH, LensStoreDD<uint16_t>{DDColorKey}); break;
      default: LensWith<uint32_t>(g, locks, mirrorW, mirrorH, LensStoreDD<uint32_t>{DDColorKey}); break;
    }
  } else if (depthBits == 16) {
    const LensStore3D16 st{colorKey == 1, DDIsFullScreenBackBuffer(d) != 0, &op};
    LensWith<uint16_t>(g, locks, mirrorW, mirrorH, st);
  } else {
    const uint32_t keep = clearOutside != 0 ? 0u : ~0u;
    if (op.Active()) LensWith<uint32_t>(g, locks, mirrorW, mirrorH, LensStore3D32<true>{keep, &op});
    else LensWith<uint32_t>(g, locks, mirrorW, mirrorH, LensStore3D32<false>{keep, &op});
  }
  return true;
}

