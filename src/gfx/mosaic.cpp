// Mosaic and box blur: each destination pixel from a neighbourhood of source pixels.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>
#include <vector>

#include "gfx/fxshared.h"
#include "gfx/globals.h"
#include "gfx/pixelfx.h"
#include "platform/video/pixels.h"

namespace {

// Whether a source pixel counts under the colour-key flag.
inline bool Transparent(bool keyed, uint32_t p) { return keyed && DDIsTransparentPixel(p); }

// Red, green and blue of a pixel of the locked depth: raw channels at 16 bits, bytes at 32.
inline void Channels(uint32_t p, uint32_t* rgb) {
  if (DDScreenBpp == 16) {
    for (int c = 0; c < 3; ++c) rgb[c] = DDChannel16(p, DDPixelFormat, c);
  } else {
    rgb[0] = (p >> 16) & 0xFF, rgb[1] = (p >> 8) & 0xFF, rgb[2] = p & 0xFF;
  }
}

// The top-left pixel of a block, as Direct3D stores it (the pair applied).
uint32_t BlockPixelDirect3D(uint32_t p, const cDDColorOp& op, const DDSURFACEDATA* dst) {
  p = op.Apply(p);
  if (DDScreenBpp == 32) return p | 0xFF000000u;
  if (!DDIsFullScreenBackBuffer(dst)) return p;
  uint32_t r, g, b;
  DDUnpack16(p, &r, &g, &b);
  return DDPack16(dst, r, g, b);
}

// Sums of the counted pixels of one block at DirectDraw 16 or 32 bits, in 0..255 per channel.
struct BlockSums {
  uint32_t r = 0, g = 0, b = 0, n = 0;
};

// Adds the columns [i0, i1) of one source row to the sums of the blocks they fall in; `first` is the
// block of column i0 and `edge` the column where the next block begins.
template <class T, bool Keyed>
void SumRow(const T* in, int dx, int i0, int i1, int block, int64_t edge, BlockSums* first, uint32_t key,
            const uint8_t (*to255)[64], const int* f) {
  BlockSums* sums = first;
  int i = i0;
  while (i < i1) {
    const int stop = static_cast<int>(std::min<int64_t>(i1, edge));
    uint32_t r = 0, g = 0, b = 0, n = 0;
    if constexpr (sizeof(T) == 4) {
      // Red and blue side by side in one word: a row of up to 256 pixels cannot carry over.
      uint32_t rb = 0;
      for (; i < stop; ++i) {
        const uint32_t p = in[static_cast<ptrdiff_t>(i) * dx];
        const uint32_t on = Keyed ? 0u - static_cast<uint32_t>(p != key) : 0xFFFFFFFFu;
        rb += p & 0xFF00FF & on, g += (p >> 8) & 0xFF & on, n += on & 1;
      }
      r = rb >> 16, b = rb & 0xFFFF;
    } else {
      for (; i < stop; ++i) {
        const uint32_t p = in[static_cast<ptrdiff_t>(i) * dx];
        if (Keyed && p == key) continue;
        r += to255[0][(p >> f[0]) & f[4]], g += to255[1][(p >> f[1]) & f[5]], b += to255[2][(p >> f[2]) & f[6]];
        ++n;
      }
    }
    sums->r += r, sums->g += g, sums->b += b, sums->n += n;
    ++sums;
    edge += block;
  }
}

// Adds a row of n 16-bit source pixels (a format known when compiling) to the column sums, in
// 0..255 per channel and two sums to a word as AddColumns32 keeps them.
template <bool Keyed, int SR, int SG, int SB, uint16_t MR, uint16_t MG, uint16_t MB>
DD_FX_CLONES void AddColumns16(const uint16_t* __restrict in, size_t n, uint32_t* __restrict rb,
                                     uint32_t* __restrict gn, uint32_t key) {
  for (size_t i = 0; i < n; ++i) {
    const uint32_t p = in[i];
    const uint32_t on = Keyed ? 0u - static_cast<uint32_t>(p != key) : 0xFFFFFFFFu;
    const uint32_t vr = DDTo255<MR>((p >> SR) & MR), vg = DDTo255<MG>((p >> SG) & MG), vb = DDTo255<MB>((p >> SB) & MB);
    rb[i] += (vr << 16 | vb) & on, gn[i] += (vg | 0x10000) & on;
  }
}

// Adds a row of n 32-bit source pixels to the column sums, two sums to a word: red and blue as in
// the pixel, green below the count. Blocks of at most 256 rows keep every half below 2^16.
template <bool Keyed>
DD_FX_CLONES void AddColumns32(const uint32_t* __restrict in, size_t n, uint32_t* __restrict rb,
                                     uint32_t* __restrict gn, uint32_t key) {
  for (size_t i = 0; i < n; ++i) {
    const uint32_t p = in[i];
    const uint32_t on = Keyed ? 0u - static_cast<uint32_t>(p != key) : 0xFFFFFFFFu;
    rb[i] += p & 0xFF00FF & on, gn[i] += (((p >> 8) & 0xFF) | 0x10000) & on;
  }
}

using Words8 = uint32_t __attribute__((vector_size(32)));
using Halves16 = uint16_t __attribute__((vector_size(32)));
using Bytes32 = uint8_t __attribute__((vector_size(32)));

// Column sums for windows of at most 256 pixels, in two planes of 32-bit words: red and green in
// the low and high halves of one, blue and the count in the other (the mosaic keeps red | blue and
// green | count). A window's sum of each half
// stays below 2^16 (at most 255 x 256), so sums of whole words, taken modulo 2^32, are the halves'
// sums: carries between the halves cancel out.
struct PlaneColumns {
  uint32_t* __restrict rg;
  uint32_t* __restrict bk;
};

#if defined(DD_FX_AVX2)
// carry + x[0] + ... + x[i] in each lane i, by shifted copies.
DD_FX_AVX512 inline __m512i RunningSums16(__m512i x, __m512i carry) {
  const __m512i zero = _mm512_setzero_si512();
  x = _mm512_add_epi32(x, _mm512_maskz_alignr_epi32(0xFFFF, x, zero, 15));
  x = _mm512_add_epi32(x, _mm512_maskz_alignr_epi32(0xFFFF, x, zero, 14));
  x = _mm512_add_epi32(x, _mm512_maskz_alignr_epi32(0xFFFF, x, zero, 12));
  x = _mm512_add_epi32(x, _mm512_maskz_alignr_epi32(0xFFFF, x, zero, 8));
  return _mm512_add_epi32(x, carry);
}

// PlanePrefixSums sixteen words at a time; returns how many of the n it did, and the carry of
// each plane (the sum of those words) in the last two.
DD_FX_AVX512 size_t PlanePrefixSumsAvx512(PlaneColumns in, size_t n, PlaneColumns out, uint32_t& carryRG,
                                          uint32_t& carryBK) {
  const __m512i zero = _mm512_setzero_si512(), last = _mm512_set1_epi32(15);
  __m512i carryA = zero, carryB = zero;
  size_t k = 0;
  for (; k + 16 <= n; k += 16) {
    const __m512i a = RunningSums16(_mm512_loadu_si512(in.rg + k), carryA);
    const __m512i b = RunningSums16(_mm512_loadu_si512(in.bk + k), carryB);
    _mm512_storeu_si512(out.rg + k + 1, a);
    _mm512_storeu_si512(out.bk + k + 1, b);
    carryA = _mm512_maskz_permutexvar_epi32(0xFFFF, last, a), carryB = _mm512_maskz_permutexvar_epi32(0xFFFF, last, b);
  }
  carryRG = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm512_maskz_extracti32x4_epi32(0xF, carryA, 0)));
  carryBK = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm512_maskz_extracti32x4_epi32(0xF, carryB, 0)));
  return k;
}
#endif

// Running sums of both planes: out[0] = 0 and out[k + 1] = in[0] + ... + in[k] for k < n, eight
// words at a time (sums within each group of eight by shifted copies, then the carry of the groups
// before).
DD_FX_CLONES void PlanePrefixSums(PlaneColumns in, size_t n, PlaneColumns out) {
  out.rg[0] = 0, out.bk[0] = 0;
#if defined(DD_FX_AVX2)
  if (DDFxAvx512()) {
    uint32_t runA = 0, runB = 0;
    for (size_t k = PlanePrefixSumsAvx512(in, n, out, runA, runB); k < n; ++k)
      out.rg[k + 1] = runA += in.rg[k], out.bk[k + 1] = runB += in.bk[k];
    return;
  }
#endif
  const Words8 zero = {};
  Words8 carryA = {}, carryB = {};
  auto scan = [&](const uint32_t* from, Words8& x) {
    std::memcpy(&x, from, sizeof x);
    x += __builtin_shufflevector(zero, x, 0, 8, 9, 10, 11, 12, 13, 14);
    x += __builtin_shufflevector(zero, x, 0, 1, 8, 9, 10, 11, 12, 13);
    x += __builtin_shufflevector(zero, x, 0, 1, 2, 3, 8, 9, 10, 11);
  };
  size_t k = 0;
  for (; k + 8 <= n; k += 8) {
    Words8 a, b;
    scan(in.rg + k, a);
    scan(in.bk + k, b);
    const Words8 sumA = a + carryA, sumB = b + carryB;
    std::memcpy(out.rg + k + 1, &sumA, sizeof sumA);
    std::memcpy(out.bk + k + 1, &sumB, sizeof sumB);
    carryA += __builtin_shufflevector(a, a, 7, 7, 7, 7, 7, 7, 7, 7);
    carryB += __builtin_shufflevector(b, b, 7, 7, 7, 7, 7, 7, 7, 7);
  }
  uint32_t runA = carryA[0], runB = carryB[0];
  for (; k < n; ++k) out.rg[k + 1] = runA += in.rg[k], out.bk[k + 1] = runB += in.bk[k];
}

#if defined(DD_FX_AVX2)
// BlockColumns32 for the columns [i, n) in runs of G x 16, the pixels that do not count left out by
// masked adds and counted by one, each row read G whole vectors at a time; returns how many of the
// n columns are done.
template <bool Keyed, int G>
DD_FX_AVX512 inline size_t BlockColumns32Runs(const uint32_t* in, ptrdiff_t stride, int rows, size_t i, size_t n,
                                              uint32_t* rb, uint32_t* gn, uint32_t key) {
  const __m512i keys = _mm512_set1_epi32(static_cast<int32_t>(key)), redBlue = _mm512_set1_epi32(0xFF00FF);
  const __m512i one = _mm512_set1_epi32(1), low = _mm512_set1_epi32(0xFFFF);
  for (; i + 16 * G <= n; i += 16 * G) {
    __m512i sumRB[G], sumAll[G], counted[G];
    for (int t = 0; t < G; ++t) sumRB[t] = sumAll[t] = counted[t] = _mm512_setzero_si512();
    const uint32_t* from = in + i;
    for (int j = 0; j < rows; ++j, from += stride) {
      for (int t = 0; t < G; ++t) {
        const __m512i p = _mm512_loadu_si512(from + 16 * t);
        const __mmask16 on = Keyed ? _mm512_cmpneq_epi32_mask(p, keys) : static_cast<__mmask16>(0xFFFF);
        sumRB[t] = _mm512_mask_add_epi32(sumRB[t], on, sumRB[t], _mm512_and_si512(p, redBlue));
        sumAll[t] = _mm512_mask_add_epi32(sumAll[t], on, sumAll[t], p);
        counted[t] = _mm512_mask_add_epi32(counted[t], on, counted[t], one);
      }
    }
    for (int t = 0; t < G; ++t) {
      // The zeroing shifts under a full mask: the plain forms' headers start from an undefined vector.
      const __m512i green = _mm512_and_si512(_mm512_maskz_srli_epi32(0xFFFF, _mm512_sub_epi32(sumAll[t], sumRB[t]), 8), low);
      _mm512_storeu_si512(rb + i + 16 * t, sumRB[t]);
      _mm512_storeu_si512(gn + i + 16 * t, _mm512_or_si512(green, _mm512_maskz_slli_epi32(0xFFFF, counted[t], 16)));
    }
  }
  return i;
}

// BlockColumns32 sixteen columns at a time, sixty-four while they last; returns how many of the n
// columns it did.
template <bool Keyed>
DD_FX_AVX512 size_t BlockColumns32Avx512(const uint32_t* in, ptrdiff_t stride, int rows, size_t n, uint32_t* rb,
                                         uint32_t* gn, uint32_t key) {
  const size_t i = BlockColumns32Runs<Keyed, 4>(in, stride, rows, 0, n, rb, gn, key);
  return BlockColumns32Runs<Keyed, 1>(in, stride, rows, i, n, rb, gn, key);
}
#endif

// The column sums of AddColumns32 over `rows` rows at once (row j at in + j * stride), each group of
// eight columns held in registers while its rows are added: red | blue masked out of each counted
// pixel, and the whole pixel, whose sum less that of red | blue leaves green's sum in bits 8 to 23
// (below 2^16 over at most 256 rows) above the top bytes' sum; the count from the key's matches.
template <bool Keyed>
DD_FX_CLONES void BlockColumns32(const uint32_t* in, ptrdiff_t stride, int rows, size_t n, uint32_t* rb,
                                       uint32_t* gn, uint32_t key) {
  const Words8 keys = {key, key, key, key, key, key, key, key};
  const uint32_t all = static_cast<uint32_t>(rows);
  size_t i = 0;
#if defined(DD_FX_AVX2)
  if (DDFxAvx512()) i = BlockColumns32Avx512<Keyed>(in, stride, rows, n, rb, gn, key);
#endif
  for (; i + 8 <= n; i += 8) {
    Words8 sumRB = {}, sumAll = {}, missing = {};
    for (int j = 0; j < rows; ++j) {
      Words8 p;
      std::memcpy(&p, in + j * stride + static_cast<ptrdiff_t>(i), sizeof p);
      if constexpr (Keyed) {
        const Words8 off = reinterpret_cast<Words8>(p == keys);
        p &= ~off;
        missing += off;  // -1 for each pixel left out
      }
      sumRB += p & 0xFF00FF, sumAll += p;
    }
    const Words8 sumGN = (((sumAll - sumRB) >> 8) & 0xFFFF) | (all + missing) << 16;
    std::memcpy(rb + i, &sumRB, sizeof sumRB);
    std::memcpy(gn + i, &sumGN, sizeof sumGN);
  }
  if (i == n) return;
  std::fill(rb + i, rb + n, 0u);
  std::fill(gn + i, gn + n, 0u);
  for (int j = 0; j < rows; ++j) AddColumns32<Keyed>(in + j * stride + static_cast<ptrdiff_t>(i), n - i, rb + i, gn + i, key);
}

// The column sums of AddColumns16 over `rows` rows at once (at most 256), sixteen columns at a time
// in 16-bit lanes, interleaved into the two words per column at the end. A pixel left out is
// cleared first, so that its channels add nothing.
template <bool Keyed, int SR, int SG, int SB, uint16_t MR, uint16_t MG, uint16_t MB>
DD_FX_CLONES void BlockColumns16(const uint16_t* in, ptrdiff_t stride, int rows, size_t n, uint32_t* rb,
                                       uint32_t* gn, uint16_t key) {
  // sum += v x 255 / M in 16-bit lanes, as DDTo255 (x / 21 as x x 49 >> 10 for x <= 63).
  auto add255 = [](Halves16& sum, const Halves16& v, auto max) {
    if constexpr (decltype(max)::value == 31) sum += (v * 2106) >> 8;
    else sum += v * 4 + ((v * 49) >> 10);
  };
  size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    Halves16 r = {}, g = {}, b = {}, count = {};
    for (int j = 0; j < rows; ++j) {
      Halves16 p;
      std::memcpy(&p, in + j * stride + static_cast<ptrdiff_t>(i), sizeof p);
      if constexpr (Keyed) {
        const Halves16 off = reinterpret_cast<Halves16>(p == key);
        p &= ~off;
        count += off;  // -1 for each pixel left out
      }
      add255(r, (p >> SR) & MR, std::integral_constant<uint16_t, MR>{});
      add255(g, (p >> SG) & MG, std::integral_constant<uint16_t, MG>{});
      add255(b, (p >> SB) & MB, std::integral_constant<uint16_t, MB>{});
    }
    count += static_cast<uint16_t>(rows);
    const Halves16 rbLow = __builtin_shufflevector(b, r, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
    const Halves16 rbHigh = __builtin_shufflevector(b, r, 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31);
    const Halves16 gnLow = __builtin_shufflevector(g, count, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
    const Halves16 gnHigh =
        __builtin_shufflevector(g, count, 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31);
    std::memcpy(rb + i, &rbLow, sizeof rbLow);
    std::memcpy(rb + i + 8, &rbHigh, sizeof rbHigh);
    std::memcpy(gn + i, &gnLow, sizeof gnLow);
    std::memcpy(gn + i + 8, &gnHigh, sizeof gnHigh);
  }
  if (i == n) return;
  std::fill(rb + i, rb + n, 0u);
  std::fill(gn + i, gn + n, 0u);
  for (int j = 0; j < rows; ++j)
    AddColumns16<Keyed, SR, SG, SB, MR, MG, MB>(in + j * stride + static_cast<ptrdiff_t>(i), n - i, rb + i, gn + i, key);
}

// Exact integer division by a count that repeats from pixel to pixel. Up to 4,096 counted pixels
// (sums of at most 255 per pixel) a 64-bit multiply by the rounded-up reciprocal gives the quotient
// exactly; larger counts divide.
struct Divisor {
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

// out[i] = (out[i] & keep[i]) | pattern[i] for a row of pixels, or with keepAll in place of every
// keep[i] when keep is null (no read of the row when that is 0).
template <class T>
DD_FX_CLONES void LayRow(T* __restrict out, const uint32_t* __restrict pattern, const uint32_t* __restrict keep,
                               uint32_t keepAll, size_t n) {
  if (keep) {
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<T>((out[i] & keep[i]) | pattern[i]);
  } else if (keepAll) {
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<T>((out[i] & keepAll) | pattern[i]);
  } else {
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<T>(pattern[i]);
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

#if defined(DD_FX_AVX2)
// Eight words from[at[i]].
__attribute__((target("avx2"))) inline __m256i GatherAvx2(const uint32_t* from, __m256i at) {
  return _mm256_i32gather_epi32(reinterpret_cast<const int*>(from), at, 4);
}
// trunc(sum x reciprocal) in each lane (see HalfAverage).
__attribute__((target("avx2"))) inline __m256i HalfAverageAvx2(__m256i sum, __m256 reciprocal) {
  return _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_cvtepi32_ps(sum), reciprocal));
}
// fl((1 + 2^-20) / count) for the counts in the high halves of bk (at least 1; see CountReciprocal).
__attribute__((target("avx2"))) inline __m256 CountReciprocalAvx2(__m256i bk) {
  const __m256i count = _mm256_max_epi32(_mm256_srli_epi32(bk, 16), _mm256_set1_epi32(1));
  return _mm256_div_ps(_mm256_set1_ps(1.0f + 1.0f / (1 << 20)), _mm256_cvtepi32_ps(count));
}
// v x max / 255 (v x max below 2^16) at the shift: (u x 0x8081) >> 23 is u / 255 for u < 2^16.
__attribute__((target("avx2"))) inline __m256i ScaleFrom255Avx2(__m256i v, __m256i max, __m128i shift) {
  const __m256i by255 = _mm256_set1_epi32(0x8081);
  return _mm256_sll_epi32(_mm256_srli_epi32(_mm256_mullo_epi32(_mm256_mullo_epi32(v, max), by255), 23), shift);
}

// The colours of a block row's blocks, eight at a time, from running sums of its column sums
// (runRB[c] and runGN[c] over the columns before c, red | blue and green | count to a word): block k
// covers the columns [start + k block, start + (k + 1) block) cut at [0, n). Averages as the blur
// takes them (exact for counts up to 256 and sums below 2^16); at 16 bits scaled to the channels'
// maxima and packed at their shifts. draw[k] is 0 for a block without counted pixels and, keyed,
// for one whose colour is the key. Returns how many of the `count` blocks it did.
// With `bounds`, the running sums at the blocks' ends come from there instead: bounds[0][k] and
// bounds[1][k] hold runRB and runGN at the start of block k, [count] at the end of the last.
__attribute__((target("avx2"))) size_t BlockColoursAvx2(const uint32_t* runRB, const uint32_t* runGN, int start,
                                                       int block, int n, size_t count, bool sixteen, bool keyed,
                                                       uint32_t key, const int* f, uint32_t* colours, uint32_t* draw,
                                                       const uint32_t* const* bounds) {
  const __m256i blockStep = _mm256_mullo_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), _mm256_set1_epi32(block));
  const __m256i zero = _mm256_setzero_si256(), end = _mm256_set1_epi32(n), width = _mm256_set1_epi32(block);
  const __m256i low = _mm256_set1_epi32(0xFFFF), one = _mm256_set1_epi32(1);
  const __m256i keys = _mm256_set1_epi32(static_cast<int32_t>(key)), noKey = keyed ? zero : _mm256_set1_epi32(-1);
  const __m256i maxR = _mm256_set1_epi32(f[4]), maxG = _mm256_set1_epi32(f[5]), maxB = _mm256_set1_epi32(f[6]);
  const __m128i s0 = _mm_cvtsi32_si128(f[0]), s1 = _mm_cvtsi32_si128(f[1]), s2 = _mm_cvtsi32_si128(f[2]);
  size_t k = 0;
  for (; k + 8 <= count; k += 8) {
    const __m256i at = _mm256_add_epi32(_mm256_set1_epi32(start + static_cast<int>(k) * block), blockStep);
    const __m256i from = _mm256_min_epi32(_mm256_max_epi32(at, zero), end);
    const __m256i to = _mm256_min_epi32(_mm256_max_epi32(_mm256_add_epi32(at, width), zero), end);
    __m256i rb, gn;
    if (bounds) {
      const uint32_t *rbAt = bounds[0] + k, *gnAt = bounds[1] + k;
      rb = _mm256_sub_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(rbAt + 1)),
                            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rbAt)));
      gn = _mm256_sub_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(gnAt + 1)),
                            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(gnAt)));
    } else {
      rb = _mm256_sub_epi32(GatherAvx2(runRB, to), GatherAvx2(runRB, from));
      gn = _mm256_sub_epi32(GatherAvx2(runGN, to), GatherAvx2(runGN, from));
    }
    const __m256 reciprocal = CountReciprocalAvx2(gn);
    const __m256i r = HalfAverageAvx2(_mm256_srli_epi32(rb, 16), reciprocal),
                  g = HalfAverageAvx2(_mm256_and_si256(gn, low), reciprocal),
                  b = HalfAverageAvx2(_mm256_and_si256(rb, low), reciprocal);
    __m256i colour;
    if (sixteen)
      colour = _mm256_and_si256(_mm256_or_si256(_mm256_or_si256(ScaleFrom255Avx2(r, maxR, s0), ScaleFrom255Avx2(g, maxG, s1)),
                                                ScaleFrom255Avx2(b, maxB, s2)),
                                low);
    else
      colour = _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi32(r, 16), _mm256_slli_epi32(g, 8)), b);
    const __m256i drawn = _mm256_andnot_si256(_mm256_andnot_si256(noKey, _mm256_cmpeq_epi32(colour, keys)),
                                              _mm256_cmpgt_epi32(gn, low));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(colours + k), colour);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(draw + k), _mm256_and_si256(drawn, one));
  }
  return k;
}

// One row of block colours and of the bits each pixel keeps (all of an undrawn block's, drawnKeep of
// a drawn one's), eight pixels at a time: pixels 8g to 8g + 7 lie in blocks first[g] + lanes[8g + i].
// Returns whether some pixel's block is drawn (1) and whether every one's is (2).
__attribute__((target("avx2"))) int BlockPatternAvx2(const uint32_t* colours, const uint32_t* draw,
                                                    const int32_t* first, const int32_t* lanes, size_t groups,
                                                    uint32_t drawnKeep, uint32_t* pattern, uint32_t* keep) {
  const __m256i zero = _mm256_setzero_si256(), kept = _mm256_set1_epi32(static_cast<int32_t>(drawnKeep));
  __m256i undrawnAny = zero, undrawnAll = _mm256_set1_epi32(-1);
  for (size_t g = 0; g < groups; ++g) {
    const __m256i lane = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lanes + 8 * g));
    const __m256i colour = _mm256_permutevar8x32_epi32(
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(colours + first[g])), lane);
    const __m256i undrawn = _mm256_cmpeq_epi32(
        _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(draw + first[g])), lane), zero);
    undrawnAny = _mm256_or_si256(undrawnAny, undrawn), undrawnAll = _mm256_and_si256(undrawnAll, undrawn);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(pattern + 8 * g), _mm256_andnot_si256(undrawn, colour));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(keep + 8 * g), _mm256_or_si256(undrawn, kept));
  }
  return (_mm256_testc_si256(undrawnAll, _mm256_set1_epi32(-1)) ? 0 : 1) | (_mm256_testz_si256(undrawnAny, undrawnAny) ? 2 : 0);
}

// The running sums of both planes (as PlanePrefixSums makes them) at the blocks' ends only, in
// order: those over the columns before p for each p <= n whose bit p is set in marks (sixteen to
// an element, one element to spare past the last), built sixteen at a time and picked out of each
// sixteen. toRG and toBK have room for sixteen words past the last.
DD_FX_AVX512 void PlaneBoundsAvx512(PlaneColumns in, size_t n, const uint16_t* marks, uint32_t* toRG, uint32_t* toBK) {
  const __m512i zero = _mm512_setzero_si512(), last = _mm512_set1_epi32(15);
  __m512i carryA = zero, carryB = zero;
  size_t at = 0;
  if (marks[0] & 1) toRG[0] = 0, toBK[0] = 0, at = 1;
  for (size_t k = 0; k < n; k += 16) {
    // Lane i holds the sums over the columns before k + i + 1.
    const size_t left = n - k;
    const __mmask16 valid = left >= 16 ? static_cast<__mmask16>(0xFFFF) : static_cast<__mmask16>((1u << left) - 1);
    const uint32_t both = marks[k / 16] | uint32_t{marks[k / 16 + 1]} << 16;
    const __mmask16 take = static_cast<__mmask16>((both >> 1) & valid);
    const __m512i a = RunningSums16(_mm512_maskz_loadu_epi32(valid, in.rg + k), carryA);
    const __m512i b = RunningSums16(_mm512_maskz_loadu_epi32(valid, in.bk + k), carryB);
    _mm512_storeu_si512(toRG + at, _mm512_maskz_compress_epi32(take, a));
    _mm512_storeu_si512(toBK + at, _mm512_maskz_compress_epi32(take, b));
    at += static_cast<size_t>(__builtin_popcount(take));
    carryA = _mm512_maskz_permutexvar_epi32(0xFFFF, last, a), carryB = _mm512_maskz_permutexvar_epi32(0xFFFF, last, b);
  }
}

// out[i] = (out[i] & 0xFF000000) | pattern[i] for pattern words below 2^24: the three low bytes of
// each pattern word stored under a byte mask, without a read of the row.
DD_FX_AVX512 void LayLowBytes32Avx512(uint32_t* out, const uint32_t* pattern, size_t n) {
  constexpr __mmask64 kLowBytes = 0x7777777777777777ull;
  size_t i = 0;
  for (; i + 16 <= n; i += 16) _mm512_mask_storeu_epi8(out + i, kLowBytes, _mm512_loadu_si512(pattern + i));
  if (i < n) {
    const __mmask64 tail = kLowBytes & ((uint64_t{1} << (4 * (n - i))) - 1);
    _mm512_mask_storeu_epi8(out + i, tail, _mm512_maskz_loadu_epi32(static_cast<__mmask16>((1u << (n - i)) - 1), pattern + i));
  }
}
#endif

}  // namespace

bool DDMosaic(DDSURFACEDATA* dst, int x, int y, int w, int h, int block, DDSURFACEDATA* src, int sx, int sy,
              int colorKey, const DWORD* pair) {
  if (block <= 0 || !dst || !src || w <= 0 || h <= 0) return true;
  DDSourceWalk walk = DDWalkSource(src, sx, sy, w, h);
  cDDEffectLocks locks;
  if (!locks.Lock(dst, src)) return false;
  const int depth = DDEffectDepth();
  if (depth == 0) return true;
  const bool keyed = colorKey == 1;
  const cDDColorOp op(pair);
  const DDSURFACEDATA* d = locks.DstSD();
  // Blocks that can reach the destination: the rest draw nothing.
  const int64_t firstX = std::max<int64_t>(0, -int64_t{x}) / block * block;
  const int64_t firstY = std::max<int64_t>(0, -int64_t{y}) / block * block;
  const int64_t endX = std::min<int64_t>(w, int64_t{d->nWidth} - x), endY = std::min<int64_t>(h, int64_t{d->nHeight} - y);
  if (firstX >= endX || firstY >= endY) return true;
  // The rectangle's columns and rows whose source point lies inside.
  const DDEffectSpan inside = DDClipEffect(locks, 0, 0, w, h, walk, false);
  const bool average = !lpDTCon && depth != 8;
  const bool keepTop = !lpDTCon && depth == 32;
  const uint32_t key = DDColorKey;
  const int* f = DDPixelFormat;
  // 16-bit channels in 0..255.
  uint8_t to255[3][64] = {};
  if (depth == 16)
    for (int c = 0; c < 3; ++c)
      for (int v = 0; v <= std::min(f[4 + c], 63); ++v) to255[c][v] = static_cast<uint8_t>(v * 255 / f[4 + c]);
  const size_t blocks = static_cast<size_t>((endX - firstX + block - 1) / block);
  static thread_local std::vector<BlockSums> t_sums;
  static thread_local std::vector<uint32_t> t_colours;
  static thread_local std::vector<uint32_t> t_draw;
  static thread_local std::vector<uint32_t> t_pattern, t_keep;
  // Eight more: the row patterns read eight blocks from each group's first.
  t_colours.resize(blocks + 8);
  t_draw.resize(blocks + 8);
  // Source columns summed: those inside, over the whole of the blocks drawn (a block is cut at the
  // rectangle, not at the destination).
  const int64_t sumX0 = std::max<int64_t>(firstX, inside.i0);
  const int64_t sumX1 = std::min<int64_t>({firstX + static_cast<int64_t>(blocks) * block, w, inside.i1});
  const bool wide = depth == 32 && block > 256;  // red and blue of a block's row would not fit side by side
  const bool r565 = f[0] == 11 && f[1] == 5 && f[2] == 0 && f[4] == 31 && f[5] == 63 && f[6] == 31;
  const bool r555 = f[0] == 10 && f[1] == 5 && f[2] == 0 && f[4] == 31 && f[5] == 31 && f[6] == 31;
  const bool columnSums = average && walk.dx == 1 && block <= 256 && (depth == 32 || r565 || r555);
  // Up to 16 x 16 pixels a block's sums stay below 2^16 and can be added two to a word.
  const bool packedBlocks = block <= 16;
  // The divisors of every count a block can have, when there are few.
  static thread_local std::vector<Divisor> t_divisors;
  t_divisors.resize(average && packedBlocks ? static_cast<size_t>(block * block) + 1 : 0);
  for (size_t c = 1; c < t_divisors.size(); ++c) t_divisors[c].Set(static_cast<uint32_t>(c));
  static thread_local std::vector<uint32_t> t_columns;
  // The blocks' columns inside the destination, the same in every block row.
  const int64_t u0 = std::max<int64_t>(firstX, -int64_t{x});
  const size_t span = u0 < endX ? static_cast<size_t>(endX - u0) : 0;
  static thread_local std::vector<int32_t> t_first, t_lanes;
  // Where every block has columns to sum, each block row keeps its running sums only at the
  // blocks' ends, in order: marks of their places (the same in every block row) and room for the
  // two planes' words.
  static thread_local std::vector<uint16_t> t_marks;
  static thread_local std::vector<uint32_t> t_bounds;
  bool boundMarks = false;
#if defined(DD_FX_AVX2)
  const int64_t start = firstX - sumX0, summed = sumX1 - sumX0;
  if (columnSums && packedBlocks && DDFxAvx512() && summed > 0 && start > -block &&
      start + static_cast<int64_t>(blocks - 1) * block < summed) {
    boundMarks = true;
    t_marks.assign(static_cast<size_t>(summed / 16 + 2), 0);
    for (size_t j = 0; j <= blocks; ++j) {
      const int64_t at = std::clamp<int64_t>(start + static_cast<int64_t>(j) * block, 0, summed);
      t_marks[static_cast<size_t>(at / 16)] |= static_cast<uint16_t>(1u << (at % 16));
    }
    t_bounds.resize(2 * (blocks + 17));
  }
#endif
  bool patternVector = false;
#if defined(DD_FX_AVX2)
  patternVector = DDFxAvx2();
  if (patternVector && span) {
    // Each pixel's block, the pixels past the span taking the last one's.
    const size_t groups = (span + 7) / 8;
    t_first.resize(groups);
    t_lanes.resize(8 * groups);
    // The block and the column within it, stepped along the span: one division, not one a pixel.
    int32_t blockOf = static_cast<int32_t>((u0 - firstX) / block);
    int64_t within = (u0 - firstX) % block;
    for (size_t q = 0; q < 8 * groups; ++q) {
      if (q > 0 && q < span && ++within == block) within = 0, ++blockOf;
      if (q % 8 == 0) t_first[q / 8] = blockOf;
      t_lanes[q] = blockOf - t_first[q / 8];
    }
  }
#endif
  for (int64_t by = firstY; by < endY; by += block) {
    const int64_t bh = std::min<int64_t>(block, h - by);
    // Each block's colour, or that it draws nothing.
    if (average) {
      // A block's average colour, or that it draws nothing.
      auto setColour = [&](size_t k, const BlockSums& bs) {
        t_draw[k] = bs.n != 0;
        if (!bs.n) return;
        Divisor count;
        if (bs.n < t_divisors.size()) count = t_divisors[bs.n];
        else count.Set(bs.n);
        const uint32_t r = count.Of(bs.r), g = count.Of(bs.g), b = count.Of(bs.b);
        uint32_t colour;
        if (depth == 16) {
          colour = r * static_cast<uint32_t>(f[4]) / 255 << f[0] | g * static_cast<uint32_t>(f[5]) / 255 << f[1] |
                   b * static_cast<uint32_t>(f[6]) / 255 << f[2];
          colour &= 0xFFFF;
        } else {
          colour = r << 16 | g << 8 | b;
        }
        if (keyed && colour == key) t_draw[k] = 0;
        t_colours[k] = colour;
      };
      bool coloured = false;
      // The packed column sums give every block its colour without the sums of t_sums.
      if (!(columnSums && packedBlocks && sumX0 < sumX1)) t_sums.assign(blocks, BlockSums{});
      const int64_t r0 = std::max<int64_t>(by, inside.j0), r1 = std::min<int64_t>(by + bh, inside.j1);
      if (columnSums && sumX0 < sumX1) {
        // Column by column over the block row's rows, then each block's columns.
        const size_t n = static_cast<size_t>(sumX1 - sumX0);
        t_columns.resize(4 * n + 2);
        uint32_t *crb = t_columns.data(), *cgn = crb + n, *runRB = cgn + n, *runGN = runRB + n + 1;
        const int row0 = walk.Y(static_cast<int>(r0)), col = walk.X(static_cast<int>(sumX0));
        const int rows = static_cast<int>(std::max<int64_t>(r1 - r0, 0));  // none where the block row lies outside
        if (depth == 32) {
          const uint32_t* in = DDRowOf<uint32_t>(locks.Src(), row0) + col;
          const ptrdiff_t stride =
              rows > 1 ? DDRowOf<uint32_t>(locks.Src(), row0 + walk.dy) - DDRowOf<uint32_t>(locks.Src(), row0) : 0;
          keyed ? BlockColumns32<true>(in, stride, rows, n, crb, cgn, key)
                : BlockColumns32<false>(in, stride, rows, n, crb, cgn, key);
        } else {
          const uint16_t* in = DDRowOf<uint16_t>(locks.Src(), row0) + col;
          const ptrdiff_t stride =
              rows > 1 ? DDRowOf<uint16_t>(locks.Src(), row0 + walk.dy) - DDRowOf<uint16_t>(locks.Src(), row0) : 0;
          const uint16_t key16 = static_cast<uint16_t>(key);
          if (r565)
            keyed ? BlockColumns16<true, 11, 5, 0, 31, 63, 31>(in, stride, rows, n, crb, cgn, key16)
                  : BlockColumns16<false, 11, 5, 0, 31, 63, 31>(in, stride, rows, n, crb, cgn, key16);
          else
            keyed ? BlockColumns16<true, 10, 5, 0, 31, 31, 31>(in, stride, rows, n, crb, cgn, key16)
                  : BlockColumns16<false, 10, 5, 0, 31, 31, 31>(in, stride, rows, n, crb, cgn, key16);
        }
        // Small blocks: a block's sums as the difference of two running sums (whole words modulo
        // 2^32, as each half stays below 2^16).
        size_t k = 0;
        // With the marks, the two planes' running sums at the blocks' ends only.
        const uint32_t* bounds[2] = {};
        if (packedBlocks && boundMarks) bounds[0] = t_bounds.data(), bounds[1] = t_bounds.data() + blocks + 17;
        if (packedBlocks) {
#if defined(DD_FX_AVX2)
          if (boundMarks) PlaneBoundsAvx512({crb, cgn}, n, t_marks.data(), t_bounds.data(), t_bounds.data() + blocks + 17);
#endif
          if (!boundMarks) PlanePrefixSums({crb, cgn}, n, {runRB, runGN});
#if defined(DD_FX_AVX2)
          if (DDFxAvx2()) {
            k = BlockColoursAvx2(runRB, runGN, static_cast<int>(firstX - sumX0), block, static_cast<int>(n), blocks,
                                 depth == 16, keyed, key, f, t_colours.data(), t_draw.data(),
                                 boundMarks ? bounds : nullptr);
          }
#endif
        }
        for (; k < blocks; ++k) {
          const int64_t bx = firstX + static_cast<int64_t>(k) * block;
          const int64_t from = std::clamp(bx, sumX0, sumX1), to = std::clamp<int64_t>(bx + block, from, sumX1);
          const size_t c0 = static_cast<size_t>(from - sumX0), c1 = static_cast<size_t>(to - sumX0);
          if (packedBlocks) {
            const uint32_t rb = boundMarks ? bounds[0][k + 1] - bounds[0][k] : runRB[c1] - runRB[c0];
            const uint32_t gn = boundMarks ? bounds[1][k + 1] - bounds[1][k] : runGN[c1] - runGN[c0];
            setColour(k, BlockSums{rb >> 16, gn & 0xFFFF, rb & 0xFFFF, gn >> 16});
            continue;
          }
          BlockSums& bs = t_sums[k];
          for (size_t at = c0; at < c1; ++at)
            bs.r += crb[at] >> 16, bs.b += crb[at] & 0xFFFF, bs.g += cgn[at] & 0xFFFF, bs.n += cgn[at] >> 16;
        }
        coloured = packedBlocks;
      }
      for (int64_t j = r0; j < r1 && sumX0 < sumX1 && !columnSums; ++j) {
        const int row = walk.Y(static_cast<int>(j));
        BlockSums* first = &t_sums[static_cast<size_t>((sumX0 - firstX) / block)];
        const int64_t edge = (sumX0 - firstX) / block * block + firstX + block;
        if (wide) {
          // Large blocks at 32 bits: one block at a time, red and blue apart.
          for (int64_t i = sumX0; i < sumX1; ++i) {
            const uint32_t p = locks.Src().Get(walk.X(static_cast<int>(i)), row);
            if (keyed && p == key) continue;
            BlockSums& bs = t_sums[static_cast<size_t>((i - firstX) / block)];
            bs.r += (p >> 16) & 0xFF, bs.g += (p >> 8) & 0xFF, bs.b += p & 0xFF, ++bs.n;
          }
          continue;
        }
        auto sumRow = [&](auto* rowStart) {
          using T = std::remove_const_t<std::remove_pointer_t<decltype(rowStart)>>;
          const T* in = rowStart + walk.x0;
          if (keyed)
            SumRow<T, true>(in, walk.dx, static_cast<int>(sumX0), static_cast<int>(sumX1), block, edge, first, key,
                            to255, f);
          else
            SumRow<T, false>(in, walk.dx, static_cast<int>(sumX0), static_cast<int>(sumX1), block, edge, first, key,
                             to255, f);
        };
        if (depth == 16) sumRow(static_cast<const uint16_t*>(DDRowOf<uint16_t>(locks.Src(), row)));
        else sumRow(static_cast<const uint32_t*>(DDRowOf<uint32_t>(locks.Src(), row)));
      }
      if (!coloured)
        for (size_t k = 0; k < blocks; ++k) setColour(k, t_sums[k]);
    } else {
      const bool rowInside = by >= inside.j0 && by < inside.j1;
      for (size_t k = 0; k < blocks; ++k) {
        const int64_t bx = firstX + static_cast<int64_t>(k) * block;
        t_draw[k] = 0;
        if (!rowInside || bx < inside.i0 || bx >= inside.i1) continue;
        uint32_t colour = locks.Src().Get(walk.X(static_cast<int>(bx)), walk.Y(static_cast<int>(by)));
        if (Transparent(keyed, colour)) continue;
        if (lpDTCon) colour = BlockPixelDirect3D(colour, op, d);
        t_colours[k] = colour;
        t_draw[k] = 1;
      }
    }
    // The blocks' rows and columns inside the destination: one row of block colours and of masks
    // of the bits kept (all of an undrawn block's, the top byte at DirectDraw 32 bits), laid over
    // each row.
    const int64_t t0 = std::max<int64_t>(by, -int64_t{y}), t1 = std::min<int64_t>(by + bh, endY);
    if (t0 >= t1 || span == 0) continue;
    // Room for sixteen words past the span: blocks of up to 16 pixels are laid as sixteen words,
    // left to right, each block's surplus covered by the next.
    t_pattern.resize(span + 16);
    t_keep.resize(span + 16);
    bool allDrawn = true, anyDrawn = false;
#if defined(DD_FX_AVX2)
    if (patternVector) {
      const int drawn = BlockPatternAvx2(t_colours.data(), t_draw.data(), t_first.data(), t_lanes.data(),
                                         t_first.size(), keepTop ? 0xFF000000u : 0, t_pattern.data(), t_keep.data());
      anyDrawn = drawn & 1, allDrawn = drawn & 2;
    }
#endif
    for (size_t k = 0; k < blocks && !patternVector; ++k) {
      const int64_t bx = firstX + static_cast<int64_t>(k) * block;
      const int64_t c0 = std::max(bx, u0), c1 = std::min<int64_t>(bx + block, endX);
      if (c0 >= c1) continue;
      allDrawn = allDrawn && t_draw[k];
      anyDrawn = anyDrawn || t_draw[k];
      const uint32_t colour = t_draw[k] ? t_colours[k] : 0;
      const uint32_t keep = !t_draw[k] ? 0xFFFFFFFFu : keepTop ? 0xFF000000u : 0;
      const size_t at = static_cast<size_t>(c0 - u0);
      if (block <= 16) {
        std::fill_n(&t_pattern[at], 16, colour);
        std::fill_n(&t_keep[at], 16, keep);
        continue;
      }
      std::fill(t_pattern.begin() + static_cast<ptrdiff_t>(at), t_pattern.begin() + (c1 - u0), colour);
      std::fill(t_keep.begin() + static_cast<ptrdiff_t>(at), t_keep.begin() + (c1 - u0), keep);
    }
    if (!anyDrawn) continue;  // wholly transparent blocks leave their rows as they are
    for (int64_t j = t0; j < t1; ++j) {
      const int ty = static_cast<int>(y + j), tx = static_cast<int>(x + u0);
      // Every block drawn: the bits kept are the same all along the row.
      const uint32_t* keep = allDrawn ? nullptr : t_keep.data();
      const uint32_t keepAll = keepTop ? 0xFF000000u : 0;
      switch (depth) {
        case 8: LayRow(DDRowOf<uint8_t>(locks.Dst(), ty) + tx, t_pattern.data(), keep, keepAll, span); break;
        case 16: LayRow(DDRowOf<uint16_t>(locks.Dst(), ty) + tx, t_pattern.data(), keep, keepAll, span); break;
        default:
#if defined(DD_FX_AVX2)
          // Every block drawn, each keeping the top byte: only the low bytes change.
          if (!keep && keepAll == 0xFF000000u && DDFxAvx512()) {
            LayLowBytes32Avx512(DDRowOf<uint32_t>(locks.Dst(), ty) + tx, t_pattern.data(), span);
            break;
          }
#endif
          LayRow(DDRowOf<uint32_t>(locks.Dst(), ty) + tx, t_pattern.data(), keep, keepAll, span);
          break;
      }
    }
  }
  return true;
}

namespace {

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

// Which source pixels a blur counts: all of them, all but the colour-key value (DirectDraw), or all
// but the transparent ones by their alpha (Direct3D).
enum BlurCount { kCountAll, kCountUnlessKey, kCountUnlessClear };

template <class T, int Count>
inline uint32_t Counted(uint32_t p, uint32_t key) {
  if constexpr (Count == kCountAll) return 1;
  else if constexpr (Count == kCountUnlessKey) return p != key;
  else if constexpr (sizeof(T) == 2) return (p & 0xA000) != 0;
  else return (p >> 24) != 0;
}

// Column sums of red, green, blue and the count over the rows of the current window.
struct BlurColumns {
  uint32_t *r, *g, *b, *n;
  int shift[3];
  uint32_t mask[3];
  uint32_t key;
};

// Adds the n pixels in[0], in[Dx], ... to the column sums, or takes them off.
template <class T, int Count, int Dx, bool TakeOff>
DD_FX_CLONES void AddRow(const T* in, size_t n, const BlurColumns& c) {
  uint32_t* __restrict cr = c.r;
  uint32_t* __restrict cg = c.g;
  uint32_t* __restrict cb = c.b;
  uint32_t* __restrict cn = c.n;
  const int s0 = c.shift[0], s1 = c.shift[1], s2 = c.shift[2];
  const uint32_t m0 = c.mask[0], m1 = c.mask[1], m2 = c.mask[2], key = c.key;
  for (size_t k = 0; k < n; ++k) {
    const uint32_t p = in[static_cast<ptrdiff_t>(k) * Dx];
    const uint32_t on = 0u - Counted<T, Count>(p, key);
    const uint32_t r = (p >> s0) & m0 & on, g = (p >> s1) & m1 & on, b = (p >> s2) & m2 & on;
    if constexpr (TakeOff) {
      cr[k] -= r, cg[k] -= g, cb[k] -= b, cn[k] -= on & 1;
    } else {
      cr[k] += r, cg[k] += g, cb[k] += b, cn[k] += on & 1;
    }
  }
}

template <class T, int Count>
inline uint32_t RedGreen(uint32_t p, const BlurColumns& c) {
  return (((p >> c.shift[0]) & c.mask[0]) | ((p >> c.shift[1]) & c.mask[1]) << 16) &
         (0u - Counted<T, Count>(p, c.key));
}
template <class T, int Count>
inline uint32_t BlueCount(uint32_t p, const BlurColumns& c) {
  return (((p >> c.shift[2]) & c.mask[2]) | 1u << 16) & (0u - Counted<T, Count>(p, c.key));
}

// Adds the n pixels in[0], in[Dx], ... to the plane column sums, or takes them off.
template <class T, int Count, int Dx, bool TakeOff>
DD_FX_CLONES void AddRowPlanes(const T* in, size_t n, PlaneColumns col, BlurColumns c) {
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
DD_FX_CLONES void SwapRowPlanes(const T* newIn, const T* oldIn, size_t n, PlaneColumns col, BlurColumns c) {
  for (size_t k = 0; k < n; ++k) {
    const ptrdiff_t at = static_cast<ptrdiff_t>(k) * Dx;
    const uint32_t pn = newIn[at], po = oldIn[at];
    col.rg[k] += RedGreen<T, Count>(pn, c) - RedGreen<T, Count>(po, c);
    col.bk[k] += BlueCount<T, Count>(pn, c) - BlueCount<T, Count>(po, c);
  }
}

// SwapRowPlanes for 32-bit pixels read forwards, eight at a time: red and green come to their
// halves by one byte shuffle.
template <int Count>
DD_FX_CLONES void SwapRowPlanes32(const uint32_t* newIn, const uint32_t* oldIn, size_t n, PlaneColumns col,
                                        uint32_t key) {
  const Bytes32 zero = {};
  const Words8 keys = {key, key, key, key, key, key, key, key};
  auto planes = [&](const uint32_t* from, Words8& rg, Words8& bk) {
    Words8 p;
    std::memcpy(&p, from, sizeof p);
    const Bytes32 bytes = reinterpret_cast<Bytes32>(p);
    const Bytes32 redGreen = __builtin_shufflevector(bytes, zero, 2, 32, 1, 32, 6, 32, 5, 32, 10, 32, 9, 32, 14, 32, 13,
                                                     32, 18, 32, 17, 32, 22, 32, 21, 32, 26, 32, 25, 32, 30, 32, 29, 32);
    rg = reinterpret_cast<Words8>(redGreen);
    bk = (p & 0xFF) | 0x10000;
    if constexpr (Count == kCountUnlessKey) {
      const Words8 on = reinterpret_cast<Words8>(p != keys);
      rg &= on, bk &= on;
    } else if constexpr (Count == kCountUnlessClear) {
      const Words8 on = reinterpret_cast<Words8>((p >> 24) != 0);
      rg &= on, bk &= on;
    }
  };
  size_t k = 0;
  for (; k + 8 <= n; k += 8) {
    Words8 rgNew, bkNew, rgOld, bkOld, rg, bk;
    planes(newIn + k, rgNew, bkNew);
    planes(oldIn + k, rgOld, bkOld);
    std::memcpy(&rg, col.rg + k, sizeof rg);
    std::memcpy(&bk, col.bk + k, sizeof bk);
    rg += rgNew - rgOld, bk += bkNew - bkOld;
    std::memcpy(col.rg + k, &rg, sizeof rg);
    std::memcpy(col.bk + k, &bk, sizeof bk);
  }
  BlurColumns c{};
  c.shift[0] = 16, c.shift[1] = 8, c.shift[2] = 0;
  c.mask[0] = c.mask[1] = c.mask[2] = 0xFF;
  c.key = key;
  SwapRowPlanes<uint32_t, Count, 1>(newIn + k, oldIn + k, n - k, {col.rg + k, col.bk + k}, c);
}

// SwapRowPlanes for 16-bit pixels read forwards, sixteen at a time: the channels are cut out in
// 16-bit lanes, then red with green and blue with the count are interleaved into the planes' words.
template <int Count>
DD_FX_CLONES void SwapRowPlanes16(const uint16_t* newIn, const uint16_t* oldIn, size_t n, PlaneColumns col,
                                        BlurColumns c) {
  const int s0 = c.shift[0], s1 = c.shift[1], s2 = c.shift[2];
  const uint16_t m0 = static_cast<uint16_t>(c.mask[0]), m1 = static_cast<uint16_t>(c.mask[1]),
                 m2 = static_cast<uint16_t>(c.mask[2]), key = static_cast<uint16_t>(c.key);
  // The four words of sixteen pixels' red | green << 16 and blue | count << 16, pixels 0-7 then 8-15.
  auto planes = [&](const uint16_t* from, Words8* rg, Words8* bk) {
    Halves16 p;
    std::memcpy(&p, from, sizeof p);
    Halves16 r = (p >> s0) & m0, g = (p >> s1) & m1, b = (p >> s2) & m2, one = p * 0 + 1;
    if constexpr (Count == kCountUnlessKey) {
      const Halves16 on = reinterpret_cast<Halves16>(p != key);
      r &= on, g &= on, b &= on, one &= on;
    } else if constexpr (Count == kCountUnlessClear) {
      const Halves16 on = reinterpret_cast<Halves16>((p & 0xA000) != 0);
      r &= on, g &= on, b &= on, one &= on;
    }
    const Halves16 rgLow = __builtin_shufflevector(r, g, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
    const Halves16 rgHigh = __builtin_shufflevector(r, g, 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31);
    const Halves16 bkLow = __builtin_shufflevector(b, one, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
    const Halves16 bkHigh = __builtin_shufflevector(b, one, 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31);
    rg[0] = reinterpret_cast<Words8>(rgLow), rg[1] = reinterpret_cast<Words8>(rgHigh);
    bk[0] = reinterpret_cast<Words8>(bkLow), bk[1] = reinterpret_cast<Words8>(bkHigh);
  };
  size_t k = 0;
  for (; k + 16 <= n; k += 16) {
    Words8 rgNew[2], bkNew[2], rgOld[2], bkOld[2];
    planes(newIn + k, rgNew, bkNew);
    planes(oldIn + k, rgOld, bkOld);
    for (size_t half = 0; half < 2; ++half) {
      Words8 rg, bk;
      std::memcpy(&rg, col.rg + k + 8 * half, sizeof rg);
      std::memcpy(&bk, col.bk + k + 8 * half, sizeof bk);
      rg += rgNew[half] - rgOld[half], bk += bkNew[half] - bkOld[half];
      std::memcpy(col.rg + k + 8 * half, &rg, sizeof rg);
      std::memcpy(col.bk + k + 8 * half, &bk, sizeof bk);
    }
  }
  SwapRowPlanes<uint16_t, Count, 1>(newIn + k, oldIn + k, n - k, {col.rg + k, col.bk + k}, c);
}

// How averaged pixels are stored without the pair: 32 bits keep `keep` of the destination and add
// `top`; 16 bits are top | red << shift[0] | green << shift[1] | blue << shift[2].
struct PackedStore {
  uint32_t keep, top;
  int shift[3];
};

// Stores a row of averages where the centre counts and the window is not empty. sums.rg[t] and
// sums.bk[t] are the window sums of centre t; centre[t x Dx] is its source pixel.
template <class T, int Count, int Dx>
DD_FX_CLONES void StorePlaneRow(T* __restrict out, const T* centre, PlaneColumns sums, size_t m, uint32_t key,
                                      PackedStore ps) {
  for (size_t t = 0; t < m; ++t) {
    const uint32_t rg = sums.rg[t], bk = sums.bk[t];
    const float reciprocal = CountReciprocal(bk);
    const uint32_t r = HalfAverage(rg & 0xFFFF, reciprocal), g = HalfAverage(rg >> 16, reciprocal),
                   b = HalfAverage(bk & 0xFFFF, reciprocal);
    const uint32_t o = out[t];
    uint32_t value;
    if constexpr (sizeof(T) == 4) value = (o & ps.keep) | ps.top | r << 16 | g << 8 | b;
    else value = ps.top | r << ps.shift[0] | g << ps.shift[1] | b << ps.shift[2];
    const uint32_t take = 0u - (Counted<T, Count>(centre[static_cast<ptrdiff_t>(t) * Dx], key) &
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
#if defined(DD_FX_AVX2)
// Sixteen 32-bit words and thirty-two 16-bit ones. The 512-bit loops do their arithmetic in these
// (GCC's 512-bit intrinsics for it leave an unused operand undefined, which its warnings report).
using Halves32 = uint16_t __attribute__((vector_size(64)));
using Words16 = uint32_t __attribute__((vector_size(64)));

// ShiftedSumsOf sixteen words at a time; returns how many of the len it did.
template <size_t Terms>
DD_FX_AVX512 size_t ShiftedSumsAvx512(PlaneColumns in, size_t step, size_t terms, size_t len, PlaneColumns out) {
  const size_t k = Terms ? Terms : terms;
  size_t t = 0;
  for (; t + 16 <= len; t += 16) {
    Words16 rg = {}, bk = {};
    for (size_t i = 0; i < k; ++i) {
      Words16 a, b;
      std::memcpy(&a, in.rg + t + i * step, sizeof a);
      std::memcpy(&b, in.bk + t + i * step, sizeof b);
      rg += a, bk += b;
    }
    std::memcpy(out.rg + t, &rg, sizeof rg);
    std::memcpy(out.bk + t, &bk, sizeof bk);
  }
  return t;
}
// Sums of 2^l consecutive words of one plane, built by doubling in registers: level l + 1 of a block
// of sixteen is level l of it plus level l of the sixteen words 2^l further on, cut from it and the
// next block. Level[l] keeps the last block of level l, one block behind level l - 1.
template <int L>
struct DoublingSums {
  __m512i level[L + 1];
  // Takes block k of the words; returns level L of block k - L (undefined for k < L).
  template <int l = 0>
  DD_FX_AVX512 __m512i Push(__m512i block) {
    if constexpr (l == L) {
      return block;
    } else {
      const __m512i before = level[l];
      level[l] = block;
      return Push<l + 1>(_mm512_add_epi32(before, _mm512_maskz_alignr_epi32(0xFFFF, block, before, 1 << l)));
    }
  }
  // Push without moving levels: these levels become those of block k from `prev`'s, those of block
  // k - 1, so that a loop that alternates two sets copies no register. Returns level L of block k - L.
  // With Back (L at least 1), the last level is taken backwards: level L of block k - (L - 1) is
  // level L - 1 of it plus level L - 1 of the 2^(L - 1) words before, from the block before. Each sum
  // then starts 2^(L - 1) words earlier, one block less behind.
  template <bool Back = false, int l = 0>
  [[gnu::always_inline]] DD_FX_AVX512 inline __m512i After(const DoublingSums& prev, __m512i block) {
    if constexpr (l == 0) level[0] = block;
    if constexpr (Back && l + 1 == L) {
      return _mm512_add_epi32(level[l], _mm512_maskz_alignr_epi32(0xFFFF, level[l], prev.level[l], 16 - (1 << l)));
    } else if constexpr (l == L) {
      return level[L];
    } else {
      level[l + 1] = _mm512_add_epi32(prev.level[l], _mm512_maskz_alignr_epi32(0xFFFF, level[l], prev.level[l], 1 << l));
      return After<Back, l + 1>(prev, block);
    }
  }
};

// to[t] = from[t] + ... + from[t + 2^L - 1] for t < len (2^L at most 16), and for some t past it:
// blocks of sixteen from the 64-byte line at or before `from` (`skew` words before it); the
// reads reach 16 (L + 1) words past from + len + skew, the writes 15 past to + len.
template <int L>
DD_FX_AVX512 void WindowSumsByDoubling(const uint32_t* from, size_t len, uint32_t* to) {
  const size_t skew = (reinterpret_cast<uintptr_t>(from) / 4) & 15;
  const uint32_t* in = from - skew;
  uint32_t* out = to - skew;
  const size_t blocks = (skew + len + 15) / 16;
  DoublingSums<L> sums;
  for (int l = 0; l < L; ++l) sums.level[l] = _mm512_setzero_si512();
  for (size_t k = 0; k < blocks + L; ++k) {
    const __m512i sum = sums.Push(_mm512_load_si512(in + 16 * k));
    if (k >= static_cast<size_t>(L)) _mm512_storeu_si512(out + 16 * (k - L), sum);
  }
}

#endif

void ShiftedSums(PlaneColumns in, size_t step, size_t terms, size_t len, PlaneColumns out) {
#if defined(DD_FX_AVX2)
  if (DDFxAvx512()) {
    size_t done;
    switch (terms) {
      case 2: done = ShiftedSumsAvx512<2>(in, step, terms, len, out); break;
      case 4: done = ShiftedSumsAvx512<4>(in, step, terms, len, out); break;
      default: done = ShiftedSumsAvx512<0>(in, step, terms, len, out); break;
    }
    in = {in.rg + done, in.bk + done}, out = {out.rg + done, out.bk + done}, len -= done;
  }
#endif
  switch (terms) {
    case 2: ShiftedSumsOf<2>(in, step, terms, len, out); break;
    case 3: ShiftedSumsOf<3>(in, step, terms, len, out); break;
    case 4: ShiftedSumsOf<4>(in, step, terms, len, out); break;
    default: ShiftedSumsOf<0>(in, step, terms, len, out); break;
  }
}

// How the sums of `width` consecutive plane columns are built: passes of a few shifted terms each,
// every pass one store per word, the last one left to the loop that uses the sums. Window sums of
// width w come from `terms` sums of width w / terms, `step` = w / terms apart. Partial sums of a
// window stay within the window's own, below 2^16 in each half.
struct WindowSteps {
  PlaneColumns from;   // sums of width `step`
  size_t step = 1, terms = 1;
};
// Sums of up to four terms at a time: the factors of width, fours first. `a` and `b` have room for
// m + width words each; the columns read reach col[m + width - 2].
WindowSteps WindowPlaneSums(PlaneColumns col, size_t m, size_t width, PlaneColumns a, PlaneColumns b) {
  WindowSteps w{col, 1, 1};
#if defined(DD_FX_AVX2)
  // Widths 4, 8 and 16 summed by doubling in registers, the window sums themselves written out
  // (after room for the blocks' skew).
  if ((width == 4 || width == 8 || width == 16) && DDFxAvx512()) {
    const PlaneColumns to{a.rg + 16, a.bk + 16};
    for (const auto& [from, into] : {std::pair{col.rg, to.rg}, std::pair{col.bk, to.bk}}) {
      if (width == 4) WindowSumsByDoubling<2>(from, m, into);
      else if (width == 8) WindowSumsByDoubling<3>(from, m, into);
      else WindowSumsByDoubling<4>(from, m, into);
    }
    return {to, 1, 1};
  }
#endif
  size_t rest = width;
  auto factor = [](size_t v) -> size_t {
    if (v % 4 == 0) return 4;
    for (size_t f = 2; f * f <= v; ++f)
      if (v % f == 0) return f;
    return v;
  };
  PlaneColumns to = a;
  for (;;) {
    const size_t f = factor(rest);
    rest /= f;
    if (rest == 1) {
      w.terms = f;
      return w;
    }
    // Sums of width step x f, for the centres and the columns the later terms reach.
    ShiftedSums(w.from, w.step, f, m + width - w.step * f, to);
    w.from = to, w.step *= f;
    to = to.rg == a.rg ? b : a;
  }
}
// The window sums of the centres [done, m) themselves, from the last step, in whichever of a and b
// the steps left free.
PlaneColumns FinalWindowSums(const WindowSteps& w, size_t done, size_t m, PlaneColumns a, PlaneColumns b) {
  if (w.terms == 1) return {w.from.rg + done, w.from.bk + done};
  const PlaneColumns to = w.from.rg == a.rg ? b : a;
  ShiftedSums({w.from.rg + done, w.from.bk + done}, w.step, w.terms, m - done, to);
  return to;
}

#if defined(DD_FX_AVX2)
// Ones in the 32-bit lanes whose pixel (a 16-bit one widened, or a 32-bit one) does not count.
template <class T, int Count>
__attribute__((target("avx2"))) inline __m256i UncountedAvx2(__m256i p, __m256i keys) {
  if constexpr (Count == kCountAll) return _mm256_setzero_si256();
  else if constexpr (Count == kCountUnlessKey) return _mm256_cmpeq_epi32(p, keys);
  else if constexpr (sizeof(T) == 2) return _mm256_cmpeq_epi32(_mm256_and_si256(p, _mm256_set1_epi32(0xA000)), _mm256_setzero_si256());
  else return _mm256_cmpeq_epi32(_mm256_srli_epi32(p, 24), _mm256_setzero_si256());
}

// StorePlaneRow (centres read forwards) eight pixels at a time, by the same float steps, adding up
// the last window step's terms (Terms of them, or w.terms for 0) on the way; returns how many of the
// m pixels it did.
template <class T, int Count, size_t Terms>
__attribute__((target("avx2"))) size_t StorePlaneRowAvx2(T* out, const T* centre, const WindowSteps& w, size_t m,
                                                        uint32_t key, PackedStore ps) {
  const size_t terms = Terms ? Terms : w.terms;
  const __m256i keys = _mm256_set1_epi32(static_cast<int32_t>(key)), low = _mm256_set1_epi32(0xFFFF);
  const __m256i emptyBelow = _mm256_set1_epi32(0xFFFF);
  const __m256i keep = _mm256_set1_epi32(static_cast<int32_t>(ps.keep)), top = _mm256_set1_epi32(static_cast<int32_t>(ps.top));
  const __m128i s0 = _mm_cvtsi32_si128(ps.shift[0]), s1 = _mm_cvtsi32_si128(ps.shift[1]), s2 = _mm_cvtsi32_si128(ps.shift[2]);
  size_t t = 0;
  for (; t + 8 <= m; t += 8) {
    __m256i rg = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w.from.rg + t));
    __m256i bk = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w.from.bk + t));
    for (size_t i = 1, at = t + w.step; i < terms; ++i, at += w.step) {
      rg = _mm256_add_epi32(rg, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w.from.rg + at)));
      bk = _mm256_add_epi32(bk, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w.from.bk + at)));
    }
    __m256i p;
    if constexpr (sizeof(T) == 4) p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(centre + t));
    else p = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(centre + t)));
    const __m256i take = _mm256_andnot_si256(UncountedAvx2<T, Count>(p, keys), _mm256_cmpgt_epi32(bk, emptyBelow));
    if (_mm256_testz_si256(take, take)) continue;  // eight centres that draw nothing
    const __m256 reciprocal = CountReciprocalAvx2(bk);
    const __m256i r = HalfAverageAvx2(_mm256_and_si256(rg, low), reciprocal),
                  g = HalfAverageAvx2(_mm256_srli_epi32(rg, 16), reciprocal),
                  b = HalfAverageAvx2(_mm256_and_si256(bk, low), reciprocal);
    __m256i o;
    if constexpr (sizeof(T) == 4) o = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(out + t));
    else o = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(out + t)));
    __m256i value;
    if constexpr (sizeof(T) == 4) {
      value = _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi32(r, 16), _mm256_slli_epi32(g, 8)), b);
      value = _mm256_or_si256(value, _mm256_or_si256(_mm256_and_si256(o, keep), top));
    } else {
      value = _mm256_or_si256(_mm256_or_si256(_mm256_sll_epi32(r, s0), _mm256_sll_epi32(g, s1)),
                              _mm256_or_si256(_mm256_sll_epi32(b, s2), top));
    }
    const __m256i result = _mm256_blendv_epi8(o, value, take);
    if constexpr (sizeof(T) == 4) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + t), result);
    } else {
      const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi32(result, result), 0x08);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + t), _mm256_castsi256_si128(packed));
    }
  }
  return t;
}

// Ones in the 16 lanes whose pixel (a 16-bit one widened, or a 32-bit one) counts.
template <class T, int Count>
DD_FX_AVX512 inline __mmask16 CountedAvx512(__m512i p, __m512i keys) {
  if constexpr (Count == kCountAll) return 0xFFFF;
  else if constexpr (Count == kCountUnlessKey) return _mm512_cmpneq_epi32_mask(p, keys);
  else if constexpr (sizeof(T) == 2) return _mm512_test_epi32_mask(p, _mm512_set1_epi32(0xA000));
  else return _mm512_test_epi32_mask(p, _mm512_set1_epi32(static_cast<int32_t>(0xFF000000u)));
}

// SwapRowPlanes32 sixteen pixels at a time: the pixels that do not count are left out by masked
// adds. Returns how many of the n it did.
template <int Count>
DD_FX_AVX512 size_t SwapRowPlanes32Avx512(const uint32_t* newIn, const uint32_t* oldIn, size_t n, PlaneColumns col,
                                          uint32_t key) {
  const __m512i keys = _mm512_set1_epi32(static_cast<int32_t>(key));
  // Red to the low half of each word, green to the high half.
  const __m512i redGreen = _mm512_set4_epi32(static_cast<int32_t>(0x800D800Eu), static_cast<int32_t>(0x8009800Au),
                                             static_cast<int32_t>(0x80058006u), static_cast<int32_t>(0x80018002u));
  const __m512i blue = _mm512_set1_epi32(0xFF), one = _mm512_set1_epi32(0x10000);
  size_t k = 0;
  for (; k + 16 <= n; k += 16) {
    const __m512i pn = _mm512_loadu_si512(newIn + k), po = _mm512_loadu_si512(oldIn + k);
    const __mmask16 on = CountedAvx512<uint32_t, Count>(pn, keys), oo = CountedAvx512<uint32_t, Count>(po, keys);
    __m512i rg = _mm512_loadu_si512(col.rg + k), bk = _mm512_loadu_si512(col.bk + k);
    rg = _mm512_mask_add_epi32(rg, on, rg, _mm512_shuffle_epi8(pn, redGreen));
    rg = _mm512_mask_sub_epi32(rg, oo, rg, _mm512_shuffle_epi8(po, redGreen));
    bk = _mm512_mask_add_epi32(bk, on, bk, _mm512_ternarylogic_epi32(pn, blue, one, 0xEA));
    bk = _mm512_mask_sub_epi32(bk, oo, bk, _mm512_ternarylogic_epi32(po, blue, one, 0xEA));
    _mm512_storeu_si512(col.rg + k, rg);
    _mm512_storeu_si512(col.bk + k, bk);
  }
  return k;
}

// Ones in the 32 lanes whose 16-bit pixel counts.
template <int Count>
DD_FX_AVX512 inline __mmask32 Counted16Avx512(__m512i p, __m512i keys, __m512i clearBits) {
  if constexpr (Count == kCountAll) return 0xFFFFFFFFu;
  else if constexpr (Count == kCountUnlessKey) return _mm512_cmpneq_epi16_mask(p, keys);
  else return _mm512_test_epi16_mask(p, clearBits);
}

// Word permutes' indices over a pair of vectors: word i of the first and word i of the second side by
// side (the first sixteen words of each), and the even words of both in order.
alignas(64) constexpr uint16_t kPairLow[32] = {0, 32, 1, 33, 2, 34, 3, 35, 4, 36, 5, 37, 6, 38, 7, 39,
                                               8, 40, 9, 41, 10, 42, 11, 43, 12, 44, 13, 45, 14, 46, 15, 47};
alignas(64) constexpr uint16_t kEvenWords[32] = {0,  2,  4,  6,  8,  10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30,
                                                 32, 34, 36, 38, 40, 42, 44, 46, 48, 50, 52, 54, 56, 58, 60, 62};

// Byte permutes of the words whose high bytes hold quotients: kRedBlueHigh takes word t's high byte
// of blue (the second operand) and of red (the first) into word t; kPixelBytes then makes pixels
// 0..15 (and from 64 on, 16..31) of those words and green's high bytes (the second operand).
alignas(64) constexpr auto kRedBlueHigh = [] {
  std::array<uint8_t, 64> at{};
  for (int t = 0; t < 32; ++t) at[2 * t] = static_cast<uint8_t>(64 + 2 * t + 1), at[2 * t + 1] = static_cast<uint8_t>(2 * t + 1);
  return at;
}();
alignas(64) constexpr auto kPixelBytes = [] {
  std::array<uint8_t, 128> at{};
  for (int t = 0; t < 32; ++t) {
    at[4 * t] = static_cast<uint8_t>(2 * t), at[4 * t + 1] = static_cast<uint8_t>(64 + 2 * t + 1);
    at[4 * t + 2] = static_cast<uint8_t>(2 * t + 1);
  }
  return at;
}();

// SwapRowPlanes16 thirty-two pixels at a time: channels cut out in 16-bit lanes and interleaved
// into the planes' words, added where the pixel counts. Returns how many of the n it did.
template <int Count>
DD_FX_AVX512 size_t SwapRowPlanes16Avx512(const uint16_t* newIn, const uint16_t* oldIn, size_t n, PlaneColumns col,
                                          const BlurColumns& c) {
  const int s0 = c.shift[0], s1 = c.shift[1], s2 = c.shift[2];
  const uint16_t m0 = static_cast<uint16_t>(c.mask[0]), m1 = static_cast<uint16_t>(c.mask[1]),
                 m2 = static_cast<uint16_t>(c.mask[2]);
  const __m512i keys = _mm512_set1_epi16(static_cast<int16_t>(c.key)), clearBits = _mm512_set1_epi16(static_cast<int16_t>(0xA000));
  const __m512i ones = _mm512_set1_epi16(1);
  // Word i of a and word i of b side by side: lanes 0-15 in `low`, 16-31 in `high`.
  alignas(64) static constexpr uint16_t kHigh[32] = {16, 48, 17, 49, 18, 50, 19, 51, 20, 52, 21, 53, 22, 54, 23, 55,
                                                     24, 56, 25, 57, 26, 58, 27, 59, 28, 60, 29, 61, 30, 62, 31, 63};
  const __m512i low = _mm512_load_si512(kPairLow), high = _mm512_load_si512(kHigh);
  size_t k = 0;
  for (; k + 32 <= n; k += 32) {
    Halves32 pn, po;
    std::memcpy(&pn, newIn + k, sizeof pn);
    std::memcpy(&po, oldIn + k, sizeof po);
    const __mmask32 on = Counted16Avx512<Count>(reinterpret_cast<__m512i>(pn), keys, clearBits),
                   oo = Counted16Avx512<Count>(reinterpret_cast<__m512i>(po), keys, clearBits);
    const __m512i rn = reinterpret_cast<__m512i>((pn >> s0) & m0), gn = reinterpret_cast<__m512i>((pn >> s1) & m1),
                  bn = reinterpret_cast<__m512i>((pn >> s2) & m2);
    const __m512i ro = reinterpret_cast<__m512i>((po >> s0) & m0), go = reinterpret_cast<__m512i>((po >> s1) & m1),
                  bo = reinterpret_cast<__m512i>((po >> s2) & m2);
    for (size_t half = 0; half < 2; ++half) {
      const __m512i at = half ? high : low;
      const __mmask16 hn = static_cast<__mmask16>(on >> (16 * half)), ho = static_cast<__mmask16>(oo >> (16 * half));
      uint32_t* rgAt = col.rg + k + 16 * half;
      uint32_t* bkAt = col.bk + k + 16 * half;
      __m512i rg = _mm512_loadu_si512(rgAt), bk = _mm512_loadu_si512(bkAt);
      rg = _mm512_mask_add_epi32(rg, hn, rg, _mm512_permutex2var_epi16(rn, at, gn));
      rg = _mm512_mask_sub_epi32(rg, ho, rg, _mm512_permutex2var_epi16(ro, at, go));
      bk = _mm512_mask_add_epi32(bk, hn, bk, _mm512_permutex2var_epi16(bn, at, ones));
      bk = _mm512_mask_sub_epi32(bk, ho, bk, _mm512_permutex2var_epi16(bo, at, ones));
      _mm512_storeu_si512(rgAt, rg);
      _mm512_storeu_si512(bkAt, bk);
    }
  }
  return k;
}

// Thirty-two words from[0..32) in two halves.
DD_FX_AVX512 inline void LoadPair(const uint32_t* from, __m512i& first, __m512i& second) {
  first = _mm512_loadu_si512(from), second = _mm512_loadu_si512(from + 16);
}

// sum / count in each 16-bit lane (see WordAverages): (mulhi(s, M) + s + 1) / 2 >> e.
DD_FX_AVX512 inline Halves32 WordQuotients(__m512i sum, __m512i scale, __m512i shift) {
  return reinterpret_cast<Halves32>(_mm512_srlv_epi16(_mm512_avg_epu16(_mm512_mulhi_epu16(sum, scale), sum), shift));
}

// sum / count in each 16-bit lane of windows of at most 16 pixels (see WordAverages): mulhi(s, M), or
// s itself where `single` (a count of 1) is all ones: A | (B & C).
DD_FX_AVX512 inline Halves32 SmallQuotients(__m512i sum, __m512i scale, __m512i single) {
  return reinterpret_cast<Halves32>(_mm512_ternarylogic_epi32(_mm512_mulhi_epu16(sum, scale), sum, single, 0xF8));
}

struct AllValid;

// Thirty-two lanes' mask as two of sixteen, as 32-bit pixels' stores take them.
struct Masks16 {
  __mmask16 low, high;
};

// The averages of thirty-two windows in 16-bit lanes, stored where they are taken. Each sum s of
// count c (at most 255 c) is divided as q = (mulhi(s, M) + s + 1) / 2 >> e, a multiply by a 17-bit
// reciprocal 1 + M / 2^16 of 2^(e + 1) / c, with e = floor(log2 c) and M = 2^(17 + e) / c - 2^16
// rounded down (2^16 - 1 where c is a power of two), which every count up to 256 and every sum up
// to 255 times it divides exactly (Exact checks it while compiling). M and e come from tables by word
// permutes: one of 64 entries each when every window counts fewer than 64 pixels (`wide` false),
// else four and two selects for M, and e = 6 or 7 where c >= 64 (8 for 256, the tables' entry 0).
// Windows of at most 16 pixels (`small`) take q = mulhi(s, M) with M = 2^16 / c rounded up: with
// s = q c + r (r < c) and M c = 2^16 + e (e < c), s M / 2^16 = q + (r + s e / 2^16) / c, and
// s e <= 255 c (c - 1) < 2^16; a count of 1 takes the sum itself. Wider windows whose thirty-two
// counts all lie in 129..256 (most of them where more than half of each window counts) take
// q = (mulhi(s, M) + s) >> 8 with M = 2^24 / c - 2^16 rounded up, from one table of 128 entries
// (UpperExact checks it): the sum below 2^16 holds the quotient in its high byte, and there is no
// shift to look up. The centres that draw nothing are left by masked stores.
struct WordAverages {
  __m512i table[8], shifts[2], upper[4], low, high, lowBytes, six, seven, bit6, bit7, top;
  Halves32 topLow, topHigh;
  PackedStore ps;
  bool wide, small;

  // floor(log2 c) for c >= 1.
  static constexpr uint32_t log2(uint32_t c) {
    uint32_t e = 0;
    while (2u << e <= c) ++e;
    return e;
  }

  // Whether the quotients by the scales and shifts (e as the stores pick it) are s / c for every count
  // c up to 256 and sum s up to 255 c: a quotient never falls as s rises, so it is enough that it is
  // k at s = k c and k - 1 at s = k c - 1.
  static constexpr bool Exact(const std::array<uint16_t, 256>& scale, const std::array<uint16_t, 64>& shift) {
    for (uint32_t c = 1; c <= 256; ++c) {
      const uint32_t m = scale[c % 256], e = c % 256 >= 64 ? (c & 128 ? 7 : 6) : shift[c % 64];
      auto quotient = [&](uint32_t s) { return ((s * m >> 16) + s + 1) / 2 >> e; };
      for (uint32_t k = 1; k <= 255; ++k)
        if (quotient(k * c) != k || quotient(k * c - 1) != k - 1) return false;
    }
    return true;
  }

  // Whether (mulhi(s, M) + s) >> 8 with the upper scales (entry c % 128) is s / c for every count c in
  // 129..256 and sum s up to 255 c (checked as Exact does).
  static constexpr bool UpperExact(const std::array<uint16_t, 128>& scale) {
    for (uint32_t c = 129; c <= 256; ++c) {
      const uint32_t m = scale[c % 128];
      auto quotient = [&](uint32_t s) { return ((s * m >> 16) + s) >> 8; };
      for (uint32_t k = 1; k <= 255; ++k)
        if (quotient(k * c) != k || quotient(k * c - 1) != k - 1) return false;
    }
    return true;
  }

  // `most`: the most pixels a window counts.
  DD_FX_AVX512_VBMI WordAverages(PackedStore store, int64_t most) : ps(store), wide(most >= 64), small(most <= 16) {
    // Entry c % 256 of the scales, c % 64 of the shifts.
    alignas(64) static constexpr auto kScale = [] {
      std::array<uint16_t, 256> scale{};
      for (uint32_t c = 1; c <= 256; ++c) scale[c % 256] = static_cast<uint16_t>(std::min<uint32_t>((1u << (17 + log2(c))) / c - 65536, 65535));
      return scale;
    }();
    alignas(64) static constexpr auto kShift = [] {
      std::array<uint16_t, 64> shift{};
      for (uint32_t c = 1; c < 64; ++c) shift[c] = static_cast<uint16_t>(log2(c));
      shift[0] = 8;  // 256
      return shift;
    }();
    static_assert(Exact(kScale, kShift));
    alignas(64) static constexpr auto kUpper = [] {
      std::array<uint16_t, 128> scale{};
      for (uint32_t c = 129; c <= 256; ++c) scale[c % 128] = static_cast<uint16_t>(((1u << 24) + c - 1) / c - 65536);
      return scale;
    }();
    static_assert(UpperExact(kUpper));
    for (int i = 0; i < 4; ++i) upper[i] = _mm512_load_si512(kUpper.data() + 32 * i);
    for (int i = 0; i < 8; ++i) table[i] = _mm512_load_si512(kScale.data() + 32 * i);
    shifts[0] = _mm512_load_si512(kShift.data()), shifts[1] = _mm512_load_si512(kShift.data() + 32);
    if (small) {
      // M rounded up for the counts 2 to 31 (0 for 1), and all ones for a count of 1.
      alignas(64) static constexpr auto kExact = [] {
        std::array<uint16_t, 64> exact{};
        for (uint32_t c = 2; c < 32; ++c) exact[c] = static_cast<uint16_t>((65536 + c - 1) / c);
        exact[32 + 1] = 0xFFFF;
        return exact;
      }();
      table[0] = _mm512_load_si512(kExact.data()), table[1] = _mm512_load_si512(kExact.data() + 32);
    }
    low = _mm512_load_si512(kPairLow), high = _mm512_add_epi16(low, _mm512_set1_epi16(16));
    six = _mm512_set1_epi16(6), seven = _mm512_set1_epi16(7), bit6 = _mm512_set1_epi16(64), bit7 = _mm512_set1_epi16(128);
    lowBytes = _mm512_set1_epi32(static_cast<int32_t>(~ps.keep));
    topLow = static_cast<uint16_t>(ps.top) - Halves32{}, topHigh = static_cast<uint16_t>(ps.top >> 16) - Halves32{};
    top = _mm512_set1_epi32(static_cast<int32_t>(ps.top));
  }

  // Stores the averages of the sums r, g and b over the counts n at out[0..32) where `take` is set.
  template <class T>
  DD_FX_AVX512_VBMI void Store(T* out, __m512i r, __m512i g, __m512i b, __m512i n, __mmask32 take) const {
    const int kind = Kind();
    if (sizeof(T) == 4 && ps.keep) {
      if (kind == kSmallDivision) StoreAs<T, kSmallDivision, true>(out, r, g, b, n, take, take);
      else if (kind == kWideDivision) StoreAs<T, kWideDivision, true>(out, r, g, b, n, take, take);
      else StoreAs<T, kMiddleDivision, true>(out, r, g, b, n, take, take);
    } else {
      if (kind == kSmallDivision) StoreAs<T, kSmallDivision, false>(out, r, g, b, n, take, take);
      else if (kind == kWideDivision) StoreAs<T, kWideDivision, false>(out, r, g, b, n, take, take);
      else StoreAs<T, kMiddleDivision, false>(out, r, g, b, n, take, take);
    }
  }

  // The division Store takes: small, wide or neither.
  static constexpr int kSmallDivision = 0, kMiddleDivision = 1, kWideDivision = 2;
  int Kind() const { return small ? kSmallDivision : wide ? kWideDivision : kMiddleDivision; }

  // Stores the 32-bit pixels v0 and v1 at out[0..32) where `take` is set (StoreAs's take and valid),
  // with Keep the destination's top byte kept.
  template <bool Keep, class Take, class Valid>
  [[gnu::always_inline]] DD_FX_AVX512_VBMI inline void StorePixels(uint32_t* out, __m512i v0, __m512i v1, Take take, Valid valid) const {
    __mmask16 k0, k1;
    if constexpr (std::is_same_v<Take, Masks16>) {
      k0 = take.low, k1 = take.high;
    } else {
      k0 = static_cast<__mmask16>(take), k1 = static_cast<__mmask16>(take >> 16);
    }
    if constexpr (Keep) {
      // The destination's top byte kept: the other three bytes merged into what it holds (B ? A : C).
      __m512i d0, d1;
      if constexpr (std::is_same_v<Valid, AllValid>) {
        d0 = _mm512_loadu_si512(out), d1 = _mm512_loadu_si512(out + 16);
      } else {
        const __mmask32 lanes = valid;
        d0 = _mm512_maskz_loadu_epi32(static_cast<__mmask16>(lanes), out);
        d1 = _mm512_maskz_loadu_epi32(static_cast<__mmask16>(lanes >> 16), out + 16);
      }
      v0 = _mm512_ternarylogic_epi32(v0, lowBytes, d0, 0xE2), v1 = _mm512_ternarylogic_epi32(v1, lowBytes, d1, 0xE2);
    }
    _mm512_mask_storeu_epi32(out, k0, v0);
    _mm512_mask_storeu_epi32(out + 16, k1, v1);
  }

  // Store with the division (Div) and whether the destination's top byte stays (Keep, 32-bit pixels,
  // whose top is then 0) fixed while compiling. `valid`: the lanes that may be read at out (all of
  // them when it is AllValid), at least those of take.
  template <class T, int Div, bool Keep, class Take, class Valid>
  [[gnu::always_inline]] DD_FX_AVX512_VBMI inline void StoreAs(T* out, __m512i r, __m512i g, __m512i b, __m512i n, Take take, Valid valid) const {
    Halves32 qr, qg, qb;
    // 32-bit pixels' green | blue words, green's quotient in the high byte.
    [[maybe_unused]] Halves32 greenBlue;
    if constexpr (Div == kSmallDivision) {
      const __m512i scale = _mm512_permutexvar_epi16(n, table[0]), single = _mm512_permutexvar_epi16(n, table[1]);
      qr = SmallQuotients(r, scale, single), qg = SmallQuotients(g, scale, single), qb = SmallQuotients(b, scale, single);
      greenBlue = (qg << 8) | qb;
    } else if (Div == kWideDivision && _mm512_cmpge_epu16_mask(_mm512_sub_epi16(n, _mm512_set1_epi16(129)), bit7) == 0) {
      const __m512i scale = _mm512_mask_blend_epi16(_mm512_test_epi16_mask(n, bit6), _mm512_permutex2var_epi16(upper[0], n, upper[1]),
                                                    _mm512_permutex2var_epi16(upper[2], n, upper[3]));
      auto sum = [&](__m512i s) DD_FX_AVX512_VBMI { return _mm512_add_epi16(_mm512_mulhi_epu16(s, scale), s); };
      const __m512i tr = sum(r), tg = sum(g), tb = sum(b);
      if constexpr (sizeof(T) == 4) {
        // The quotients' bytes gathered into pixels by byte permutes: red and blue into one register,
        // then each half of the pixels from it and green.
        const __m512i rb = _mm512_permutex2var_epi8(tr, _mm512_load_si512(kRedBlueHigh.data()), tb);
        __m512i v0 = _mm512_permutex2var_epi8(rb, _mm512_load_si512(kPixelBytes.data()), tg),
                v1 = _mm512_permutex2var_epi8(rb, _mm512_load_si512(kPixelBytes.data() + 64), tg);
        if constexpr (!Keep) {
          // The top byte set (A & B | C).
          const __m512i rgb = _mm512_set1_epi32(0xFFFFFF);
          v0 = _mm512_ternarylogic_epi32(v0, rgb, top, 0xEA), v1 = _mm512_ternarylogic_epi32(v1, rgb, top, 0xEA);
        }
        StorePixels<Keep>(out, v0, v1, take, valid);
        return;
      } else {
        qr = reinterpret_cast<Halves32>(_mm512_srli_epi16(tr, 8)), qg = reinterpret_cast<Halves32>(_mm512_srli_epi16(tg, 8));
        qb = reinterpret_cast<Halves32>(_mm512_srli_epi16(tb, 8));
      }
    } else {
      __m512i scale = _mm512_permutex2var_epi16(table[0], n, table[1]);
      __m512i shift = _mm512_permutex2var_epi16(shifts[0], n, shifts[1]);
      if constexpr (Div == kWideDivision) {
        const __m512i s64 = _mm512_permutex2var_epi16(table[2], n, table[3]);
        const __m512i s128 = _mm512_permutex2var_epi16(table[4], n, table[5]);
        const __m512i s192 = _mm512_permutex2var_epi16(table[6], n, table[7]);
        const __mmask32 b6 = _mm512_test_epi16_mask(n, bit6), b7 = _mm512_test_epi16_mask(n, bit7);
        scale = _mm512_mask_blend_epi16(b7, _mm512_mask_blend_epi16(b6, scale, s64), _mm512_mask_blend_epi16(b6, s128, s192));
        shift = _mm512_mask_mov_epi16(_mm512_mask_mov_epi16(shift, b6, six), b7, seven);
      }
      qr = WordQuotients(r, scale, shift), qb = WordQuotients(b, scale, shift);
      if constexpr (sizeof(T) == 4) {
        // Green's halved sum shifted left by 8 - e rather than right by e: its quotient lands in the
        // high byte (the halved sum is below 2^(e + 8)), over bits of the fraction that are cleared.
        const __m512i up = _mm512_sub_epi16(_mm512_set1_epi16(8), shift);
        const __m512i high = _mm512_sllv_epi16(_mm512_avg_epu16(_mm512_mulhi_epu16(g, scale), g), up);
        greenBlue = reinterpret_cast<Halves32>(
            _mm512_ternarylogic_epi32(high, _mm512_set1_epi16(static_cast<int16_t>(0xFF00)), reinterpret_cast<__m512i>(qb), 0xEA));
      } else {
        qg = WordQuotients(g, scale, shift);
      }
    }
    if constexpr (sizeof(T) == 4) {
      // Words green | blue and red | top, interleaved into pixels.
      const __m512i gb = reinterpret_cast<__m512i>(greenBlue | topLow);
      const __m512i rt = Keep ? reinterpret_cast<__m512i>(qr) : reinterpret_cast<__m512i>(qr | topHigh);
      StorePixels<Keep>(out, _mm512_permutex2var_epi16(gb, low, rt), _mm512_permutex2var_epi16(gb, high, rt), take, valid);
    } else {
      const Halves32 value = (qr << ps.shift[0]) | (qg << ps.shift[1]) | (qb << ps.shift[2]) | topLow;
      _mm512_mask_storeu_epi16(out, take, reinterpret_cast<__m512i>(value));
    }
  }
};

// Which of the thirty-two centres from `centre` on count (all where nothing is left out), of those
// set in `valid` (the others are not read; all of them when it is AllValid).
template <class T, int Count, class Valid>
DD_FX_AVX512 inline __mmask32 CentresCounted(const T* centre, uint32_t key, Valid valid) {
  constexpr bool all = std::is_same_v<Valid, AllValid>;
  if constexpr (Count == kCountAll) {
    return valid;
  } else if constexpr (sizeof(T) == 4) {
    const __m512i keys = _mm512_set1_epi32(static_cast<int32_t>(key));
    const __mmask32 lanes = valid;
    const __mmask16 c0 = CountedAvx512<T, Count>(all ? _mm512_loadu_si512(centre)
                                                     : _mm512_maskz_loadu_epi32(static_cast<__mmask16>(lanes), centre), keys),
                    c1 = CountedAvx512<T, Count>(all ? _mm512_loadu_si512(centre + 16)
                                                     : _mm512_maskz_loadu_epi32(static_cast<__mmask16>(lanes >> 16), centre + 16), keys);
    return all ? _mm512_kunpackw(c1, c0) : _mm512_kunpackw(c1, c0) & lanes;
  } else {
    const __mmask32 lanes = valid;
    const __mmask32 counted = Counted16Avx512<Count>(all ? _mm512_loadu_si512(centre) : _mm512_maskz_loadu_epi16(lanes, centre),
                                                     _mm512_set1_epi16(static_cast<int16_t>(key)),
                                                     _mm512_set1_epi16(static_cast<int16_t>(0xA000)));
    return all ? counted : counted & lanes;
  }
}

// CentresCounted of 32-bit pixels in two halves.
template <int Count, class Valid>
DD_FX_AVX512 inline Masks16 CentreHalvesCounted(const uint32_t* centre, uint32_t key, Valid valid) {
  constexpr bool all = std::is_same_v<Valid, AllValid>;
  const __mmask32 lanes = valid;
  const __mmask16 low = static_cast<__mmask16>(lanes), high = static_cast<__mmask16>(lanes >> 16);
  if constexpr (Count == kCountAll) {
    return {low, high};
  } else {
    const __m512i keys = _mm512_set1_epi32(static_cast<int32_t>(key));
    const __mmask16 c0 = CountedAvx512<uint32_t, Count>(all ? _mm512_loadu_si512(centre) : _mm512_maskz_loadu_epi32(low, centre), keys),
                    c1 = CountedAvx512<uint32_t, Count>(all ? _mm512_loadu_si512(centre + 16) : _mm512_maskz_loadu_epi32(high, centre + 16), keys);
    if constexpr (all) return {c0, c1};
    else return {static_cast<__mmask16>(c0 & low), static_cast<__mmask16>(c1 & high)};
  }
}

// StorePlaneRowAvx2 thirty-two pixels at a time, with the averages taken in 16-bit lanes (the
// window sums' halves gathered into planes of red, green, blue and count). Returns how many of the m
// it did.
template <class T, int Count, size_t Terms>
DD_FX_AVX512_VBMI size_t StorePlaneRowWords(T* out, const T* centre, const WindowSteps& w, size_t m, uint32_t key,
                                       PackedStore ps, int64_t most) {
  const size_t terms = Terms ? Terms : w.terms;
  const WordAverages averages(ps, most);
  const __m512i even = _mm512_load_si512(kEvenWords), odd = _mm512_add_epi16(even, _mm512_set1_epi16(1));
  size_t t = 0;
  for (; t + 32 <= m; t += 32) {
    __m512i rg0, rg1, bk0, bk1;
    LoadPair(w.from.rg + t, rg0, rg1);
    LoadPair(w.from.bk + t, bk0, bk1);
    for (size_t i = 1, at = t + w.step; i < terms; ++i, at += w.step) {
      __m512i a, b;
      LoadPair(w.from.rg + at, a, b);
      rg0 = _mm512_add_epi32(rg0, a), rg1 = _mm512_add_epi32(rg1, b);
      LoadPair(w.from.bk + at, a, b);
      bk0 = _mm512_add_epi32(bk0, a), bk1 = _mm512_add_epi32(bk1, b);
    }
    const __m512i n = _mm512_permutex2var_epi16(bk0, odd, bk1);
    // A centre that counts lies in its own window, whose count is then at least 1.
    const __mmask32 take = CentresCounted<T, Count>(centre + t, key, 0xFFFFFFFFu);
    if (take == 0) continue;  // thirty-two centres that draw nothing
    averages.Store(out + t, _mm512_permutex2var_epi16(rg0, even, rg1), _mm512_permutex2var_epi16(rg0, odd, rg1),
                   _mm512_permutex2var_epi16(bk0, even, bk1), n, take);
  }
  return t;
}

// Column sums of windows of at most 256 pixels in four planes of 16-bit words: red, green, blue and
// the count (each sum of a window's columns stays below 2^16).
struct WordPlanes {
  uint16_t* plane[4];
};

// Every one of thirty-two lanes, known while compiling (a __mmask32 in its place gives the lanes).
struct AllValid {
  operator __mmask32() const { return 0xFFFFFFFFu; }
};

// Whether the blur over windows of at most 256 pixels keeps which pixels of each row count, from when
// the row enters the window for when it leaves and for its centres (BlurRowsWords), rather than
// testing the pixels again: for 32-bit pixels with the colour key, whose thirty-two take two compares.
// Direct3D's alpha is tested on thirty-two words at once, and so are 16-bit pixels: there the kept
// bits cost as much as the tests they save.
template <class T, int Count>
constexpr bool kKeptCounts = sizeof(T) == 4 && Count == kCountUnlessKey;

// Whether ChannelWords reads a pixel that does not count as 0 in every channel (32-bit pixels tested
// as whole pixels); else its channels are left as they are, and the planes' masked adds leave them out.
template <class T, int Count>
constexpr bool kZeroedChannels = sizeof(T) == 4 && Count != kCountUnlessClear;

// The channels of the thirty-two pixels from `in` on in 16-bit lanes (16-bit pixels' at the shifts
// and maxima of c), of those set in `valid` (the others are not read and read as 0). Returns which of
// them count (see kZeroedChannels for the channels of those that do not): with Known (32-bit pixels
// with the colour key), `known`, which pixels count as tested when the row entered, and no test.
template <class T, int Count, bool Known = false, class Valid>
DD_FX_AVX512 inline __mmask32 ChannelWords(const T* in, Valid valid, const BlurColumns& c, __m512i* ch,
                                           __mmask32 known = 0) {
  constexpr bool all = std::is_same_v<Valid, AllValid>;
  if constexpr (sizeof(T) == 4) {
    __m512i p0 = all ? _mm512_loadu_si512(in) : _mm512_maskz_loadu_epi32(static_cast<__mmask16>(valid), in),
            p1 = all ? _mm512_loadu_si512(in + 16) : _mm512_maskz_loadu_epi32(static_cast<__mmask16>(valid >> 16), in + 16);
    // Each pixel read once: without this the compiler reads the pixels again for each permute (as its
    // operand, and for the register the permute overwrites), which costs more than copying registers.
    asm("" : "+v"(p0), "+v"(p1));
    // The pixels' low words (green and blue) and high words (the top byte and red), in order: zero
    // where the pixel is the key (tested on whole pixels), and for Direct3D's alpha left as they are,
    // the pixels that count being those whose high word's top byte is not 0 (one test of 32 words).
    const __m512i even = _mm512_load_si512(kEvenWords), odd = _mm512_add_epi16(even, _mm512_set1_epi16(1));
    __mmask32 on;
    __m512i gbWords, arWords;
    if constexpr (Count == kCountUnlessClear) {
      gbWords = _mm512_permutex2var_epi16(p0, even, p1), arWords = _mm512_permutex2var_epi16(p0, odd, p1);
      on = _mm512_test_epi16_mask(arWords, _mm512_set1_epi16(static_cast<int16_t>(0xFF00))) & valid;
    } else {
      if constexpr (Known) {
        on = known;
      } else {
        const __m512i keys = _mm512_set1_epi32(static_cast<int32_t>(c.key));
        on = _mm512_kunpackw(CountedAvx512<uint32_t, Count>(p1, keys), CountedAvx512<uint32_t, Count>(p0, keys)) & valid;
      }
      gbWords = _mm512_maskz_permutex2var_epi16(on, p0, even, p1), arWords = _mm512_maskz_permutex2var_epi16(on, p0, odd, p1);
    }
    const Halves32 gb = reinterpret_cast<Halves32>(gbWords), ar = reinterpret_cast<Halves32>(arWords);
    ch[0] = reinterpret_cast<__m512i>(ar & 0xFF), ch[1] = reinterpret_cast<__m512i>(gb >> 8);
    ch[2] = reinterpret_cast<__m512i>(gb & 0xFF);
    return on;
  } else {
    const __m512i raw = all ? _mm512_loadu_si512(in) : _mm512_maskz_loadu_epi16(valid, in);
    const __mmask32 on = Counted16Avx512<Count>(raw, _mm512_set1_epi16(static_cast<int16_t>(c.key)),
                                                _mm512_set1_epi16(static_cast<int16_t>(0xA000))) &
                         valid;
    const Halves32 p = reinterpret_cast<Halves32>(raw);
    for (int k = 0; k < 3; ++k) ch[k] = reinterpret_cast<__m512i>((p >> c.shift[k]) & static_cast<uint16_t>(c.mask[k]));
    return on;
  }
}

// SwapRowWords for the thirty-two columns from k on. Channels read as 0 where the pixel does not
// count: each channel's plane takes the difference of the row entering and the row leaving in one
// add, the count plane the two masks. Else each plane takes the channels of the row entering by an
// add and those of the row leaving by a subtract, both masked to the pixels that count. With
// kKeptCounts, the entering row's mask of the block goes to word k / 32 of `enter` and the leaving
// row's comes from that of `leave`.
template <class T, int Count, bool Add, bool TakeOff, class Valid>
DD_FX_AVX512 inline void SwapBlockWords(const T* newIn, const T* oldIn, WordPlanes to, size_t k, const BlurColumns& c,
                                        Valid valid, uint32_t* enter, const uint32_t* leave) {
  const __m512i ones = _mm512_set1_epi16(1);
  __m512i chNew[3], chOld[3];
  __mmask32 on = 0, oo = 0;
  if constexpr (Add) {
    on = ChannelWords<T, Count>(newIn, valid, c, chNew);
    if constexpr (kKeptCounts<T, Count>) enter[k / 32] = on;
  }
  if constexpr (TakeOff) {
    if constexpr (kKeptCounts<T, Count>) oo = ChannelWords<T, Count, true>(oldIn, valid, c, chOld, leave[k / 32]);
    else oo = ChannelWords<T, Count>(oldIn, valid, c, chOld);
  }
  for (int p = 0; p < 4; ++p) {
    uint16_t* at = to.plane[p] + k;
    if (kZeroedChannels<T, Count> && p < 3) {
      if constexpr (Add && TakeOff)
        _mm512_store_si512(at, _mm512_add_epi16(_mm512_load_si512(at), _mm512_sub_epi16(chNew[p], chOld[p])));
      else if constexpr (Add) _mm512_store_si512(at, _mm512_add_epi16(_mm512_load_si512(at), chNew[p]));
      else _mm512_store_si512(at, _mm512_sub_epi16(_mm512_load_si512(at), chOld[p]));
      continue;
    }
    __m512i v = _mm512_load_si512(at);
    if constexpr (Add) v = _mm512_mask_add_epi16(v, on, v, p < 3 ? chNew[p] : ones);
    if constexpr (TakeOff) v = _mm512_mask_sub_epi16(v, oo, v, p < 3 ? chOld[p] : ones);
    _mm512_store_si512(at, v);
  }
}

// Adds the row newIn (with Add) to the word planes' first n columns and takes the row oldIn off
// (with TakeOff), thirty-two pixels at a time, the last ones under a mask. The planes' words are
// read and written 64 bytes at a time. With kKeptCounts, which of newIn's pixels count is kept in
// `enter` (a bit for each, 32 to a word) and oldIn's is read from `leave`, kept when it entered.
template <class T, int Count, bool Add, bool TakeOff>
DD_FX_AVX512 void SwapRowWords(const T* newIn, const T* oldIn, size_t n, WordPlanes to, const BlurColumns& columns,
                               uint32_t* enter, const uint32_t* leave) {
  // A copy the planes' stores cannot reach (through `columns` they might, as far as the compiler
  // knows, which would then read the key again for every block).
  const BlurColumns c = columns;
  const size_t whole = n & ~size_t{31};
  for (size_t k = 0; k < whole; k += 32)
    SwapBlockWords<T, Count, Add, TakeOff>(newIn + k, oldIn + k, to, k, c, AllValid{}, enter, leave);
  if (whole < n)
    SwapBlockWords<T, Count, Add, TakeOff>(newIn + whole, oldIn + whole, to, whole, c,
                                           static_cast<__mmask32>((uint64_t{1} << (n - whole)) - 1), enter, leave);
}

// The lanes of the block of thirty-two from t on that lie below m.
inline __mmask32 BlockLanes(size_t m, size_t t) {
  return m - t >= 32 ? 0xFFFFFFFFu : static_cast<__mmask32>((uint64_t{1} << (m - t)) - 1);
}

// Which of the thirty-two centres of block j count, of those set in `valid` (all of them when it is
// AllValid): with kKeptCounts word j of `counted`, the bits kept when the centres' row entered (the
// first centre's in bit 0 of word 0), else tested at `centre`. 32-bit pixels' in two halves, as
// their stores take them.
template <class T, int Count, class Valid>
DD_FX_AVX512 inline auto CentresOf(const T* centre, uint32_t key, const uint32_t* counted, size_t j, Valid valid) {
  if constexpr (!kKeptCounts<T, Count>) {
    if constexpr (sizeof(T) == 4) return CentreHalvesCounted<Count>(centre + 32 * j, key, valid);
    else return CentresCounted<T, Count>(centre + 32 * j, key, valid);
  } else {
    // Each half straight from memory into a mask register.
    __mmask16* at = reinterpret_cast<__mmask16*>(const_cast<uint32_t*>(counted + j));
    const __mmask16 low = _load_mask16(at), high = _load_mask16(at + 1);
    const __mmask32 lanes = valid;
    if constexpr (std::is_same_v<Valid, AllValid>) return Masks16{low, high};
    else return Masks16{static_cast<__mmask16>(low & lanes), static_cast<__mmask16>(high & (lanes >> 16))};
  }
}

// Whether any centre of CentresOf counts.
inline bool AnyCentre(__mmask32 take) { return take != 0; }
DD_FX_AVX512 inline bool AnyCentre(Masks16 take) { return !_kortestz_mask16_u8(take.low, take.high); }

// Stores a row of m averages whose windows are 2^L columns of the word planes from `from` on,
// thirty-two at a time: sums of two columns by two loads, then doubled in registers (L - 1 times,
// the sums staying below 2^16 in each word so that 32-bit adds do), in two sets of levels that take
// turns. Div and Keep: those of WordAverages::StoreAs. Which centres count: see CentresOf. A row
// none of whose centres count (a transparent band) costs the centre tests alone, and the blocks
// before its first counted centre are left out. The planes are read from 30 words before `from` to
// 32 (L + 1) words past from + m.
template <class T, int Count, int L, int Div, bool Keep>
DD_FX_AVX512_VBMI void StoreWindowWords(T* out, const T* centre, uint32_t key, const uint32_t* counted, WordPlanes from,
                                   size_t m, const WordAverages& shared) {
  size_t full = m / 32;
  size_t first = 0;
  while (first < full && !AnyCentre(CentresOf<T, Count>(centre, key, counted, first, AllValid{}))) ++first;
  if (first == full && (m % 32 == 0 || !AnyCentre(CentresOf<T, Count>(centre, key, counted, full, BlockLanes(m, 32 * full)))))
    return;  // a row that draws nothing
  out += 32 * first, centre += 32 * first, m -= 32 * first, full -= first;
  if constexpr (kKeptCounts<T, Count>) counted += first;
  for (auto& plane : from.plane) plane += 32 * first;
  // For the narrower windows a copy of the constants of its own, which the stores cannot reach: those
  // through `out` could change the shared one as far as the compiler knows, which then reads every
  // constant again (the wider windows' sums leave too few registers for the copy to gain).
  const WordAverages copy = shared;
  const WordAverages& averages = L <= 2 ? copy : shared;
  using Sums = DoublingSums<L - 1>;
  // Takes a block of the pair sums into `next` from `prev` (those of the block before); returns the
  // window sums of block k - (L - 1). Windows of two columns: block k of the pairs from the windows'
  // starts, a column before the centres. Wider ones: block k - 1 of the pairs from the centres, the
  // last doubling taken backwards to start each window bw columns early. Either way, where the
  // centres start on a 64-byte line, one load of each pair lies on a line and the other crosses
  // one (the wider windows' pairs read from their starts would both cross). Each other way measured
  // slower: cutting the pairs from aligned lines by permutes, keeping pair sums in the planes (the
  // row swaps then take a permute and an add for each plane and block), and a lead that starts the
  // windows on a line (the row swaps' loads then cross lines).
  auto push = [&](const Sums* prev, Sums* next, size_t k, __m512i* w) DD_FX_AVX512_VBMI __attribute__((always_inline)) {
#pragma GCC unroll 4
    for (int p = 0; p < 4; ++p) {
      const uint16_t* at = from.plane[p] + (L == 1 ? 0 : (ptrdiff_t{1} << (L - 1)) - 32) + 32 * static_cast<ptrdiff_t>(k);
      w[p] = next[p].template After<(L > 1)>(prev[p], _mm512_add_epi16(_mm512_loadu_si512(at), _mm512_loadu_si512(at + 1)));
    }
  };
  // Block j of the row from block j + L - 1 of the pair sums.
  auto store = [&](const Sums* prev, Sums* next, size_t j, auto valid) DD_FX_AVX512_VBMI __attribute__((always_inline)) {
    __m512i w[4];
    push(prev, next, j + L - 1, w);
    // A centre that counts counts at least 1 (its own pixel).
    const auto take = CentresOf<T, Count>(centre, key, counted, j, valid);
    if (AnyCentre(take)) averages.template StoreAs<T, Div, Keep>(out + 32 * j, w[0], w[1], w[2], w[3], take, valid);
  };
  const size_t blocks = (m + 31) / 32;
  auto row = [&](Sums* p, Sums* q) DD_FX_AVX512_VBMI __attribute__((always_inline)) {
    size_t j = 0;
    for (; j + 2 <= full; j += 2) store(p, q, j, AllValid{}), store(q, p, j + 1, AllValid{});
    [[maybe_unused]] Sums c[4], d[4];
    if constexpr (L >= 3) {
      // The wider windows' last blocks from levels worked out afresh from the pairs of block j - 1
      // on (the blocks before it left out), which leaves the loop's levels dead once it ends: the
      // loop then keeps them in the same registers from pair to pair.
      if (j == blocks) return;
      for (auto& s : c)
        for (auto& level : s.level) level = _mm512_setzero_si512();
      __m512i w[4];
      push(c, d, j, w);
      push(d, c, j + 1, w);
      if constexpr (L == 4) push(c, d, j + 2, w);
      p = L == 3 ? c : d, q = L == 3 ? d : c;
    }
    if (j < full) {
      store(p, q, j, AllValid{});
      if (full < blocks) store(q, p, full, BlockLanes(m, 32 * full));
    } else if (full < blocks) {
      store(p, q, full, BlockLanes(m, 32 * full));
    }
  };
  Sums a[4], b[4];
  for (auto& s : a)
    for (auto& level : s.level) level = _mm512_setzero_si512();
  __m512i w[4];
  if constexpr (L >= 2) push(a, b, 0, w);
  if constexpr (L >= 3) push(b, a, 1, w);
  if constexpr (L >= 4) push(a, b, 2, w);
  if constexpr (L % 2 == 1) row(a, b);
  else row(b, a);
}

#endif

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
    const uint32_t take = 0u - (Counted<uint32_t, Count>(centre[t], key) & static_cast<uint32_t>(count[t] != 0));
    out[t] = (value & take) | (o & ~take);
  }
}

#if defined(DD_FX_AVX2)
// StoreWindowWords for windows 2 bw columns wide, the division `kind` and whether the top byte stays.
template <class T, int Count>
DD_FX_AVX512_VBMI auto WindowStore(int bw, int kind, bool keep) {
  using Row = void (*)(T*, const T*, uint32_t, const uint32_t*, WordPlanes, size_t, const WordAverages&);
  auto forKeep = [&]<int L, int Div>() -> Row {
    if constexpr (sizeof(T) == 4) {
      if (keep) return StoreWindowWords<T, Count, L, Div, true>;
    }
    return StoreWindowWords<T, Count, L, Div, false>;
  };
  auto forKind = [&]<int L>() -> Row {
    switch (kind) {
      case WordAverages::kSmallDivision: return forKeep.template operator()<L, WordAverages::kSmallDivision>();
      case WordAverages::kWideDivision: return forKeep.template operator()<L, WordAverages::kWideDivision>();
      default: return forKeep.template operator()<L, WordAverages::kMiddleDivision>();
    }
  };
  switch (bw) {
    case 1: return forKind.template operator()<1>();
    case 2: return forKind.template operator()<2>();
    case 4: return forKind.template operator()<3>();
    default: return forKind.template operator()<4>();
  }
}

// The blur of BlurFromOther for windows 2 bw = 2, 4, 8 or 16 columns wide (of at most 256 pixels),
// read forwards and without the pair: column sums in word planes, padded so that every centre's
// window is 2 bw whole columns, and each row's window sums doubled in the loop that stores it.
template <class T, int Count>
DD_FX_AVX512_VBMI void BlurRowsWords(const cDDEffectLocks& locks, int x, int y, const DDSourceWalk& walk, int bw, int bh,
                                int j0, int j1, int a0, int a1, int b0, int b1, int c0, size_t m, const BlurColumns& cols,
                                PackedStore ps, int64_t most) {
  const size_t n = static_cast<size_t>(a1 - a0);
  // Each plane: a lead of at least bw words, the n columns, and room for the stores' reads past them.
  const size_t lead = (static_cast<size_t>(bw) + 31) & ~size_t{31};
  const size_t stride = (lead + n + 192 + 31) & ~size_t{31};
  static thread_local std::vector<uint16_t> t_words;
  t_words.assign(4 * stride + 32, 0);
  uint16_t* const base = t_words.data() + (-(reinterpret_cast<uintptr_t>(t_words.data()) / 2) & 31);
  WordPlanes col{}, windows{};
  const ptrdiff_t shift = ptrdiff_t{c0} - a0 - bw;  // the first centre's window
  for (size_t p = 0; p < 4; ++p) col.plane[p] = base + p * stride + lead, windows.plane[p] = col.plane[p] + shift;
  auto row = [&](int64_t j) { return DDRowOf<T>(locks.Src(), walk.Y(static_cast<int>(j))) + walk.X(a0); };
  auto inside = [&](int64_t j) { return j >= b0 && j < b1; };
  // With kKeptCounts, which pixels of each row in the window count, a bit for each column, kept from
  // when the row enters for when it leaves and for its centres: a ring of 2 bh + 1 rows, so that the
  // row entering (r - 1 + bh) takes the place of the one that left before the row leaving
  // (r - 1 - bh), and a row more for the centres' bits moved to the first centre's column where it is
  // not the first column. Each row's words hold n bits and one word more, read by those moves.
  const size_t words = (n + 31) / 32 + 1, ring = 2 * static_cast<size_t>(bh) + 1;
  static thread_local std::vector<uint32_t> t_counted;
  if constexpr (kKeptCounts<T, Count>) t_counted.assign((ring + 1) * words, 0);
  // Row `now`'s place in the ring, stepped with it (no division for each row): the rows asked for
  // lie within bh + 1 of it, one turn of the ring at most.
  int64_t now = j0;
  ptrdiff_t at = static_cast<ptrdiff_t>(static_cast<size_t>(j0) % ring);
  auto counted = [&](int64_t j) -> uint32_t* {
    if constexpr (!kKeptCounts<T, Count>) {
      return nullptr;
    } else {
      const ptrdiff_t slots = static_cast<ptrdiff_t>(ring), s = at + static_cast<ptrdiff_t>(j - now);
      return t_counted.data() + static_cast<size_t>(s < 0 ? s + slots : s >= slots ? s - slots : s) * words;
    }
  };
  for (int64_t j = std::max<int64_t>(int64_t{j0} - bh, b0); j < std::min<int64_t>(int64_t{j0} + bh, b1); ++j)
    SwapRowWords<T, Count, true, false>(row(j), nullptr, n, col, cols, counted(j), nullptr);
  const WordAverages averages(ps, most);
  const auto store = WindowStore<T, Count>(bw, averages.Kind(), sizeof(T) == 4 && ps.keep);
  // The centres' first column, c0, in the bits of the planes' columns from a0 on.
  const size_t centreBit = static_cast<size_t>(c0 - a0), centreWord = centreBit / 32, centreShift = centreBit % 32;
  for (int r = j0; r < j1; ++r) {
    if (r > j0) {
      now = r, at = at + 1 == static_cast<ptrdiff_t>(ring) ? 0 : at + 1;
      const int64_t entering = int64_t{r} - 1 + bh, leaving = int64_t{r} - 1 - bh;
      if (inside(entering) && inside(leaving))
        SwapRowWords<T, Count, true, true>(row(entering), row(leaving), n, col, cols, counted(entering), counted(leaving));
      else if (inside(entering)) SwapRowWords<T, Count, true, false>(row(entering), nullptr, n, col, cols, counted(entering), nullptr);
      else if (inside(leaving)) SwapRowWords<T, Count, false, true>(nullptr, row(leaving), n, col, cols, nullptr, counted(leaving));
    }
    if (r < b0 || r >= b1 || m == 0) continue;  // the centre's source point lies outside
    T* out = DDRowOf<T>(locks.Dst(), y + r) + x + c0;
    const T* centre = DDRowOf<T>(locks.Src(), walk.Y(r)) + walk.X(c0);
    const uint32_t* centres = counted(r);
    if constexpr (kKeptCounts<T, Count>) {
      if (centreBit != 0) {
        // The centres' bits moved down to bit 0, a word at a time.
        uint32_t* moved = t_counted.data() + ring * words;
        for (size_t i = 0; i + centreWord + 1 < words; ++i)
          moved[i] = static_cast<uint32_t>((uint64_t{centres[centreWord + i + 1]} << 32 | centres[centreWord + i]) >> centreShift);
        centres = moved;
      }
    }
    store(out, centre, cols.key, centres, windows, m, averages);
  }
}
#endif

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
  BlurColumns cols{};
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
  bool words = false;  // the word planes of BlurRowsWords in their place
#if defined(DD_FX_AVX2)
  words = packed && walk.dx == 1 && !op.Active() && (bw == 1 || bw == 2 || bw == 4 || bw == 8) && DDFxAvx512Vbmi();
#endif
  if (packed && !words) {
    // Sixteen words more than the windows reach: the vector loops read and write up to sixteen at a
    // time. Every plane starts on a 64-byte line, the column sums after `lead` words of padding, so
    // that the row swaps' loads and stores of sixteen words each touch one line.
    const size_t lead = (static_cast<size_t>(bw) + 15) & ~size_t{15};
    const size_t padded = (n + 2 * lead + 16 + 15) & ~size_t{15};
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
    if (!Counted<T, Count>(p, cols.key) || k == 0) return;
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
  PackedStore packedStore{};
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
  // Without the pair and read forwards: the stores eight pixels at a time.
  const bool vector = packed && walk.dx == 1 && !op.Active() && DDFxAvx2();
  // The most pixels a window counts (the averages' tables follow it).
  const int64_t most = int64_t{2} * bw * 2 * bh;
  if (words) {
    BlurRowsWords<T, Count>(locks, x, y, walk, bw, bh, j0, j1, a0, a1, b0, b1, c0, m, cols, packedStore, most);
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
        size_t done = 0;
#if defined(DD_FX_AVX2)
        if (walk.dx == 1 && DDFxAvx512()) {
          if constexpr (sizeof(T) == 4) done = SwapRowPlanes32Avx512<Count>(newIn, oldIn, n, col, cols.key);
          else done = SwapRowPlanes16Avx512<Count>(newIn, oldIn, n, col, cols);
          newIn += done, oldIn += done;
        }
#endif
        const PlaneColumns rest{col.rg + done, col.bk + done};
        if (done == n) {
          // all of the row swapped above
        } else if (sizeof(T) == 4 && walk.dx == 1)
          SwapRowPlanes32<Count>(reinterpret_cast<const uint32_t*>(newIn), reinterpret_cast<const uint32_t*>(oldIn),
                                 n - done, rest, cols.key);
        else if (walk.dx == 1)
          SwapRowPlanes16<Count>(reinterpret_cast<const uint16_t*>(newIn), reinterpret_cast<const uint16_t*>(oldIn),
                                 n - done, rest, cols);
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
      const WindowSteps steps =
          WindowPlaneSums({col.rg + shift, col.bk + shift}, m, 2 * static_cast<size_t>(bw), windowSums, windowSums2);
      const T* first = centre + walk.X(c0);
      size_t done = 0;
#if defined(DD_FX_AVX2)
      if (vector && DDFxAvx512Vbmi()) {
        switch (steps.terms) {
          case 2: done = StorePlaneRowWords<T, Count, 2>(out, first, steps, m, cols.key, packedStore, most); break;
          case 4: done = StorePlaneRowWords<T, Count, 4>(out, first, steps, m, cols.key, packedStore, most); break;
          default: done = StorePlaneRowWords<T, Count, 0>(out, first, steps, m, cols.key, packedStore, most); break;
        }
      } else if (vector) {
        // The last step's few terms known while compiling.
        switch (steps.terms) {
          case 2: done = StorePlaneRowAvx2<T, Count, 2>(out, first, steps, m, cols.key, packedStore); break;
          case 4: done = StorePlaneRowAvx2<T, Count, 4>(out, first, steps, m, cols.key, packedStore); break;
          default: done = StorePlaneRowAvx2<T, Count, 0>(out, first, steps, m, cols.key, packedStore); break;
        }
      }
      if (done == m) continue;
#endif
      const PlaneColumns sums = FinalWindowSums(steps, done, m, windowSums, windowSums2);
      if (!op.Active()) {
        if (walk.dx == 1)
          StorePlaneRow<T, Count, 1>(out + done, first + done, sums, m - done, cols.key, packedStore);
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
    return !Transparent(keyed, *p);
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
  Divisor divisor;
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
          if (Transparent(keyed, q)) continue;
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
