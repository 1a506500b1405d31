// Mosaic: each block of pixels in one colour, the average of its source pixels or its first.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>
#include <vector>

#include "gfx/fxshared.h"
#include "gfx/globals.h"
#include "gfx/pixelfx.h"

namespace {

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
// 0..255 per channel and two sums to a word as AddColumns32 keeps them. This and AddColumns32 run
// 1.6 to 2.1 times as fast in their copies for 256-bit vectors (DD_FX_CLONES) on bench_pixelfx
// (per_baseline, Mosaic8: DD32 7.4 to 4.6, DD16 8.9 to 4.9).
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

// Sixteen 16-bit lanes.
using Halves16 = uint16_t __attribute__((vector_size(32)));

// Running sums of both kinds of column sums: runRB[0] = 0 and runRB[k + 1] = rb[0] + ... + rb[k] for
// k < n, runGN likewise (sums of whole words modulo 2^32, whose halves are the halves' sums while
// those stay below 2^16).
void ColumnRunningSums(const uint32_t* rb, const uint32_t* gn, size_t n, uint32_t* runRB, uint32_t* runGN) {
  runRB[0] = 0, runGN[0] = 0;
  uint32_t sumRB = 0, sumGN = 0;
  for (size_t k = 0; k < n; ++k) runRB[k + 1] = sumRB += rb[k], runGN[k + 1] = sumGN += gn[k];
}

// The column sums of AddColumns32 over `rows` rows (row j at in + j * stride).
void BlockColumns32(const uint32_t* in, ptrdiff_t stride, int rows, size_t n, uint32_t* rb, uint32_t* gn, uint32_t key,
                    bool keyed) {
  std::fill(rb, rb + n, 0u);
  std::fill(gn, gn + n, 0u);
  for (int j = 0; j < rows; ++j)
    keyed ? AddColumns32<true>(in + j * stride, n, rb, gn, key) : AddColumns32<false>(in + j * stride, n, rb, gn, key);
}

// The column sums of AddColumns16 over `rows` rows (at most 256). The vector path: sixteen columns
// at a time in 16-bit lanes over all the rows at once, interleaved into the two words per column at
// the end, a pixel left out cleared first so that its channels add nothing. On bench_pixelfx
// (per_baseline) 1.6 to 1.8 times as fast as the plain loop's copy for 256-bit vectors (DD16_Mosaic8
// 4.9 to 3.1, DD16_Mosaic32 3.4 to 1.9); the same lanes for 32-bit pixels gained nothing.
template <bool Keyed, int SR, int SG, int SB, uint16_t MR, uint16_t MG, uint16_t MB>
DD_FX_CLONES void BlockColumns16(const uint16_t* in, ptrdiff_t stride, int rows, size_t n, uint32_t* rb,
                                 uint32_t* gn, uint16_t key) {
  size_t i = 0;
#if defined(DD_FX_AVX2)
  // sum += v x 255 / M in 16-bit lanes, as DDTo255 (x / 21 as x x 49 >> 10 for x <= 63).
  auto add255 = [](Halves16& sum, const Halves16& v, auto max) {
    if constexpr (decltype(max)::value == 31) sum += (v * 2106) >> 8;
    else sum += v * 4 + ((v * 49) >> 10);
  };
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
#endif
  std::fill(rb + i, rb + n, 0u);
  std::fill(gn + i, gn + n, 0u);
  for (int j = 0; j < rows; ++j)
    AddColumns16<Keyed, SR, SG, SB, MR, MG, MB>(in + j * stride + static_cast<ptrdiff_t>(i), n - i, rb + i, gn + i, key);
}

// out[i] = (out[i] & keep[i]) | pattern[i] for a row of pixels, or with keepAll in place of every
// keep[i] when keep is null (no read of the row when that is 0).
template <class T>
void LayRow(T* __restrict out, const uint32_t* __restrict pattern, const uint32_t* __restrict keep, uint32_t keepAll,
            size_t n) {
  if (keep) {
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<T>((out[i] & keep[i]) | pattern[i]);
  } else if (keepAll) {
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<T>((out[i] & keepAll) | pattern[i]);
  } else {
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<T>(pattern[i]);
  }
}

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
  t_colours.resize(blocks);
  t_draw.resize(blocks);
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
  static thread_local std::vector<DDDivisor> t_divisors;
  t_divisors.resize(average && packedBlocks ? static_cast<size_t>(block * block) + 1 : 0);
  for (size_t c = 1; c < t_divisors.size(); ++c) t_divisors[c].Set(static_cast<uint32_t>(c));
  static thread_local std::vector<uint32_t> t_columns;
  // The blocks' columns inside the destination, the same in every block row.
  const int64_t u0 = std::max<int64_t>(firstX, -int64_t{x});
  const size_t span = u0 < endX ? static_cast<size_t>(endX - u0) : 0;
  for (int64_t by = firstY; by < endY; by += block) {
    const int64_t bh = std::min<int64_t>(block, h - by);
    // Each block's colour, or that it draws nothing.
    if (average) {
      // A block's average colour, or that it draws nothing.
      auto setColour = [&](size_t k, const BlockSums& bs) {
        t_draw[k] = bs.n != 0;
        if (!bs.n) return;
        DDDivisor count;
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
          BlockColumns32(in, stride, rows, n, crb, cgn, key, keyed);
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
        if (packedBlocks) ColumnRunningSums(crb, cgn, n, runRB, runGN);
        for (size_t k = 0; k < blocks; ++k) {
          const int64_t bx = firstX + static_cast<int64_t>(k) * block;
          const int64_t from = std::clamp(bx, sumX0, sumX1), to = std::clamp<int64_t>(bx + block, from, sumX1);
          const size_t c0 = static_cast<size_t>(from - sumX0), c1 = static_cast<size_t>(to - sumX0);
          if (packedBlocks) {
            const uint32_t rb = runRB[c1] - runRB[c0], gn = runGN[c1] - runGN[c0];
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
        if (DDKeyedTransparent(keyed, colour)) continue;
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
    for (size_t k = 0; k < blocks; ++k) {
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
        default: LayRow(DDRowOf<uint32_t>(locks.Dst(), ty) + tx, t_pattern.data(), keep, keepAll, span); break;
      }
    }
  }
  return true;
}

