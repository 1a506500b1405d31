// Lookups of the hit pass. The characters of a side list, with one of their hit rectangles, are filed
// in the cells of a uniform grid over the area they cover, so that the characters a rectangle may
// overlap are found without testing the whole list, and handed back in list order, the order the hit
// pass visits them in. A second grid over all side lists answers which sides have a character near a
// rectangle, so that a shot far from every character is passed over with one look.
#pragma once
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
  void Add(double l, double t, double r, double b);
  void Fit(size_t rects, double cellsPerRect, double minCells, double perUsual, double minCell);
  // Where a rectangle goes: kInCells with its grid cells, kApart (too large or far out for the cells),
  // or kNothing for a NaN edge (it overlaps nothing).
  int Place(double l, double t, double r, double b, Cells& c) const;
  // The grid cells a rectangle covers: kInCells (c may be empty when it is beside the grid), kApart
  // when it covers more cells than a walk over them is worth, kNothing for a NaN edge.
  int Query(double l, double t, double r, double b, Cells& c) const;
  size_t CellCount() const { return static_cast<size_t>(m_nW * m_nH); }
  size_t CellAt(int64_t x, int64_t y) const { return static_cast<size_t>(x + y * m_nW); }

 private:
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

class cHitIndex {
 public:
  using List = cCheckedList<cCharaBase*>;

  struct Entry {
    double m_dLeft, m_dTop, m_dRight, m_dBottom;  // all 0 for a character not filed
    cCharaBase* m_pObj;
    List::iterator m_It;
    bool m_bPart;  // filed: the character can be hit
  };
  // Whether a character can be hit at all; one that cannot is never a candidate.
  using Part = bool (*)(const cCharaBase&);

  // Made anew from the list with each character's rectangle `rect`, filing only the characters for
  // which `part` holds. Returns the list position of `mark` (the list's size for its end).
  int Build(List& list, cHitRect cCharaBase::*rect, Part part, List::iterator mark);
  // The list positions, from `from` on and ascending, of the characters whose rectangle overlaps
  // (l, t, r, b), touching included; a rectangle with a NaN edge overlaps nothing.
  void Collect(double l, double t, double r, double b, int from, std::vector<int>& out) const;
  const Entry& At(int pos) const { return m_vEntry[static_cast<size_t>(pos)]; }
  const std::vector<Entry>& Entries() const { return m_vEntry; }

  unsigned m_nStamp = ~0u;  // the hit pass's generation it was built in

 private:
  cHitGrid m_Grid;
  std::vector<Entry> m_vEntry;                // in list order
  std::vector<cHitGrid::Cells> m_vCells;      // each entry's cells (x0 > x1 for one not in cells)
  std::vector<int> m_vApart;                  // entries kept apart from the cells, ascending
  std::vector<int> m_vOut;                    // entries filed nowhere (not taking part), ascending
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

  unsigned m_nStamp = ~0u;  // the hit pass's generation it was built in

 private:
  cHitGrid m_Grid;
  std::vector<uint32_t> m_vSides;  // per cell
  uint32_t m_nApart = 0;           // the sides with a character kept apart from the cells
};
