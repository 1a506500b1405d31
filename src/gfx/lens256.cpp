// The lens blit with 256-bit vectors: offsets four points at a time, and points eight at a time by
// scattered reads or, from a plan kept between calls, from windows of the source.
#include <cstdint>

#include "gfx/lens.h"

#if defined(DD_FX_AVX2)
namespace {

// Four points at a time of the narrow offsets below (the same operations, no fused multiply-add);
// returns the first point it left.
__attribute__((target("avx2"))) size_t NarrowQuarterAvx2(double base, double depth, double ad, size_t n, int32_t* down,
                                                          int32_t* up, int32_t* right, int32_t* left) {
  const __m256d vbase = _mm256_set1_pd(base), vdepth = _mm256_set1_pd(depth), vad = _mm256_set1_pd(ad * depth);
  const __m256d one = _mm256_set1_pd(1.0), half = _mm256_set1_pd(0.5), four = _mm256_set1_pd(4.0);
  __m256d kd = _mm256_set_pd(3.0, 2.0, 1.0, 0.0);
  size_t k = 0;
  for (; k + 4 <= n; k += 4, kd = _mm256_add_pd(kd, four)) {
    const __m256d root = _mm256_max_pd(_mm256_sqrt_pd(_mm256_sub_pd(vbase, _mm256_mul_pd(kd, kd))), one);
    const __m256d x = _mm256_div_pd(vad, root), y = _mm256_div_pd(_mm256_mul_pd(kd, vdepth), root);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(down + k), _mm256_cvttpd_epi32(_mm256_add_pd(x, half)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(up + k), _mm256_cvttpd_epi32(_mm256_sub_pd(half, x)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(right + k), _mm256_cvttpd_epi32(_mm256_add_pd(y, half)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(left + k), _mm256_cvttpd_epi32(_mm256_sub_pd(half, y)));
  }
  return k;
}
// Eight elements from p on, each widened to 32 bits.
template <class T>
__attribute__((target("avx2"))) inline __m256i LensLoad8(const T* p) {
  if constexpr (sizeof(T) == 4) return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  else if constexpr (sizeof(T) == 2) return _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
  else return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
}

// Eight offsets from o on, in the reverse order when `reversed`.
__attribute__((target("avx2"))) inline __m256i LensOffsets8(const int32_t* o, bool reversed) {
  const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(o));
  return reversed ? _mm256_permutevar8x32_epi32(x, _mm256_set_epi32(0, 1, 2, 3, 4, 5, 6, 7)) : x;
}

// Stores the source pixels p of eight points at out by the store's rules; `inside` marks the points
// that have one (Inside: all of them).
template <bool Inside, class T, class Store>
__attribute__((target("avx2"))) inline void LensPutAvx2(T* out, __m256i p, __m256i inside, const Store& st) {
  __m256i o;
  if constexpr (sizeof(T) == 4) o = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(out));
  else o = LensLoad8(out);
  __m256i r;
  if constexpr (std::is_same_v<Store, LensStoreDD<T>>) {
    const __m256i key = _mm256_cmpeq_epi32(p, _mm256_set1_epi32(static_cast<int32_t>(st.key)));
    if constexpr (Inside) r = _mm256_blendv_epi8(p, o, key);
    else r = _mm256_blendv_epi8(o, p, _mm256_andnot_si256(key, inside));
  } else {
    const __m256i clear = _mm256_cmpeq_epi32(_mm256_srli_epi32(p, 24), _mm256_setzero_si256());
    const __m256i kept = _mm256_and_si256(o, _mm256_set1_epi32(static_cast<int32_t>(st.keep)));
    if constexpr (Inside) r = _mm256_blendv_epi8(p, kept, clear);
    else r = _mm256_blendv_epi8(kept, p, _mm256_andnot_si256(clear, inside));
  }
  if constexpr (sizeof(T) == 4) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), r);
  } else if constexpr (sizeof(T) == 2) {
    const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi32(r, r), 0x08);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(packed));
  } else {
    // Words then bytes within each half, then the two halves' first four bytes together.
    const __m256i bytes = _mm256_packus_epi16(_mm256_packus_epi32(r, r), _mm256_setzero_si256());
    const __m256i packed = _mm256_permutevar8x32_epi32(bytes, _mm256_set_epi32(0, 0, 0, 0, 0, 0, 4, 0));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(packed));
  }
}

// What the scattered reads below need of the source, set up once for a run of points: its size
// (biased for unsigned compares), centre and pitch, its first element and the last element from
// which a 32-bit read of a smaller element stays inside it.
struct LensGather {
  __m256i width, height, scx, scy, pitch, limit;
  const int* base;
};
template <class T>
__attribute__((target("avx2"))) inline LensGather LensGatherOf(const LensBlock& v, const LensSource<T>& s) {
  return {_mm256_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(s.sw) ^ 0x80000000u)),
          _mm256_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(s.sh) ^ 0x80000000u)),
          _mm256_set1_epi32(s.scx),
          _mm256_set1_epi32(s.scy),
          _mm256_set1_epi32(v.pitch),
          _mm256_set1_epi32(v.last + 1 - static_cast<int32_t>(4 / sizeof(T))),
          static_cast<const int*>(v.base)};
}

// Eight points of one row by scattered reads (gathers) at the offsets (vi, vj); false when a read of a
// smaller element could run past the source (the caller then takes the points one by one).
template <class T, class Store>
__attribute__((target("avx2"))) inline bool LensGatherAvx2(T* out, __m256i vi, __m256i vj, const LensGather& g,
                                                           const Store& st) {
  // Inside when 0 <= x < width and 0 <= y < height, compared unsigned as the scalar loop does.
  const __m256i sign = _mm256_set1_epi32(INT32_MIN);
  const __m256i px = _mm256_add_epi32(vj, g.scx), py = _mm256_add_epi32(vi, g.scy);
  const __m256i inside = _mm256_and_si256(_mm256_cmpgt_epi32(g.width, _mm256_xor_si256(px, sign)),
                                          _mm256_cmpgt_epi32(g.height, _mm256_xor_si256(py, sign)));
  const __m256i at = _mm256_add_epi32(_mm256_mullo_epi32(py, g.pitch), px);
  const __m256i zero = _mm256_setzero_si256();
  __m256i p;
  if constexpr (sizeof(T) == 4) {
    p = _mm256_mask_i32gather_epi32(zero, g.base, at, inside, 4);
  } else {
    if (!_mm256_testz_si256(inside, _mm256_cmpgt_epi32(at, g.limit))) return false;
    p = _mm256_mask_i32gather_epi32(zero, g.base, at, inside, sizeof(T));
    p = _mm256_and_si256(p, _mm256_set1_epi32(sizeof(T) == 2 ? 0xFFFF : 0xFF));
  }
  LensPutAvx2<false>(out, p, inside, st);
  return true;
}

// Eight neighbouring points of one row whose source offsets lie in two neighbouring source rows, from
// `first` (the first point's row) and `last` (the last point's; `inLast` marks the points that read
// it), in a window of 8 or 16 source columns (`wide`): the window is loaded whole from both rows and
// each point picks its own pixel with a permute (col: its column in the window), in place of eight
// scattered reads.
template <class T, class Store>
__attribute__((target("avx2"))) inline void LensWindowAvx2(T* out, __m256i inLast, const T* first, const T* last,
                                                           __m256i col, bool wide, const Store& st) {
  __m256i a = _mm256_permutevar8x32_epi32(LensLoad8(first), col);
  __m256i b = _mm256_permutevar8x32_epi32(LensLoad8(last), col);
  if (wide) {
    // The permute takes the column modulo 8: the columns from 8 on come from the second eight.
    const __m256i second = _mm256_cmpgt_epi32(col, _mm256_set1_epi32(7));
    a = _mm256_blendv_epi8(a, _mm256_permutevar8x32_epi32(LensLoad8(first + 8), col), second);
    b = _mm256_blendv_epi8(b, _mm256_permutevar8x32_epi32(LensLoad8(last + 8), col), second);
  }
  LensPutAvx2<true>(out, _mm256_blendv_epi8(a, b, inLast), _mm256_undefined_si256(), st);
}

// Which window eight neighbouring points read, from their first and last point's offsets (kFirst,
// kLast): the window of source columns from the first point's (the leftmost) on, 8 or 16 wide,
// inside the source; `ok` false when the points do not fit one. `monotone`: every offset of a row of
// the disc only grows or only shrinks with the distance from the centre (true unless a rim point,
// which keeps its own offsets, lies in the disc), so that the first and last offsets bound the rest.
struct LensColumns {
  int64_t x;
  bool wide, ok;
};
template <class T>
inline LensColumns LensColumnsOf(const int32_t* oj, size_t kFirst, size_t kLast, bool monotone, const LensSource<T>& s) {
  const int64_t x = int64_t{s.scx} + oj[kFirst], span = int64_t{oj[kLast]} - oj[kFirst];
  const bool wide = span > 7;
  return {x, wide, monotone && span <= 15 && x >= 0 && x + (wide ? 16 : 8) <= s.sw};
}
// Whether the source rows of the first and last point lie inside the source, at most one apart.
template <class T>
inline bool LensRowsFit(const int32_t* oi, size_t kFirst, size_t kLast, const LensSource<T>& s) {
  const int64_t y0 = int64_t{s.scy} + oi[kFirst], y1 = int64_t{s.scy} + oi[kLast];
  return static_cast<uint64_t>(y0) < static_cast<uint64_t>(s.sh) && static_cast<uint64_t>(y1) < static_cast<uint64_t>(s.sh) &&
         static_cast<uint64_t>(y1 - y0 + 1) <= 2;
}

// The low byte of each of eight lanes, in order.
__attribute__((target("avx2"))) inline void LensBytes8(__m256i v, uint8_t* to) {
  const __m256i bytes = _mm256_packs_epi16(_mm256_packs_epi32(v, v), _mm256_setzero_si256());
  const __m256i packed = _mm256_permutevar8x32_epi32(bytes, _mm256_set_epi32(0, 0, 0, 0, 0, 0, 4, 0));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(to), _mm256_castsi256_si128(packed));
}

// The points j..j+7 have the offsets of k = |j|..|j + 7|: on the left those from k = -j-7 up
// turned round.
struct LensRun {
  size_t kFirst, kLast, k;
  bool left;
  explicit LensRun(int64_t j) : kFirst(static_cast<size_t>(j < 0 ? -j : j)), kLast(static_cast<size_t>(j < 0 ? -(j + 7) : j + 7)),
                                k(std::min(kFirst, kLast)), left(j < 0) {}
};

// Plans the eight points from column j of the rows a (offsets di) and -a (ui) on one side (oj).
template <class T>
__attribute__((target("avx2"))) void LensPlanAvx2(LensPlanBlock* b, int64_t j, const int32_t* di, const int32_t* ui,
                                                  const int32_t* oj, bool monotone, int32_t pitch,
                                                  const LensSource<T>& s) {
  const LensRun run(j);
  const LensColumns c = LensColumnsOf(oj, run.kFirst, run.kLast, monotone, s);
  b->wide = c.wide;
  LensBytes8(_mm256_sub_epi32(LensOffsets8(oj + run.k, run.left), _mm256_set1_epi32(oj[run.kFirst])), b->col);
  for (int r = 0; r < 2; ++r) {
    const int32_t* oi = r == 0 ? di : ui;
    const bool ok = c.ok && LensRowsFit(oi, run.kFirst, run.kLast, s);
    b->at[r][0] = ok ? oi[run.kFirst] * pitch + oj[run.kFirst] : kNoWindow;
    b->at[r][1] = ok ? oi[run.kLast] * pitch + oj[run.kFirst] : kNoWindow;
    LensBytes8(_mm256_cmpeq_epi32(LensOffsets8(oi + run.k, run.left), _mm256_set1_epi32(oi[run.kLast])), b->last[r]);
  }
}

// Eight points at a time of the rows +a (`down`, row offsets di) and -a (`up`, row offsets ui; either
// row may be absent) from column j0 to j1, all on one side of the centre (column offsets oj), for the
// DirectDraw stores and the Direct3D 32-bit store without a pair: the rules of LensSpan as permutes,
// gathers, compares and masks. With `plan`, its blocks for these points in order (`centre`: the
// source centre's element). Returns the first column it left to LensSpan.
template <class T, class Store>
__attribute__((target("avx2"))) int64_t LensPairAvx2(T* down, T* up, int64_t j0, int64_t j1, const int32_t* di,
                                                     const int32_t* ui, const int32_t* oj, const LensBlock& v,
                                                     const LensSource<T>& s, const Store& st, const LensPlanBlock* plan,
                                                     const T* centre) {
  int64_t j = j0;
  const LensGather gather = LensGatherOf(v, s);
  if (plan) {
    // The store by value, so that the loop keeps it in registers (the rows written could alias it).
    const Store keep = st;
    for (; j + 7 <= j1; j += 8, ++plan) {
      const __m256i col = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(plan->col)));
      for (int r = 0; r < 2; ++r) {
        T* out = r == 0 ? down : up;
        if (!out) continue;
        if (plan->at[r][0] != kNoWindow) {
          const __m256i inLast = _mm256_cvtepi8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(plan->last[r])));
          LensWindowAvx2(out + j, inLast, centre + plan->at[r][0], centre + plan->at[r][1], col, plan->wide, keep);
          continue;
        }
        const LensRun run(j);
        const int32_t* oi = r == 0 ? di : ui;
        if (!LensGatherAvx2(out + j, LensOffsets8(oi + run.k, run.left), LensOffsets8(oj + run.k, run.left), gather, keep))
          LensSpan(out, j, j + 7, oi, oj, s, keep);
      }
    }
    return j;
  }
  // Without a plan, scattered reads one row after the other (working out eight points' window costs
  // more than they do).
  const Store keep = st;
  const bool left = j0 < 0;
  const int64_t from = j0;
  for (int r = 0; r < 2; ++r) {
    T* out = r == 0 ? down : up;
    if (!out) continue;
    const int32_t* oi = r == 0 ? di : ui;
    for (j = from; j + 7 <= j1; j += 8) {
      const size_t k = static_cast<size_t>(left ? -(j + 7) : j);
      if (!LensGatherAvx2(out + j, LensOffsets8(oi + k, left), LensOffsets8(oj + k, left), gather, keep))
        LensSpan(out, j, j + 7, oi, oj, s, keep);
    }
  }
  return j;
}

}  // namespace

size_t LensNarrow256(double base, double depth, double ad, size_t n, int32_t* down, int32_t* up, int32_t* right,
                     int32_t* left) {
  return NarrowQuarterAvx2(base, depth, ad, n, down, up, right, left);
}

template <class T, class Store>
int64_t Lens256<T, Store>::Pair(T* down, T* up, int64_t j0, int64_t j1, const int32_t* di, const int32_t* ui,
                                const int32_t* oj, const LensBlock& v, const LensSource<T>& s, const Store& st,
                                const LensPlanBlock* plan, const T* centre) {
  return LensPairAvx2(down, up, j0, j1, di, ui, oj, v, s, st, plan, centre);
}

template <class T, class Store>
void Lens256<T, Store>::Plan(LensPlanBlock* b, int64_t j, const int32_t* di, const int32_t* ui, const int32_t* oj,
                             bool monotone, int32_t pitch, const LensSource<T>& s) {
  LensPlanAvx2(b, j, di, ui, oj, monotone, pitch, s);
}

template struct Lens256<uint8_t, LensStoreDD<uint8_t>>;
template struct Lens256<uint16_t, LensStoreDD<uint16_t>>;
template struct Lens256<uint32_t, LensStoreDD<uint32_t>>;
template struct Lens256<uint32_t, LensStore3D32<false>>;
#endif
