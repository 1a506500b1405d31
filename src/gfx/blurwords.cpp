// The box blur's vector path: windows of 2, 4, 8 or 16 columns (of at most 256 pixels) with 512-bit
// vectors, the column sums in four planes of 16-bit words and each row's window sums doubled in the
// loop that stores its averages.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "gfx/blur.h"

#if defined(DD_FX_AVX2)
namespace {

// Sixteen 32-bit words and thirty-two 16-bit ones. The 512-bit loops do their arithmetic in these
// (GCC's 512-bit intrinsics for it leave an unused operand undefined, which its warnings report).
using Halves32 = uint16_t __attribute__((vector_size(64)));

// Sums of 2^l consecutive words of one plane, built by doubling in registers: level l + 1 of a block
// of sixteen is level l of it plus level l of the sixteen words 2^l further on, cut from it and the
// next block. Level[l] keeps the last block of level l, one block behind level l - 1.
template <int L>
struct DoublingSums {
  __m512i level[L + 1];
  // Takes block k of the words: these levels become those of block k from `prev`'s, those of block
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

// Ones in the 16 lanes whose pixel (a 16-bit one widened, or a 32-bit one) counts.
template <class T, int Count>
DD_FX_AVX512 inline __mmask16 CountedAvx512(__m512i p, __m512i keys) {
  if constexpr (Count == kCountAll) return 0xFFFF;
  else if constexpr (Count == kCountUnlessKey) return _mm512_cmpneq_epi32_mask(p, keys);
  else if constexpr (sizeof(T) == 2) return _mm512_test_epi32_mask(p, _mm512_set1_epi32(0xA000));
  else return _mm512_test_epi32_mask(p, _mm512_set1_epi32(static_cast<int32_t>(0xFF000000u)));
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
  DDBlurStore ps;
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
  DD_FX_AVX512_VBMI WordAverages(DDBlurStore store, int64_t most) : ps(store), wide(most >= 64), small(most <= 16) {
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

  // The division StoreAs takes: small, wide or neither.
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
DD_FX_AVX512 inline __mmask32 ChannelWords(const T* in, Valid valid, const DDBlurColumns& c, __m512i* ch,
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
DD_FX_AVX512 inline void SwapBlockWords(const T* newIn, const T* oldIn, WordPlanes to, size_t k, const DDBlurColumns& c,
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
DD_FX_AVX512 void SwapRowWords(const T* newIn, const T* oldIn, size_t n, WordPlanes to, const DDBlurColumns& columns,
                               uint32_t* enter, const uint32_t* leave) {
  // A copy the planes' stores cannot reach (through `columns` they might, as far as the compiler
  // knows, which would then read the key again for every block).
  const DDBlurColumns c = columns;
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

// DDBlurRowsWords for pixels T and the pixels that count (Count).
template <class T, int Count>
DD_FX_AVX512_VBMI void BlurRowsWords(const cDDEffectLocks& locks, int x, int y, const DDSourceWalk& walk, int bw, int bh,
                                int j0, int j1, int a0, int a1, int b0, int b1, int c0, size_t m, const DDBlurColumns& cols,
                                DDBlurStore ps, int64_t most) {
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

}  // namespace

void DDBlurRowsWords(const cDDEffectLocks& locks, int x, int y, const DDSourceWalk& walk, int bw, int bh, int j0, int j1,
                     int a0, int a1, int b0, int b1, int c0, size_t m, const DDBlurColumns& cols, DDBlurStore ps,
                     int64_t most, int depth, int count) {
  auto rows = [&]<class T, int Count>() {
    BlurRowsWords<T, Count>(locks, x, y, walk, bw, bh, j0, j1, a0, a1, b0, b1, c0, m, cols, ps, most);
  };
  auto of = [&]<class T>() {
    if (count == kCountAll) rows.template operator()<T, kCountAll>();
    else if (count == kCountUnlessKey) rows.template operator()<T, kCountUnlessKey>();
    else rows.template operator()<T, kCountUnlessClear>();
  };
  if (depth == 16) of.template operator()<uint16_t>();
  else of.template operator()<uint32_t>();
}
#endif
