// What the box blur's two files share: which source pixels count, the column sums' channels, how
// averages are stored without the pair, and the rows of windows of 2, 4, 8 or 16 columns with
// 512-bit vectors (blurwords.cpp).
#pragma once
#include <cstddef>
#include <cstdint>

#include "gfx/fxshared.h"

// Which source pixels a blur counts: all of them, all but the colour-key value (DirectDraw), or all
// but the transparent ones by their alpha (Direct3D).
enum DDBlurCount { kCountAll, kCountUnlessKey, kCountUnlessClear };

template <class T, int Count>
inline uint32_t DDBlurCounted(uint32_t p, uint32_t key) {
  if constexpr (Count == kCountAll) return 1;
  else if constexpr (Count == kCountUnlessKey) return p != key;
  else if constexpr (sizeof(T) == 2) return (p & 0xA000) != 0;
  else return (p >> 24) != 0;
}

// Column sums of red, green, blue and the count over the rows of the current window.
struct DDBlurColumns {
  uint32_t *r, *g, *b, *n;
  int shift[3];
  uint32_t mask[3];
  uint32_t key;
};

// How averaged pixels are stored without the pair: 32 bits keep `keep` of the destination and add
// `top`; 16 bits are top | red << shift[0] | green << shift[1] | blue << shift[2].
struct DDBlurStore {
  uint32_t keep, top;
  int shift[3];
};

#if defined(DD_FX_AVX2)
// The blur of a source that is not the destination for windows 2 bw = 2, 4, 8 or 16 columns wide (of
// at most `most` pixels, at most 256), read forwards and without the pair, on processors with 512-bit
// vectors and byte permutes (DDFxAvx512Vbmi): pixels of `depth` bits, `count` a DDBlurCount. Columns
// [a0, a1) and rows [b0, b1) are the rectangle's points whose source lies inside; the m centres of
// each row from column c0 on, its rows [j0, j1).
void DDBlurRowsWords(const cDDEffectLocks& locks, int x, int y, const DDSourceWalk& walk, int bw, int bh, int j0, int j1,
                     int a0, int a1, int b0, int b1, int c0, size_t m, const DDBlurColumns& cols, DDBlurStore ps,
                     int64_t most, int depth, int count);
#endif
