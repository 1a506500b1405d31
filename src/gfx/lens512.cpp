// The lens blit with 512-bit vectors: rows whose offsets are worked out in registers and used at once,
// and points sixteen at a time from a plan kept between calls.
#include <cstdint>
#include <tuple>

#include "gfx/lens.h"

#if defined(DD_FX_AVX2)
namespace {

// Every lane of a 512-bit vector of 32-bit lanes (the zeroing forms with it leave nothing undefined).
constexpr __mmask16 kAll = 0xFFFF;

// Whether the roundings of x + 0.5 and y + 0.5 (and of 0.5 - x, 0.5 - y) to whole numbers are decided
// by the estimates x, y >= 0 of sixteen points (within 2^-21 of their values, relative), from their
// sums sx = x + 0.5 and sy = y + 0.5 each rounded once, as a mask of the points where both are: a sum
// v + 0.5 decides where it lies farther from every whole number than |v| 2^-19 + 2^-20, more than the
// estimate's error, the rounding of the sum in single precision and the rounding of the double
// computation together. The distances of the sums from the nearest whole numbers in one step each, the
// lesser of them in one more, against the margin of the greater sum by one fused step (max(sx, sy)
// 2^-19 is exact, so that only the addition rounds); the margin grows with the value and a sum
// exceeds its estimate, so that it is at least that of x and of y.
DD_FX_AVX512 inline __mmask16 DecidedAvx512(__m512 sx, __m512 sy) {
  constexpr int kNearest = _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC;
  // Range selection 0b1010: the lesser magnitude, its sign cleared.
  const __m512 distance = _mm512_maskz_range_ps(kAll, _mm512_maskz_reduce_ps(kAll, sx, kNearest),
                                                _mm512_maskz_reduce_ps(kAll, sy, kNearest), 0b1010);
  const __m512 margin = _mm512_fmadd_ps(_mm512_maskz_max_ps(kAll, sx, sy), _mm512_set1_ps(1.0f / (1 << 19)), _mm512_set1_ps(1.0f / (1 << 20)));
  return _mm512_cmp_ps_mask(distance, margin, _CMP_GT_OQ);
}

// The narrow offsets of sixteen points (see NarrowQuarter) estimated in single precision, where K^2
// lies below 2^31 (every radicand an exact 32-bit integer), with the reciprocal root from the
// processor's estimate (within 2^-14) and one Newton step in place of a square root and a division:
// the step leaves 1.5 e^2 < 2^-27 of the estimate's error e, and its four roundings and the
// radicand's below 7 x 2^-24 together, so that x and y lie within 2^-21 of their values; x + 0.5 and
// y + 0.5 each come by one fused step, rounded once. The offsets are those of the double computation
// where DecidedAvx512 holds: for x >= 0, x + 0.5 truncated is its floor, and 0.5 - x truncated is 0
// for x < 0.5 and 1 - floor(x + 0.5) above. Where the radicand base lies below 2^24 (`whole`), every
// radicand of a point in the disc, base - k^2 >= 0, and k itself are whole numbers below 2^24, and
// the radicand comes from k in single precision by one fused step: its one rounding leaves it
// exact, the same value as the integer form's conversion gives.
struct LensEstimate16 {
  __m512i lane, radicand0;
  __m512 laneF, baseF, scaledA, depthF, one, half, threeHalves;
  bool whole;
  DD_FX_AVX512 LensEstimate16(int32_t base, double depth, double ad)
      : lane(_mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15)),
        radicand0(_mm512_set1_epi32(base)),
        laneF(_mm512_maskz_cvtepi32_ps(kAll, lane)),
        baseF(_mm512_set1_ps(static_cast<float>(base))),
        scaledA(_mm512_set1_ps(static_cast<float>(ad * depth))),
        depthF(_mm512_set1_ps(static_cast<float>(depth))),
        one(_mm512_set1_ps(1.0f)),
        half(_mm512_set1_ps(0.5f)),
        threeHalves(_mm512_set1_ps(1.5f)),
        whole(base < (1 << 24)) {}
  // The offsets down (dx) and right (dy) of the points k to k + 15; returns the points whose
  // offsets the estimates decide.
  DD_FX_AVX512 inline __attribute__((always_inline)) __mmask16 operator()(int32_t k, __m512i& dx, __m512i& dy) const {
    if (whole) return Whole(_mm512_add_ps(laneF, _mm512_set1_ps(static_cast<float>(k))), dx, dy);
    const __m512i ki = _mm512_add_epi32(lane, _mm512_set1_epi32(k));
    const __m512i square = _mm512_sub_epi32(radicand0, _mm512_mullo_epi32(ki, ki));
    return From(_mm512_maskz_cvtepi32_ps(kAll, ki), _mm512_maskz_max_ps(kAll, _mm512_maskz_cvtepi32_ps(kAll, square), one), dx, dy);
  }
  // The same where `whole` holds, from the points' k in single precision (kf).
  DD_FX_AVX512 inline __attribute__((always_inline)) __mmask16 Whole(__m512 kf, __m512i& dx, __m512i& dy) const {
    return From(kf, _mm512_maskz_max_ps(kAll, _mm512_fnmadd_ps(kf, kf, baseF), one), dx, dy);
  }

 private:
  DD_FX_AVX512 inline __attribute__((always_inline)) __mmask16 From(__m512 kf, __m512 radicand, __m512i& dx, __m512i& dy) const {
    const __m512 guess = _mm512_maskz_rsqrt14_ps(kAll, radicand);
    const __m512 step = _mm512_fnmadd_ps(_mm512_mul_ps(_mm512_mul_ps(radicand, half), guess), guess, threeHalves);
    const __m512 inverse = _mm512_mul_ps(guess, step);
    const __m512 sx = _mm512_fmadd_ps(scaledA, inverse, half), sy = _mm512_fmadd_ps(_mm512_mul_ps(kf, depthF), inverse, half);
    dx = _mm512_maskz_cvttps_epi32(kAll, sx), dy = _mm512_maskz_cvttps_epi32(kAll, sy);
    return DecidedAvx512(sx, sy);
  }
};

// The offsets up (left) from those down (right): 0.5 - x truncated is min(1 - floor(x + 0.5), 0).
DD_FX_AVX512 inline __m512i LensAway(__m512i d) {
  return _mm512_maskz_min_epi32(kAll, _mm512_sub_epi32(_mm512_set1_epi32(1), d), _mm512_setzero_si512());
}

// A 256-bit vector in the low half of a 512-bit one.
DD_FX_AVX512 inline __m512i LensWide(__m256i v) { return _mm512_maskz_inserti64x4(0x0F, _mm512_setzero_si512(), v, 0); }

// The low half of a 512-bit vector.
DD_FX_AVX512 inline __m256i LensLow(__m512i v) { return _mm512_maskz_extracti64x4_epi64(0x0F, v, 0); }

// Sixteen points of a row in a 512-bit vector: 32-bit pixels in its 32-bit lanes, smaller ones
// (bytes widened) in its first sixteen 16-bit lanes. A window is the 32 elements of a source row
// from the block's first column on.
template <class T>
struct LensLanes {
  static constexpr int64_t kWindow = 32;
  // The columns of a window one 64-byte load per source row holds.
  static constexpr int64_t kNarrow = sizeof(T) == 4 ? 16 : 32;
  // The points' columns in their window (dword lanes) as the permutes below take them: for 32-bit
  // pixels as they are, for smaller ones as words.
  DD_FX_AVX512 static __m512i Cols(__m512i col) {
    if constexpr (sizeof(T) == 4) return col;
    else return Words(col);
  }
  // The elements of the windows of 32 columns from a and from b (two neighbouring rows, or one row
  // twice) picked by cols (each below 32), from b where inB: for 32-bit pixels a permute per row,
  // for smaller ones one permute of both.
  DD_FX_AVX512 static __m512i Pair(const T* a, const T* b, __m512i cols, __mmask16 inB) {
    if constexpr (sizeof(T) == 4) return _mm512_mask_mov_epi32(Row(a, cols), inB, Row(b, cols));
    else return NarrowPairAt(a, b, PairIndex(cols, inB));
  }
  // The elements of the 32 columns from p on picked by cols (each below 32).
  DD_FX_AVX512 static __m512i Row(const T* p, __m512i cols) {
    if constexpr (sizeof(T) == 4) return _mm512_permutex2var_epi32(_mm512_loadu_si512(p), cols, _mm512_loadu_si512(p + 16));
    else return _mm512_maskz_permutexvar_epi16(~__mmask32{0}, cols, Load32(p));
  }
  // The elements of the kNarrow columns from p on picked by cols (each below kNarrow).
  DD_FX_AVX512 static __m512i NarrowRow(const T* p, __m512i cols) {
    if constexpr (sizeof(T) == 4) return _mm512_maskz_permutexvar_epi32(kAll, cols, _mm512_loadu_si512(p));
    else return Row(p, cols);
  }
  // The elements of the kNarrow columns from a and from b picked by cols (each below kNarrow), from
  // b where inB: one load per row and one permute of both.
  DD_FX_AVX512 static __m512i NarrowPair(const T* a, const T* b, __m512i cols, __mmask16 inB) {
    return NarrowPairAt(a, b, PairIndex(cols, inB));
  }
  // The index NarrowPairAt takes: cols (each below kNarrow), into the second row where inB.
  DD_FX_AVX512 static __m512i PairIndex(__m512i cols, __mmask16 inB) {
    if constexpr (sizeof(T) == 4) return _mm512_mask_add_epi32(cols, inB, cols, _mm512_set1_epi32(16));
    else return _mm512_mask_add_epi16(cols, inB, cols, _mm512_set1_epi16(32));
  }
  // The elements of the kNarrow columns from a and from b picked by idx (as PairIndex gives it).
  DD_FX_AVX512 static __m512i NarrowPairAt(const T* a, const T* b, __m512i idx) {
    if constexpr (sizeof(T) == 4) return _mm512_permutex2var_epi32(_mm512_loadu_si512(a), idx, _mm512_loadu_si512(b));
    else return _mm512_permutex2var_epi16(Load32(a), idx, Load32(b));
  }
  DD_FX_AVX512 static __m512i Take(__m512i acc, __mmask16 m, __m512i v) {
    if constexpr (sizeof(T) == 4) return _mm512_mask_mov_epi32(acc, m, v);
    else return _mm512_mask_mov_epi16(acc, m, v);
  }
  // Gathered pixels (dword lanes) as lanes.
  DD_FX_AVX512 static __m512i FromDwords(__m512i p) {
    if constexpr (sizeof(T) == 4) return p;
    else if constexpr (sizeof(T) == 2) return LensWide(_mm512_maskz_cvtepi32_epi16(kAll, p));
    else return LensWide(_mm512_maskz_cvtepi32_epi16(kAll, _mm512_and_si512(p, _mm512_set1_epi32(0xFF))));
  }
  DD_FX_AVX512 static __m512i Words(__m512i dwords) { return LensWide(_mm512_maskz_cvtepi32_epi16(kAll, dwords)); }
  // 32 elements from p on as words.
  DD_FX_AVX512 static __m512i Load32(const T* p) {
    if constexpr (sizeof(T) == 2) return _mm512_loadu_si512(p);
    else return _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)));
  }
};

// Stores sixteen points' pixels p (as LensLanes holds them) at out by the store's rules: `valid`
// marks the points of the block to draw, `inside` (among them) those that have a source pixel.
// KeepsAll: the caller knows that st.keep is ~0.
template <bool KeepsAll = false, class T, class Store>
DD_FX_AVX512 inline void LensPut16(T* out, __m512i p, __mmask16 inside, __mmask16 valid, const Store& st) {
  if constexpr (std::is_same_v<Store, LensStoreDD<T>>) {
    if constexpr (sizeof(T) == 4) {
      _mm512_mask_storeu_epi32(out, _mm512_mask_cmpneq_epi32_mask(inside, p, _mm512_set1_epi32(static_cast<int32_t>(st.key))), p);
    } else {
      // A key that does not fit the element matches no pixel.
      const bool fits = st.key >> (8 * sizeof(T)) == 0;
      const __mmask32 take = fits ? _mm512_mask_cmpneq_epi16_mask(inside, p, _mm512_set1_epi16(static_cast<int16_t>(st.key))) : inside;
      if constexpr (sizeof(T) == 2) _mm256_mask_storeu_epi16(out, take, LensLow(p));
      else _mm_mask_storeu_epi8(out, take, _mm256_maskz_cvtepi16_epi8(0xFFFF, LensLow(p)));
    }
  } else {
    const __mmask16 opaque = _mm512_mask_test_epi32_mask(inside, p, _mm512_set1_epi32(static_cast<int32_t>(0xFF000000u)));
    if (KeepsAll || st.keep == ~0u) {
      _mm512_mask_storeu_epi32(out, opaque, p);
    } else {
      const __m512i kept = _mm512_and_si512(_mm512_maskz_loadu_epi32(valid, out), _mm512_set1_epi32(static_cast<int32_t>(st.keep)));
      _mm512_mask_storeu_epi32(out, valid, _mm512_mask_mov_epi32(kept, opaque, p));
    }
  }
}

// f(std::true_type) where the store keeps everything of a point without a source (the Direct3D
// store with st.keep ~0), else f(std::false_type): the test taken out of the loops that f runs.
template <class T, class Store, class F>
inline auto LensWithKeepsAll(const Store& st, F&& f) {
  if constexpr (!std::is_same_v<Store, LensStoreDD<T>>)
    if (st.keep == ~0u) return f(std::true_type{});
  return f(std::false_type{});
}

// Sixteen offsets from o on, in the reverse order when `reversed`; where `in` (in the order read)
// leaves some out, those are 0 and not read.
DD_FX_AVX512 inline __m512i LensOffsets16(const int32_t* o, bool reversed, __mmask16 in = kAll) {
  const __m512i x = in == kAll ? _mm512_loadu_si512(o) : _mm512_maskz_loadu_epi32(in, o);
  if (!reversed) return x;
  return _mm512_maskz_permutexvar_epi32(kAll, _mm512_setr_epi32(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0), x);
}

// The pixels of sixteen points from their window, its first source row from w on and `rows` more
// below it, kNarrow columns wide where `narrow`, 32 elsewhere: col holds the points' columns in it
// (as LensLanes::Cols gives them), `row` their rows in it.
template <class T>
DD_FX_AVX512 inline __attribute__((always_inline)) __m512i LensWindowRows(const T* w, int64_t pitch, int32_t rows, bool narrow,
                                                                          __m512i col, __m512i row) {
  using L = LensLanes<T>;
  if (narrow) {
    // Rows 2q and 2q + 1 of the window (the last one alone twice) by one permute, a point of an odd
    // row reading the second: one index serves every pair. Each pair takes the points from its
    // first row down, the pairs below taking theirs after it.
    const __m512i idx = L::PairIndex(col, _mm512_test_epi32_mask(row, _mm512_set1_epi32(1)));
    __m512i p = L::NarrowPairAt(w, rows > 0 ? w + pitch : w, idx);
    for (int32_t q = 2; q <= rows; q += 2) {
      const T* a = w + q * pitch;
      p = L::Take(p, _mm512_cmp_epi32_mask(row, _mm512_set1_epi32(q), _MM_CMPINT_NLT),
                  L::NarrowPairAt(a, q < rows ? a + pitch : a, idx));
    }
    return p;
  }
  if (rows <= 1) return L::Pair(w, w + rows * pitch, col, _mm512_test_epi32_mask(row, row));
  __m512i p = L::Row(w, col);
  for (int32_t y = 1; y <= rows; ++y)
    p = L::Take(p, _mm512_cmpeq_epi32_mask(row, _mm512_set1_epi32(y)), L::Row(w + y * pitch, col));
  return p;
}

// The lanes 1 to 15 of cur and lane 0 of next, in the reverse order.
DD_FX_AVX512 inline __m512i LensTurned(__m512i next, __m512i cur) {
  const __m512i reverse = _mm512_setr_epi32(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
  return _mm512_maskz_permutexvar_epi32(kAll, reverse, _mm512_maskz_alignr_epi32(kAll, next, cur, 1));
}

// The offsets down (x) and right (y) of eight points k (below 2^31) of the row a as NarrowPoint
// works them out, by the same operations in double precision lane by lane. The points' radicands
// base - k^2 must not be negative.
DD_FX_AVX512 inline void LensExact8(__m256i k, double base, double ad, double depth, __m256i& x, __m256i& y) {
  const __m512d kd = _mm512_maskz_cvtepi32_pd(0xFF, k), half = _mm512_set1_pd(0.5);
  const __m512d root = _mm512_maskz_max_pd(
      0xFF, _mm512_maskz_sqrt_pd(0xFF, _mm512_sub_pd(_mm512_set1_pd(base), _mm512_mul_pd(kd, kd))), _mm512_set1_pd(1.0));
  x = _mm512_maskz_cvttpd_epi32(0xFF, _mm512_add_pd(_mm512_div_pd(_mm512_set1_pd(ad * depth), root), half));
  y = _mm512_maskz_cvttpd_epi32(0xFF, _mm512_add_pd(_mm512_div_pd(_mm512_mul_pd(kd, _mm512_set1_pd(depth)), root), half));
}

// The rows +a and -a where their points fill whole blocks of sixteen on both sides (the columns
// -16 ml to 16 mr - 1) and every window and scattered read lies inside the source: each sixteen
// points' offsets are worked out in registers and used at once for the blocks they serve, the right
// side's block m (column distances 16m to 16m + 15) and, with the next sixteen, the left side's
// (16m + 1 to 16m + 16, turned round), with no table between. KeepsAll as LensPut16 takes it.
template <bool KeepsAll, class T, class Store>
struct LensFused {
  using L = LensLanes<T>;
  T *down, *up;     // the destination rows at the centre's column (either may be null)
  const T* centre;  // the source centre's element
  int64_t pitch;
  Store keep;

  // One row of a block (out: its first point) from the source rows vi and columns vj, i0 the least
  // row and rows the spread; from the window of columns from x on (col, narrow) where the columns
  // fit one (`cols`) and the rows are fewer than eight, else by a scattered read. `ahead`: the
  // source row, from the window's first, that the next row pair's block reads and this one does not.
  DD_FX_AVX512 inline __attribute__((always_inline)) void Put(T* out, const T* x, bool cols, bool narrow, __m512i col,
                                                              __m512i vi, __m512i vj, int32_t i0, int32_t rows,
                                                              int32_t ahead) const {
    __m512i p;
    if (cols && rows < 8) {
      const T* w = x + int64_t{i0} * pitch;
      _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<intptr_t>(w) +
                                                 static_cast<intptr_t>(ahead * pitch * static_cast<int64_t>(sizeof(T)))),
                   _MM_HINT_T0);
      if (narrow && rows == 0) p = L::NarrowRow(w, col);
      else p = LensWindowRows(w, pitch, rows, narrow, col, _mm512_sub_epi32(vi, _mm512_set1_epi32(i0)));
    } else {
      const __m512i at = _mm512_add_epi32(_mm512_mullo_epi32(vi, _mm512_set1_epi32(static_cast<int32_t>(pitch))), vj);
      p = L::FromDwords(_mm512_mask_i32gather_epi32(_mm512_setzero_si512(), kAll, at, centre, sizeof(T)));
    }
    LensPut16<KeepsAll>(out, p, kAll, kAll, keep);
  }

  // The block of the points j to j + 15 of both rows, their row offsets down vd (those up are
  // LensAway(vd)) and column offsets vj: the least column xF and the spread `span`, and per row the
  // least row (dI0, uI0) and the spread (dRows, uRows).
  DD_FX_AVX512 inline __attribute__((always_inline)) void Block(int64_t j, __m512i vd, __m512i vj, int32_t xF,
                                                                int32_t span, int32_t dI0, int32_t dRows, int32_t uI0,
                                                                int32_t uRows) const {
    const __m512i col = L::Cols(_mm512_sub_epi32(vj, _mm512_set1_epi32(xF)));
    const T* const x = centre + xF;
    // The commonest block: both rows, each within one window of kNarrow columns and up to four source
    // rows alike, their windows read as Put does. Then each offset up is 1 minus the one down (the
    // rows spread alike only where none down is 0), so that a point's row in the window up follows
    // from its row down.
    if (down && up && span < L::kNarrow && dRows == uRows && dRows <= 3) {
      const T* const wd = x + int64_t{dI0} * pitch;
      const T* const wu = x + int64_t{uI0} * pitch;
      _mm_prefetch(reinterpret_cast<const char*>(wd + (dRows + 2) * pitch), _MM_HINT_T0);
      _mm_prefetch(reinterpret_cast<const char*>(wu - 2 * pitch), _MM_HINT_T0);
      __m512i pd, pu;
      if (dRows == 0) {
        pd = L::NarrowRow(wd, col), pu = L::NarrowRow(wu, col);
      } else {
        // A point's row in the window up is dRows minus its row down: the rows of each pair.
        const __m512i row = _mm512_sub_epi32(vd, _mm512_set1_epi32(dI0));
        const __mmask16 odd = _mm512_test_epi32_mask(row, _mm512_set1_epi32(1));
        const __m512i idxDown = L::PairIndex(col, odd), idxUp = L::PairIndex(col, static_cast<__mmask16>(dRows & 1 ? ~odd : odd));
        pd = L::NarrowPairAt(wd, wd + pitch, idxDown);
        pu = L::NarrowPairAt(wu, wu + pitch, idxUp);
        if (dRows >= 2) {
          const int64_t last = dRows * pitch;
          pd = L::Take(pd, _mm512_cmp_epi32_mask(row, _mm512_set1_epi32(2), _MM_CMPINT_NLT),
                       L::NarrowPairAt(wd + 2 * pitch, wd + last, idxDown));
          pu = L::Take(pu, _mm512_cmp_epi32_mask(row, _mm512_set1_epi32(dRows - 2), _MM_CMPINT_LE),
                       L::NarrowPairAt(wu + 2 * pitch, wu + last, idxUp));
        }
      }
      LensPut16<KeepsAll>(down + j, pd, kAll, kAll, keep);
      LensPut16<KeepsAll>(up + j, pu, kAll, kAll, keep);
      return;
    }
    // The rows a + 1 and -(a + 1) read the source rows next to these.
    if (down) Put(down + j, x, span < L::kWindow, span < L::kNarrow, col, vd, vj, dI0, dRows, dRows + 2);
    if (up) Put(up + j, x, span < L::kWindow, span < L::kNarrow, col, LensAway(vd), vj, uI0, uRows, -2);
  }

  // The offsets down and right of the points k to k + 15, those the estimates leave open (among
  // those up to kmax) worked out in double precision.
  template <bool Whole>
  DD_FX_AVX512 static inline __attribute__((always_inline)) void Offsets(const LensEstimate16& estimate, double base,
                                                                         double ad, double depth, int64_t kmax, int64_t k,
                                                                         __m512 kf, __m512i& dx, __m512i& dy) {
    __mmask16 need = kAll;
    if (kmax - k < 15) [[unlikely]]
      need = k > kmax ? 0 : static_cast<__mmask16>((1u << (kmax - k + 1)) - 1);
    const __mmask16 decided = Whole ? estimate.Whole(kf, dx, dy) : estimate(static_cast<int32_t>(k), dx, dy);
    const __mmask16 open = static_cast<__mmask16>(need & ~decided);
    if (open == 0) [[likely]]
      return;
    // All sixteen at once, eight to a vector, taken where open.
    const __m512i ks = _mm512_add_epi32(_mm512_set1_epi32(static_cast<int32_t>(k)), estimate.lane);
    __m256i xLow, yLow, xHigh, yHigh;
    LensExact8(LensLow(ks), base, ad, depth, xLow, yLow);
    LensExact8(_mm512_maskz_extracti64x4_epi64(0x0F, ks, 1), base, ad, depth, xHigh, yHigh);
    dx = _mm512_mask_mov_epi32(dx, open, _mm512_maskz_inserti64x4(0xFF, LensWide(xLow), xHigh, 1));
    dy = _mm512_mask_mov_epi32(dy, open, _mm512_maskz_inserti64x4(0xFF, LensWide(yLow), yHigh, 1));
  }

  // The rows' mr blocks on the right and ml on the left, of column distances up to kmax; base, ad
  // and depth as NarrowQuarter takes them. Every offset grows or shrinks with the column distance
  // (the rows +a: row offsets down grow, up shrink; column offsets right grow, left shrink), so that
  // a block's least offset and spread come from its two end points. The ends are read back from the
  // offsets as stored for the next steps, in place of lane extractions.
  template <bool Whole>
  DD_FX_AVX512 inline __attribute__((always_inline)) void Drive(const LensEstimate16& estimate, double base, double ad,
                                                                double depth, int64_t mr, int64_t ml, int64_t kmax) const {
    // A copy of the estimate that the stores cannot reach, kept in registers.
    const LensEstimate16 est = estimate;
    // k in single precision, for the estimate where `whole` holds (exact below 2^24).
    __m512 kf = _mm512_setr_ps(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m512 sixteen = _mm512_set1_ps(16.0f);
    // Per step, alternately: the offsets down (x) and right (y) of k = 16m to 16m + 15, and up and left.
    enum { kX, kY, kUp, kLeft };
    alignas(64) int32_t ends[2][4][16];
    __m512i cx, cy;
    Offsets<Whole>(est, base, ad, depth, kmax, 0, kf, cx, cy);
    __m512i uy = LensAway(cy);
    _mm512_store_si512(ends[0][kX], cx), _mm512_store_si512(ends[0][kY], cy);
    _mm512_store_si512(ends[0][kUp], LensAway(cx)), _mm512_store_si512(ends[0][kLeft], uy);
    // The step m, its offsets in c and the next step's going to n; two steps a turn, so that each
    // step's ends lie at fixed places.
    auto step = [&](int64_t m, int32_t(*c)[16], int32_t(*n)[16]) DD_FX_AVX512 __attribute__((always_inline)) {
      __m512i nx, ny;
      kf = _mm512_add_ps(kf, sixteen);
      Offsets<Whole>(est, base, ad, depth, kmax, 16 * m + 16, kf, nx, ny);
      const __m512i nuy = LensAway(ny);
      _mm512_store_si512(n[kX], nx), _mm512_store_si512(n[kY], ny);
      _mm512_store_si512(n[kUp], LensAway(nx)), _mm512_store_si512(n[kLeft], nuy);
      if (m < mr)
        Block(16 * m, cx, cy, c[kY][0], c[kY][15] - c[kY][0], c[kX][0], c[kX][15] - c[kX][0], c[kUp][15],
                    c[kUp][0] - c[kUp][15]);
      if (m < ml) {
        // Lane t is the point -16m - 16 + t, of column distance 16m + 16 - t.
        Block(-16 * m - 16, LensTurned(nx, cx), LensTurned(nuy, uy), n[kLeft][0], c[kLeft][1] - n[kLeft][0],
                    c[kX][1], n[kX][0] - c[kX][1], n[kUp][0], c[kUp][1] - n[kUp][0]);
      }
      cx = nx, cy = ny, uy = nuy;
    };
    const int64_t steps = std::max(mr, ml);
    for (int64_t m = 0; m < steps; m += 2) {
      step(m, ends[0], ends[1]);
      if (m + 1 < steps) step(m + 1, ends[1], ends[0]);
    }
  }

  // Drive on a copy that nothing else can reach, so that its fields stay in registers across the
  // stores (which could alias them). A copy of the loops for rows known to be both drawn, the test
  // of both taken out of them, gained nothing on bench_pixelfx (LensAnimated) and doubled the file's
  // compile time.
  DD_FX_AVX512 void Run(const LensEstimate16& estimate, double base, double ad, double depth, int64_t mr, int64_t ml,
                        int64_t kmax) const {
    const LensFused me = *this;
    if (estimate.whole) me.template Drive<true>(estimate, base, ad, depth, mr, ml, kmax);
    else me.template Drive<false>(estimate, base, ad, depth, mr, ml, kmax);
  }
};

// LensFused for the rows +a (down) and -a (up) of radicand base at the centre's column.
template <class T, class Store>
DD_FX_AVX512 void LensFusedAvx512(T* down, T* up, const LensBlock& v, const LensSource<T>& s, int32_t base, double depth,
                                  int64_t mr, int64_t ml, int64_t kmax, const Store& st, int64_t a) {
  const double ad = static_cast<double>(a);
  const LensEstimate16 estimate(base, depth, ad);
  const T* const centre = static_cast<const T*>(v.base) + int64_t{s.scy} * v.pitch + s.scx;
  LensWithKeepsAll<T>(st, [&](auto keepsAll) {
    const LensFused<decltype(keepsAll)::value, T, Store> fused{down, up, centre, v.pitch, st};
    fused.Run(estimate, static_cast<double>(base), ad, depth, mr, ml, kmax);
  });
}

// The blocks of sixteen points that cover the n points of a side from column `from` on: the last one
// ends with the side, overlapping the one before it (a point drawn twice comes out the same, as the
// destination is not the source); a side of fewer than sixteen points is one block of them all.
inline int64_t LensBlocks16(int64_t n) { return n <= 0 ? 0 : n < 16 ? 1 : (n + 15) / 16; }
inline int64_t LensBlock16At(int64_t from, int64_t to, int64_t t) {
  return std::max(from, std::min(from + 16 * t, to - 15));
}

// The least and the greatest of sixteen lanes.
DD_FX_AVX512 inline std::pair<int64_t, int64_t> LensRange16(__m512i v) {
  const __m256i high = _mm512_maskz_extracti64x4_epi64(0x0F, v, 1);
  const __m256i lo8 = _mm256_min_epi32(LensLow(v), high), hi8 = _mm256_max_epi32(LensLow(v), high);
  __m128i lo = _mm_min_epi32(_mm256_castsi256_si128(lo8), _mm256_extracti128_si256(lo8, 1));
  __m128i hi = _mm_max_epi32(_mm256_castsi256_si128(hi8), _mm256_extracti128_si256(hi8, 1));
  lo = _mm_min_epi32(lo, _mm_shuffle_epi32(lo, 0x4E)), hi = _mm_max_epi32(hi, _mm_shuffle_epi32(hi, 0x4E));
  lo = _mm_min_epi32(lo, _mm_shuffle_epi32(lo, 0xB1)), hi = _mm_max_epi32(hi, _mm_shuffle_epi32(hi, 0xB1));
  return {_mm_cvtsi128_si32(lo), _mm_cvtsi128_si32(hi)};
}

// Sixteen lanes less `less` as bytes at `to`.
DD_FX_AVX512 inline void LensBytes16(__m512i v, int64_t less, uint8_t* to) {
  const __m512i d = _mm512_sub_epi32(v, _mm512_set1_epi32(static_cast<int32_t>(less)));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm512_maskz_cvtepi32_epi8(kAll, d));
}

// Plans the sixteen points from column j (on the left: j + 15 < 0) as LensPlanSide16 does where both
// rows fit a window; false, with nothing written, where either does not.
template <class T>
DD_FX_AVX512 bool LensPlanWindowsAvx512(LensPlanBlock16& b, int64_t j, const int32_t* di, const int32_t* ui,
                                        const int32_t* oj, int32_t pitch, const LensSource<T>& s) {
  const bool left = j < 0;
  const size_t k = static_cast<size_t>(left ? -(j + 15) : j);
  const __m512i x = LensOffsets16(oj + k, left);
  const auto [xMin, xMax] = LensRange16(x);
  if (s.sw < 32 || s.scx + xMin < 0 || s.scx + xMax >= s.sw || xMax - xMin >= 32) return false;
  const __m512i y[2] = {LensOffsets16(di + k, left), LensOffsets16(ui + k, left)};
  int64_t yMin[2], yMax[2];
  for (int r = 0; r < 2; ++r) {
    std::tie(yMin[r], yMax[r]) = LensRange16(y[r]);
    if (s.scy + yMin[r] < 0 || s.scy + yMax[r] >= s.sh || yMax[r] - yMin[r] >= kWindowRows) return false;
  }
  const int64_t x0 = std::min<int64_t>(xMin, s.sw - 32 - s.scx);
  LensBytes16(x, x0, b.col);
  b.half = sizeof(T) == 4 && xMax - x0 < 16;
  for (int r = 0; r < 2; ++r) {
    b.at[r] = static_cast<int32_t>(yMin[r] * pitch + x0);
    b.rows[r] = static_cast<uint8_t>(yMax[r] - yMin[r]);
    LensBytes16(y[r], yMin[r], b.row[r]);
  }
  return true;
}

// Plans the points [from, to] of the rows a (offsets di) and -a (ui) on one side (oj) into blocks
// of sixteen (see LensPlanBlock16); `last`: the source's last element.
template <class T>
void LensPlanSide16(LensPlan& plan, int64_t from, int64_t to, const int32_t* di, const int32_t* ui, const int32_t* oj,
                    int32_t pitch, int32_t last, const LensSource<T>& s) {
  const int64_t n = to - from + 1, blocks = LensBlocks16(n);
  for (int64_t t = 0; t < blocks; ++t) {
    const int64_t j = LensBlock16At(from, to, t), count = std::min<int64_t>(n, 16);
    LensPlanBlock16& b = plan.blocks16.emplace_back();
    if (count == 16 && LensPlanWindowsAvx512(b, j, di, ui, oj, pitch, s)) continue;
    int64_t x[16], xMin = INT64_MAX, xMax = INT64_MIN;
    for (int64_t u = 0; u < count; ++u) {
      x[u] = oj[j + u < 0 ? -(j + u) : j + u];
      xMin = std::min(xMin, x[u]), xMax = std::max(xMax, x[u]);
    }
    // The window starts at the first point's column, or earlier where that runs past the source.
    const bool columns = count == 16 && s.sw >= 32 && s.scx + xMin >= 0 && s.scx + xMax < s.sw && xMax - xMin < 32;
    const int64_t x0 = std::min<int64_t>(xMin, s.sw - 32 - s.scx);
    for (int64_t u = 0; u < count; ++u) b.col[u] = columns ? static_cast<uint8_t>(x[u] - x0) : 0;
    b.half = sizeof(T) == 4 && xMax - x0 < 16;
    for (int r = 0; r < 2; ++r) {
      const int32_t* oi = r == 0 ? di : ui;
      int64_t y[16], yMin = INT64_MAX, yMax = INT64_MIN;
      for (int64_t u = 0; u < count; ++u) {
        y[u] = oi[j + u < 0 ? -(j + u) : j + u];
        yMin = std::min(yMin, y[u]), yMax = std::max(yMax, y[u]);
      }
      if (columns && s.scy + yMin >= 0 && s.scy + yMax < s.sh && yMax - yMin < kWindowRows) {
        b.at[r] = static_cast<int32_t>(yMin * pitch + x0);
        b.rows[r] = static_cast<uint8_t>(yMax - yMin);
        for (int64_t u = 0; u < count; ++u) b.row[r][u] = static_cast<uint8_t>(y[u] - yMin);
        continue;
      }
      LensPlanPoints& p = plan.points.emplace_back();
      p.count = static_cast<uint8_t>(count);
      bool gathered = count == 16;
      for (int64_t u = 0; u < count; ++u) {
        const int64_t px = s.scx + x[u], py = s.scy + y[u];
        const bool inside = px >= 0 && px < s.sw && py >= 0 && py < s.sh;
        p.at[u] = inside ? static_cast<int32_t>(py * pitch + px) : 0;
        p.inside = static_cast<uint16_t>(p.inside | (inside ? 1u : 0u) << u);
        // A smaller element is read as 32 bits.
        if (inside && p.at[u] > last + 1 - static_cast<int32_t>(4 / sizeof(T))) gathered = false;
      }
      b.at[r] = static_cast<int32_t>(plan.points.size() - 1);
      b.rows[r] = gathered ? kGathered : kOneByOne;
    }
  }
}

// The points' elements (LensLanes::Row) of the window's row from p on; `half` as LensPlanBlock16 has it.
template <class T>
DD_FX_AVX512 inline __m512i LensPlanRow(const T* p, __m512i col, bool half) {
  if constexpr (sizeof(T) == 4)
    if (half) return LensLanes<T>::NarrowRow(p, col);
  return LensLanes<T>::Row(p, col);
}

// The points [from, to] of the rows +a (`down`) and -a (`up`; either may be absent) on one side of
// the centre from the plan's blocks b on (see LensPlanSide16), sixteen at a time (`centre`: the
// source centre's element, `first` the source's first); returns the block after them.
template <bool KeepsAll, class T, class Store>
DD_FX_AVX512 const LensPlanBlock16* LensPlanRows512(T* down, T* up, int64_t from, int64_t to, const LensPlanBlock16* b,
                                                    const LensPlanPoints* points, const T* centre, const T* first,
                                                    int64_t pitch, const Store& st) {
  using L = LensLanes<T>;
  // The store by value, so that the loop keeps it in registers (the rows written could alias it).
  const Store keep = st;
  const int64_t blocks = LensBlocks16(to - from + 1);
  for (int64_t t = 0; t < blocks; ++t, ++b) {
    const int64_t j = LensBlock16At(from, to, t);
    // The points' columns as the permutes take them (LensLanes::Cols): dwords, or words for smaller pixels.
    const __m128i bytes = _mm_load_si128(reinterpret_cast<const __m128i*>(b->col));
    __m512i col;
    if constexpr (sizeof(T) == 4) col = _mm512_maskz_cvtepu8_epi32(kAll, bytes);
    else col = LensWide(_mm256_cvtepu8_epi16(bytes));
    const bool half = b->half;
    for (int r = 0; r < 2; ++r) {
      T* out = r == 0 ? down : up;
      if (!out) continue;
      // 32-bit pixels: the source rows that a block some way ahead reads (its first and last, past
      // their window's first 64 bytes), fetched into the cache while this one is drawn, as their
      // order along a row of the disc escapes the processor's own prefetching. A block without a
      // window fetches some line near the centre.
      if constexpr (sizeof(T) == 4) {
        const LensPlanBlock16& ahead = b[kBlocksAhead];
        const uintptr_t w = reinterpret_cast<uintptr_t>(centre) + static_cast<uintptr_t>(int64_t{ahead.at[r]} * 4 + 64);
        const uintptr_t last = w + static_cast<uintptr_t>((ahead.rows[r] & 7) * pitch * 4);
        _mm_prefetch(reinterpret_cast<const char*>(w), _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char*>(last), _MM_HINT_T0);
      }
      const unsigned rows = b->rows[r];
      if (rows < kWindowRows) {
        const T* w = centre + b->at[r];
        if (rows == 0) {
          LensPut16<KeepsAll>(out + j, LensPlanRow(w, col, half), kAll, kAll, keep);
          continue;
        }
        // Smaller elements of two rows with one permute; else a permute per row.
        const __m128i row = _mm_load_si128(reinterpret_cast<const __m128i*>(b->row[r]));
        if (sizeof(T) < 4 && rows == 1) {
          LensPut16<KeepsAll>(out + j, L::Pair(w, w + pitch, col, _mm_test_epi8_mask(row, row)), kAll, kAll, keep);
          continue;
        }
        __m512i p = LensPlanRow(w, col, half);
        for (unsigned y = 1; y <= rows; ++y) {
          const __mmask16 here = _mm_cmpeq_epi8_mask(row, _mm_set1_epi8(static_cast<char>(y)));
          p = L::Take(p, here, LensPlanRow(w + y * pitch, col, half));
        }
        LensPut16<KeepsAll>(out + j, p, kAll, kAll, keep);
        continue;
      }
      const LensPlanPoints& q = points[b->at[r]];
      if (rows == kGathered) {
        const __m512i at = _mm512_loadu_si512(q.at);
        const __m512i p = _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), q.inside, at, first, sizeof(T));
        LensPut16<KeepsAll>(out + j, L::FromDwords(p), q.inside, kAll, keep);
        continue;
      }
      for (unsigned u = 0; u < q.count; ++u) {
        if (q.inside >> u & 1) keep.In(out[j + u], first[q.at[u]]);
        else keep.Out(out[j + u]);
      }
    }
  }
  return b;
}

// LensPlanRows512, with the store's test of what a point without a source keeps out of its loop.
template <class T, class Store>
DD_FX_AVX512 const LensPlanBlock16* LensPlanSide512(T* down, T* up, int64_t from, int64_t to, const LensPlanBlock16* b,
                                                    const LensPlanPoints* points, const T* centre, const T* first,
                                                    int64_t pitch, const Store& st) {
  return LensWithKeepsAll<T>(st, [&](auto keepsAll) {
    return LensPlanRows512<decltype(keepsAll)::value>(down, up, from, to, b, points, centre, first, pitch, st);
  });
}
// Whether the offsets of the point (a, k) of a disc lie far enough inside the source for the windows
// (up to LensLanes::kWindow columns from a point's) and the scattered reads of LensFused: those of
// the four points (+-a, +-k) lie between the centre's and these. The point's radicand must not be
// negative.
template <class T>
bool LensFusedFits(const LensGeometry& g, int64_t a, int64_t k, const LensSource<T>& src) {
  const auto [x, y] = LensNarrowScaled(static_cast<double>(g.KK - a * a), static_cast<double>(a), g.depth, static_cast<size_t>(k));
  const int64_t dx = static_cast<int32_t>(x + 0.5), dy = static_cast<int32_t>(y + 0.5);
  return src.scx - dy >= 0 && src.scx + dy + LensLanes<T>::kWindow <= src.sw && src.scy - dx >= 0 && src.scy + dx < src.sh;
}

// Draws the rows +a (down) and -a (up) through LensFused where they fit it (see Lens512::FusedRows).
template <class T, class Store>
bool LensFusedRows(const LensGeometry& g, int64_t a, int64_t span, T* down, T* up, const LensBlock& v,
                   const LensSource<T>& src, const Store& st, bool inside) {
  const int64_t lo = std::max(g.j0, -span), hi = std::min(g.j1, span);
  if (Store::kClears && (lo != g.j0 || hi != g.j1)) return false;
  if (lo >= 0 || hi < 0 || (hi + 1) % 16 != 0 || -lo % 16 != 0) return false;
  const int64_t mr = (hi + 1) / 16, ml = -lo / 16, kmax = std::max(hi, -lo);
  // Every offset of the rows lies between those of the centre's column and kmax.
  if (!inside && !LensFusedFits(g, a, kmax, src)) return false;
  LensFusedAvx512(down, up, v, src, static_cast<int32_t>(g.KK - a * a), g.depth, mr, ml, kmax, st, a);
  return true;
}
}  // namespace

template <class T, class Store>
bool Lens512<T, Store>::FusedFits(const LensGeometry& g, int64_t a, int64_t k, const LensSource<T>& src) {
  return LensFusedFits(g, a, k, src);
}

template <class T, class Store>
bool Lens512<T, Store>::FusedRows(const LensGeometry& g, int64_t a, int64_t span, T* down, T* up, const LensBlock& v,
                                  const LensSource<T>& src, const Store& st, bool inside) {
  return LensFusedRows(g, a, span, down, up, v, src, st, inside);
}

template <class T, class Store>
void Lens512<T, Store>::PlanSide(LensPlan& plan, int64_t from, int64_t to, const int32_t* di, const int32_t* ui,
                                 const int32_t* oj, int32_t pitch, int32_t last, const LensSource<T>& s) {
  LensPlanSide16(plan, from, to, di, ui, oj, pitch, last, s);
}

template <class T, class Store>
const LensPlanBlock16* Lens512<T, Store>::DrawSide(T* down, T* up, int64_t from, int64_t to, const LensPlanBlock16* b,
                                                    const LensPlanPoints* points, const T* centre, const T* first,
                                                    int64_t pitch, const Store& st) {
  return LensPlanSide512(down, up, from, to, b, points, centre, first, pitch, st);
}

template struct Lens512<uint8_t, LensStoreDD<uint8_t>>;
template struct Lens512<uint16_t, LensStoreDD<uint16_t>>;
template struct Lens512<uint32_t, LensStoreDD<uint32_t>>;
template struct Lens512<uint32_t, LensStore3D32<false>>;
#endif
