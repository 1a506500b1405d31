// What the lens blit's files share: its geometry and offsets, the source and stores as it reads and
// writes them, the point loop every path falls back on, and its vector paths (lens256.cpp with
// 256-bit vectors, lens512.cpp with 512-bit ones) for the stores of kLensVector.
#pragma once
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

#include "gfx/fxshared.h"
#include "gfx/globals.h"

// The disc about the destination centre, cut to the rows [i0, i1] and columns [j0, j1] that lie
// inside the destination; reach is the largest column distance among them.
struct LensGeometry {
  int cx, cy, scx, scy;
  int64_t R, KK;
  double depth;
  int64_t i0, i1, j0, j1, reach;
};

// The source offsets of the rows +a and -a for the column distances k = 0..n-1: the row offsets of
// row +a (`down`) and row -a (`up`), and the column offsets of the columns +k (`right`) and -k
// (`left`). Each point's root s = sqrt(K^2 - a^2 - k^2) serves all four; an offset is the distance
// times D, divided by s, plus 0.5, truncated toward zero, and a point on the rim (a root of 0) keeps
// its own.
template <class Off>
struct LensQuarter {
  std::vector<Off> down, up, right, left;
  void Resize(size_t n) {
    for (std::vector<Off>* v : {&down, &up, &right, &left})
      if (v->size() < n) v->resize(n);
  }
};

// The scaled distances x (row) and y (column) of the narrow offsets of column distance k in the row
// of radicand base - k^2 at distance ad (see NarrowQuarter in lens.cpp).
inline std::pair<double, double> LensNarrowScaled(double base, double ad, double depth, size_t k) {
  const double kd = static_cast<double>(k);
  const double root = std::max(std::sqrt(base - kd * kd), 1.0);
  return {ad * depth / root, kd * depth / root};
}

// The source as read by the lens: its rows (a mirrored alias's rows already turned), its size, the
// source centre, and for a mirrored alias the column each column reads (null otherwise).
template <class T>
struct LensSource {
  const T* const* rows;
  const int* cols;
  int sw, sh, scx, scy;
};

// How a lens stores a source pixel (In) and what it does at a point without one (Out): DirectDraw
// skips the colour-key value; Direct3D 16 bits skips transparent pixels under the key flag and
// applies the pair; Direct3D 32 bits applies the pair and treats transparent pixels like points
// outside, which the clear flag sets to 0 (and then also the square's corners outside the disc).
template <class T>
struct LensStoreDD {
  uint32_t key;
  static constexpr bool kClears = false;
  void In(T& o, uint32_t p) const {
    // A mask in place of a branch: transparent pixels fall at random through the lens.
    const T take = static_cast<T>(0u - static_cast<uint32_t>(p != key));
    o = static_cast<T>((static_cast<T>(p) & take) | (o & static_cast<T>(~take)));
  }
  void Out(T&) const {}
};

struct LensStore3D16 {
  bool keyed, toBack16;
  const cDDColorOp* op;
  static constexpr bool kClears = false;
  void In(uint16_t& o, uint32_t p) const {
    if (keyed && (p & 0xA000) == 0) return;
    uint32_t q = op->Apply(p);
    if (toBack16) {
      // Into the full-screen back buffer: no alpha bit, green doubled.
      uint32_t r, g, b;
      DDUnpack16(q, &r, &g, &b);
      q = r << DDBackPixelFormat[0] | (g * 2) << DDBackPixelFormat[1] | b << DDBackPixelFormat[2];
    }
    o = static_cast<uint16_t>(q);
  }
  void Out(uint16_t&) const {}
};

template <bool Op>
struct LensStore3D32 {
  uint32_t keep;  // what a point without a source keeps of the destination: 0 under the clear flag
  const cDDColorOp* op;
  static constexpr bool kClears = true;
  void In(uint32_t& o, uint32_t p) const {
    if constexpr (Op) {
      o = (p >> 24) != 0 ? (o & 0xFF000000u) | (op->Apply(p) & 0xFFFFFF) : o & keep;
    } else {
      const uint32_t take = 0u - static_cast<uint32_t>((p >> 24) != 0);
      o = (p & take) | (o & keep & ~take);
    }
  }
  void Out(uint32_t& o) const { o &= keep; }
};

// Stores the points [j0, j1] of a destination row (out points at the centre column) from the source
// points at the offsets (oi[k], oj[k]) from the source centre, k = |j|. Everything by value, so that
// the loop keeps it in registers.
template <class T, class Off, class Store>
void LensSpan(T* out, int64_t j0, int64_t j1, const Off* oi, const Off* oj, LensSource<T> s, Store st) {
  auto point = [&](int64_t j, size_t k) {
    if constexpr (std::is_same_v<Off, int32_t>) {
      // Sizes and offsets below 2^30: a point outside wraps to a large unsigned value.
      const uint32_t px = static_cast<uint32_t>(s.scx) + static_cast<uint32_t>(oj[k]);
      const uint32_t py = static_cast<uint32_t>(s.scy) + static_cast<uint32_t>(oi[k]);
      if (px < static_cast<uint32_t>(s.sw) && py < static_cast<uint32_t>(s.sh)) st.In(out[j], s.rows[py][px]);
      else st.Out(out[j]);
    } else {
      const int64_t px = s.scx + oj[k], py = s.scy + oi[k];
      if (px < 0 || py < 0 || px >= s.sw || py >= s.sh) {
        st.Out(out[j]);
        return;
      }
      const int col = s.cols ? s.cols[px] : static_cast<int>(px);
      if (col < 0 || !s.rows[py]) st.Out(out[j]);
      else st.In(out[j], s.rows[py][col]);
    }
  };
  if (j0 < 0) {
    for (int64_t j = j0; j <= std::min<int64_t>(j1, -1); ++j) point(j, static_cast<size_t>(-j));
  }
  for (int64_t j = std::max<int64_t>(j0, 0); j <= j1; ++j) point(j, static_cast<size_t>(j));
}

#if defined(DD_FX_AVX2)
// The source as the vector loop reads it: one block of rows without mirroring, elements (x, y) at
// x + y x pitch below 2^31; `last` is the last element of the block, past which a 32-bit read of a
// smaller element would run.
struct LensBlock {
  const void* base;
  int32_t pitch, last;
};

// The stores the vector loop knows.
template <class T, class Store>
constexpr bool kLensVector = std::is_same_v<Store, LensStoreDD<T>> || std::is_same_v<Store, LensStore3D32<false>>;

// Eight points of the rows +a and -a on one side of the centre as a plan keeps them (see LensPlan):
// per row, the element offsets from the source centre of the window in the first and the last
// point's source rows (kNoWindow: the points take the scattered reads); each point's column in the
// window; per row, the points that read the last point's row (0xFF).
struct LensPlanBlock {
  int32_t at[2][2];
  uint8_t col[8];
  uint8_t last[2][8];
  bool wide;
};
constexpr int32_t kNoWindow = INT32_MIN;

// Sixteen neighbouring points of the rows +a and -a on one side of the centre as a plan for 512-bit
// vectors keeps them: each point's column in a window of 32 source columns and, per row, its source
// row less the window's first; per row the element offset of the window's first row from the source
// centre (`at`) and how many source rows follow it (`rows`, below kWindowRows). A row whose points
// fit no window reads them through a LensPlanPoints, `at` its index: by one scattered read of the
// sixteen (kGathered) or point by point (kOneByOne: a side of fewer than sixteen points, or a smaller
// element's 32-bit read that could run past the source). `half`: 32-bit pixels whose columns all lie
// in the window's first 16, read with one load a row.
struct alignas(64) LensPlanBlock16 {
  uint8_t col[16];
  uint8_t row[2][16];
  int32_t at[2];
  uint8_t rows[2];
  bool half;
};
constexpr uint8_t kWindowRows = 8, kGathered = 8, kOneByOne = 9;
// How many blocks ahead the draw fetches the source rows a block reads.
constexpr int kBlocksAhead = 8;

// The points of a block row without a window: each point's element from the source's first (0 for
// one without a source), the points with a source (`inside`) and how many points there are.
struct LensPlanPoints {
  int32_t at[16];
  uint16_t inside;
  uint8_t count;
};

// The offsets and windows of a lens kept for the next call with the same disc, depth and source
// geometry (`key`): per row pair from the first one drawn, where its offsets (down, up, right, left)
// start, its first block (those of the left side, then those of the right) and its span. A plan for
// 512-bit vectors (`wide`) keeps blocks of sixteen points and their points without a window in
// place of the offsets and blocks of eight.
struct LensPlan {
  struct Row {
    size_t offsets, blocks;
    int64_t span;
  };
  std::array<int64_t, 13> key{};
  bool ready = false, wide = false;
  std::vector<int32_t> offsets;
  std::vector<Row> rows;
  std::vector<LensPlanBlock> blocks;
  std::vector<LensPlanBlock16> blocks16;
  std::vector<LensPlanPoints> points;
};

// The 256-bit path (lens256.cpp). The narrow offsets (those of NarrowQuarter) of the points k < n
// four at a time; returns the first point it left.
size_t LensNarrow256(double base, double depth, double ad, size_t n, int32_t* down, int32_t* up, int32_t* right,
                     int32_t* left);
template <class T, class Store>
struct Lens256 {
  // Eight points at a time of the rows +a (`down`, row offsets di) and -a (`up`, row offsets ui;
  // either row may be absent) from column j0 to j1, all on one side of the centre (column offsets
  // oj): the rules of LensSpan as permutes, gathers, compares and masks. With `plan`, its blocks for
  // these points in order (`centre`: the source centre's element). Returns the first column it left
  // to LensSpan.
  static int64_t Pair(T* down, T* up, int64_t j0, int64_t j1, const int32_t* di, const int32_t* ui, const int32_t* oj,
                      const LensBlock& v, const LensSource<T>& s, const Store& st, const LensPlanBlock* plan,
                      const T* centre);
  // Plans the eight points from column j of the rows a (offsets di) and -a (ui) on one side (oj).
  static void Plan(LensPlanBlock* b, int64_t j, const int32_t* di, const int32_t* ui, const int32_t* oj, bool monotone,
                   int32_t pitch, const LensSource<T>& s);
};

// The 512-bit path (lens512.cpp).
template <class T, class Store>
struct Lens512 {
  // Whether the offsets of the point (a, k) of a disc (of radicand not negative) lie far enough
  // inside the source for the windows and scattered reads of the fused rows: those of the four points
  // (+-a, +-k) lie between the centre's and these.
  static bool FusedFits(const LensGeometry& g, int64_t a, int64_t k, const LensSource<T>& src);
  // Draws the rows +a (`down`) and -a (`up`, either absent), whose columns [-span, span] lie inside
  // the disc, with their offsets worked out in registers and used at once, where they fit that; false,
  // with nothing drawn, where not. `inside`: the caller knows that every offset of the rows fits
  // (FusedFits).
  static bool FusedRows(const LensGeometry& g, int64_t a, int64_t span, T* down, T* up, const LensBlock& v,
                        const LensSource<T>& src, const Store& st, bool inside);
  // Plans the points [from, to] of the rows a (offsets di) and -a (ui) on one side (oj) into blocks
  // of sixteen (LensPlanBlock16); `last`: the source's last element.
  static void PlanSide(LensPlan& plan, int64_t from, int64_t to, const int32_t* di, const int32_t* ui, const int32_t* oj,
                       int32_t pitch, int32_t last, const LensSource<T>& s);
  // The points [from, to] of the rows +a (`down`) and -a (`up`; either may be absent) on one side of
  // the centre from the plan's blocks b on, sixteen at a time (`centre`: the source centre's element,
  // `first` the source's first); returns the block after them.
  static const LensPlanBlock16* DrawSide(T* down, T* up, int64_t from, int64_t to, const LensPlanBlock16* b,
                                         const LensPlanPoints* points, const T* centre, const T* first, int64_t pitch,
                                         const Store& st);
};
#endif
