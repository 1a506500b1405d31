// Lookups of the hit pass. The characters of a side list, with one of their hit rectangles, are filed
// in the cells of a uniform grid over the area they cover, so that the characters a rectangle may
// overlap are found without testing the whole list, and handed back in list order, the order the hit
// pass visits them in. Only the characters filed are kept: in a large crowd far from the shots they
// are a few of the list, and nothing after the walk over the list costs more than they do. A second
// grid over all side lists answers which sides have a character near a rectangle, so that a shot far
// from every character is passed over with one look.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/checked.h"
#include "objects/charabase.h"

// The geometry of a grid fitted to a set of rectangles.
class cHitGrid {
 public:
  struct Cells {
    int64_t x0, y0, x1, y1;  // inclusive
  };
  enum { kNothing, kInCells, kApart };

  // Fitting: Begin, Add each rectangle that will be placed, then Fit with at most about
  // max(minCells, cellsPerRect x rects) cells: more cells answer queries with fewer rectangles to
  // test, fewer are made faster. The cells are `perUsual` times the usual rectangle, at least
  // `minCell` pixels (both rounded up to a power of two), and larger while there would be too many.
  void Begin();
  void Add(double l, double t, double r, double b) {
    if (!Small(l, t, r, b)) return;
    m_dExtentSum += std::max(std::fabs(r - l), std::fabs(b - t));
    ++m_nSmall;
    m_dMinX = std::min(m_dMinX, std::min(l, r));
    m_dMaxX = std::max(m_dMaxX, std::max(l, r));
    m_dMinY = std::min(m_dMinY, std::min(t, b));
    m_dMaxY = std::max(m_dMaxY, std::max(t, b));
  }
  // Adds the rectangles another grid was given since its Begin.
  void Merge(const cHitGrid& other);
  void Fit(size_t rects, double cellsPerRect, double minCells, double perUsual, double minCell);
  // Where a rectangle goes: kInCells with its grid cells, kApart (too large or far out for the cells),
  // or kNothing for a NaN edge (it overlaps nothing).
  int Place(double l, double t, double r, double b, Cells& c) const;
  // The grid cells a rectangle covers: kInCells (c may be empty when it is beside the grid), kApart
  // when it covers more cells than a walk over them is worth, kNothing for a NaN edge.
  int Query(double l, double t, double r, double b, Cells& c) const;
  size_t CellCount() const { return static_cast<size_t>(m_nW * m_nH); }
  size_t CellAt(int64_t x, int64_t y) const { return static_cast<size_t>(x + y * m_nW); }

  // Whether a rectangle sizes the cells and may go in them: false for NaN and infinite edges.
  static bool Small(double l, double t, double r, double b) {
    constexpr double kSizeLimit = 4096;  // a larger rectangle is kept apart and sizes nothing
    return std::fabs(r - l) < kSizeLimit && std::fabs(b - t) < kSizeLimit;
  }

 private:
  static constexpr int64_t kMaxQueryCells = 32;       // a query over more cells tests every rectangle instead
  static constexpr double kCellOffset = 1099511627776.0;  // 2^40: cell numbers lie within +-this
  // The cell of coordinate v: monotone in v, so that two ranges that meet have cells that meet. The
  // offset makes the number positive, so that the cut towards zero is the floor; its rounding keeps
  // the order.
  static int64_t CellOf(double v, double inv) {
    const double x = std::min(std::max(v * inv + kCellOffset, 0.0), 2 * kCellOffset);
    return static_cast<int64_t>(x) - static_cast<int64_t>(kCellOffset);
  }
  // The unbounded cells of the rectangle's hull; false for a NaN edge.
  bool HullCells(double l, double t, double r, double b, Cells& c) const;

  double m_dInvCell = 1.0 / 64;  // cells per pixel
  int64_t m_nX0 = 0, m_nY0 = 0;  // the grid's first cell
  int64_t m_nW = 0, m_nH = 0;    // its cells across and down (0 when nothing is in cells)
  // While fitting.
  double m_dExtentSum = 0;
  size_t m_nSmall = 0;
  double m_dMinX = 0, m_dMinY = 0, m_dMaxX = 0, m_dMaxY = 0;
};

class cSideCells;

class cHitIndex {
 public:
  using List = cCheckedList<cCharaBase*>;

  // A filed character, in list order.
  struct Entry {
    double m_dLeft, m_dTop, m_dRight, m_dBottom;
    cCharaBase* m_pObj;
    List::iterator m_It;
  };
  // Made anew from the list with each character's rectangle `rect`, filing only the characters for
  // which `part` (whether a character can be hit at all; one that cannot is never a candidate)
  // holds. Returns the number of entries before `mark` (all of them for the list's end), where a
  // Collect that goes on from `mark` starts. The cells are made at the first Collect: a side that no
  // rectangle comes near is only read.
  // With `near`, only the characters whose rectangle is near one of its boxes with a bit of `mask`
  // are filed, and a character's rectangle is read before what `part` reads.
  template <class Part>
  int Build(List& list, cHitRect cCharaBase::*rect, Part part, List::iterator mark, const cSideCells* near = nullptr,
            uint32_t mask = 0);
  // The entries, from `from` on and ascending, whose rectangle overlaps (l, t, r, b), touching
  // included; a rectangle with a NaN edge overlaps nothing.
  void Collect(double l, double t, double r, double b, int from, std::vector<int>& out);
  const Entry& At(int pos) const { return m_vEntry[static_cast<size_t>(pos)]; }
  const std::vector<Entry>& Entries() const { return m_vEntry; }
  // The filed rectangles as a grid's fitting takes them.
  const cHitGrid& Filed() const { return m_Grid; }
  size_t FiledCount() const { return m_vEntry.size(); }

  unsigned m_nStamp = ~0u;  // the hit pass's generation it was built in

 private:
  // Files the entries in the cells.
  void MakeCells();

  cHitGrid m_Grid;
  bool m_bCells = false;                      // the cells are those of the entries
  std::vector<Entry> m_vEntry;                // in list order
  std::vector<cHitGrid::Cells> m_vCells;      // each entry's cells (x0 > x1 for one not in cells)
  std::vector<int> m_vApart;                  // entries kept apart from the cells, ascending
  std::vector<uint32_t> m_vStart;  // cell k holds m_vItem[m_vStart[k], m_vStart[k + 1])
  std::vector<int> m_vItem;        // entry positions, ascending in each cell
  std::vector<uint32_t> m_vFill;   // while building: the next free place of each cell
};

// For each cell of a grid over all side lists, the sides with a character whose rectangle reaches it.
class cSideCells {
 public:
  // Made from the indexes of the sides (null for a side without characters), with the rectangles
  // they hold and only their filed characters, so that no character is read again.
  void Build(const std::vector<const cHitIndex*>& sides);
  // A bit for each side (the sides from 31 on share bit 31) with a character that may overlap
  // (l, t, r, b): every side whose character overlaps it is among them. None for a NaN edge.
  uint32_t Near(double l, double t, double r, double b) const;
  static uint32_t Bit(int side) { return uint32_t{1} << (side < 31 ? side : 31); }
  // The bits of every side but `side` (all of them from 31 on, which share a bit).
  static uint32_t Others(int side) { return side < 31 ? ~Bit(side) : ~uint32_t{0}; }

  // A box and the bits of its sides.
  struct Box {
    double m_dLeft, m_dTop, m_dRight, m_dBottom;
    uint32_t m_nBits;
  };
  // Made from boxes instead: `each(put)` calls put(box) for every box (twice: once to size the
  // cells, once to fill them), and Near answers with the bits of those that may overlap.
  template <class Each>
  void Build(Each each);

  unsigned m_nStamp = ~0u;  // the hit pass's generation it was built in

 private:
  // Fits the cells to the rectangles added to the grid (`count` of them) and empties them.
  void Start(size_t count);
  // Adds the bits to the cells of a rectangle.
  void Put(double l, double t, double r, double b, uint32_t bits);

  cHitGrid m_Grid;
  std::vector<uint32_t> m_vSides;  // per cell
  uint32_t m_nApart = 0;           // the sides with a character kept apart from the cells
  bool m_bNone = true;             // nothing was placed: no side is near anything
};

inline bool cHitGrid::HullCells(double l, double t, double r, double b, Cells& c) const {
  if (std::isnan(l) || std::isnan(t) || std::isnan(r) || std::isnan(b)) return false;
  // The hull of the edges: a rectangle with swapped edges overlaps those that cover the gap between
  // them, which lies inside the hull.
  c.x0 = CellOf(std::min(l, r), m_dInvCell) - m_nX0;
  c.x1 = CellOf(std::max(l, r), m_dInvCell) - m_nX0;
  c.y0 = CellOf(std::min(t, b), m_dInvCell) - m_nY0;
  c.y1 = CellOf(std::max(t, b), m_dInvCell) - m_nY0;
  return true;
}

inline int cHitGrid::Query(double l, double t, double r, double b, Cells& c) const {
  if (!HullCells(l, t, r, b, c)) return kNothing;
  c.x0 = std::max<int64_t>(c.x0, 0);
  c.x1 = std::min(c.x1, m_nW - 1);
  c.y0 = std::max<int64_t>(c.y0, 0);
  c.y1 = std::min(c.y1, m_nH - 1);
  if (c.x0 <= c.x1 && c.y0 <= c.y1 && (c.x1 - c.x0 + 1) * (c.y1 - c.y0 + 1) > kMaxQueryCells) return kApart;
  return kInCells;
}

inline uint32_t cSideCells::Near(double l, double t, double r, double b) const {
  if (m_bNone) return 0;
  cHitGrid::Cells q;
  const int where = m_Grid.Query(l, t, r, b, q);
  if (where == cHitGrid::kNothing) return 0;
  if (where == cHitGrid::kApart) return ~uint32_t{0};
  uint32_t near = m_nApart;
  for (int64_t y = q.y0; y <= q.y1; ++y)
    for (int64_t x = q.x0; x <= q.x1; ++x) near |= m_vSides[m_Grid.CellAt(x, y)];
  return near;
}

template <class Each>
void cSideCells::Build(Each each) {
  m_Grid.Begin();
  size_t count = 0;
  each([&](const Box& b) {
    m_Grid.Add(b.m_dLeft, b.m_dTop, b.m_dRight, b.m_dBottom);
    ++count;
  });
  Start(count);
  each([&](const Box& b) { Put(b.m_dLeft, b.m_dTop, b.m_dRight, b.m_dBottom, b.m_nBits); });
}

template <class Part>
int cHitIndex::Build(List& list, cHitRect cCharaBase::*rect, Part part, List::iterator mark, const cSideCells* near,
                     uint32_t mask) {
  m_vEntry.clear();
  m_bCells = false;
  m_Grid.Begin();
  int markPos = -1;
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (it == mark) markPos = static_cast<int>(m_vEntry.size());
    cCharaBase* obj = *it;
    const cHitRect* r = nullptr;
    if (near) {
      // Most of a large crowd is far from every box: its flags are not fetched.
      r = &(obj->*rect);
      if (!(near->Near(r->m_dLeft, r->m_dTop, r->m_dRight, r->m_dBottom) & mask)) continue;
    }
    // Otherwise the rectangle of a character filed nowhere is never read: it is not fetched (the
    // dying stay in the lists while they play their death).
    if (!part(*obj)) continue;
    if (!r) r = &(obj->*rect);
    m_Grid.Add(r->m_dLeft, r->m_dTop, r->m_dRight, r->m_dBottom);
    m_vEntry.push_back(Entry{r->m_dLeft, r->m_dTop, r->m_dRight, r->m_dBottom, obj, it});
  }
  return markPos < 0 ? static_cast<int>(m_vEntry.size()) : markPos;
}
