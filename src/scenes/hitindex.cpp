#include "scenes/hitindex.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "scenes/collision.h"

namespace {

constexpr int64_t kMaxSpan = 8;         // a rectangle wider or taller than this many cells is kept apart
constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kMaxCell = 0x1p1023;  // the largest power of two a double holds

// Sets v to n copies of value. Its room grows by doubling, so that grids that change size from pass
// to pass stop allocating once their sizes have settled.
template <class T>
void Refill(std::vector<T>& v, size_t n, T value) {
  if (v.capacity() < n) v.reserve(std::max(n, 2 * v.capacity()));
  v.assign(n, value);
}

}  // namespace

// ---- Grid geometry ----

void cHitGrid::Begin() {
  m_dExtentSum = 0;
  m_nSmall = 0;
  m_dMinX = m_dMinY = kInfinity;
  m_dMaxX = m_dMaxY = -kInfinity;
}

void cHitGrid::Merge(const cHitGrid& other) {
  m_dExtentSum += other.m_dExtentSum;
  m_nSmall += other.m_nSmall;
  m_dMinX = std::min(m_dMinX, other.m_dMinX);
  m_dMaxX = std::max(m_dMaxX, other.m_dMaxX);
  m_dMinY = std::min(m_dMinY, other.m_dMinY);
  m_dMaxY = std::max(m_dMaxY, other.m_dMaxY);
}

void cHitGrid::Fit(size_t rects, double cellsPerRect, double minCells, double perUsual, double minCell) {
  m_nW = m_nH = 0;
  m_nX0 = m_nY0 = 0;
  m_dInvCell = 1.0 / 64;
  if (!m_nSmall) return;
  const double usual = m_dExtentSum / static_cast<double>(m_nSmall);
  double cell = static_cast<double>(std::bit_ceil(static_cast<uint64_t>(std::max(minCell, perUsual * usual))));
  const double cap = std::max(minCells, cellsPerRect * static_cast<double>(rects));
  // The cells stay finite even over rectangles spread wider than a double reaches (their span is then
  // infinite): a coordinate's cell number is then still a number, an infinite edge's the grid's end.
  while (cell < kMaxCell && ((m_dMaxX - m_dMinX) / cell + 2) * ((m_dMaxY - m_dMinY) / cell + 2) > cap) cell *= 2;
  m_dInvCell = 1 / cell;
  m_nX0 = CellOf(m_dMinX, m_dInvCell);
  m_nY0 = CellOf(m_dMinY, m_dInvCell);
  m_nW = CellOf(m_dMaxX, m_dInvCell) - m_nX0 + 1;
  m_nH = CellOf(m_dMaxY, m_dInvCell) - m_nY0 + 1;
}

int cHitGrid::Place(double l, double t, double r, double b, Cells& c) const {
  if (!HullCells(l, t, r, b, c)) return kNothing;
  if (!Small(l, t, r, b) || c.x1 - c.x0 >= kMaxSpan || c.y1 - c.y0 >= kMaxSpan) return kApart;
  return kInCells;
}

// ---- One side's index ----

void cHitIndex::MakeCells() {
  m_bCells = true;
  const size_t count = m_vEntry.size();
  // Made for each side and generation; the characters' walk asks it once per character, the shots'
  // walk only for the shots near a character of the side.
  // Cells about twice the usual rectangle and no smaller than a shot, so that most rectangles cover
  // one to four of them.
  m_Grid.Fit(count, 8, 256, 2, 64);
  m_vCells.resize(count);
  m_vApart.clear();
  const size_t cells = m_Grid.CellCount();
  Refill<uint32_t>(m_vStart, cells + 1, 0);
  for (size_t pos = 0; pos < count; ++pos) {
    const Entry& e = m_vEntry[pos];
    cHitGrid::Cells& c = m_vCells[pos];
    const int where = m_Grid.Place(e.m_dLeft, e.m_dTop, e.m_dRight, e.m_dBottom, c);
    if (where == cHitGrid::kInCells) {
      for (int64_t y = c.y0; y <= c.y1; ++y)
        for (int64_t x = c.x0; x <= c.x1; ++x) ++m_vStart[m_Grid.CellAt(x, y) + 1];
      continue;
    }
    if (where == cHitGrid::kApart) m_vApart.push_back(static_cast<int>(pos));
    c = cHitGrid::Cells{0, 0, -1, -1};
  }
  for (size_t k = 0; k < cells; ++k) m_vStart[k + 1] += m_vStart[k];
  m_vItem.resize(m_vStart[cells]);
  // The fill runs in position order, so each cell comes out ascending.
  m_vFill.resize(cells);
  std::copy(m_vStart.begin(), m_vStart.end() - 1, m_vFill.begin());
  for (size_t pos = 0; pos < count; ++pos) {
    const cHitGrid::Cells& c = m_vCells[pos];
    for (int64_t y = c.y0; y <= c.y1; ++y)
      for (int64_t x = c.x0; x <= c.x1; ++x) m_vItem[m_vFill[m_Grid.CellAt(x, y)]++] = static_cast<int>(pos);
  }
}

void cHitIndex::Collect(double l, double t, double r, double b, int from, std::vector<int>& out) {
  out.clear();
  if (!m_bCells) MakeCells();
  cHitGrid::Cells q;
  const int where = m_Grid.Query(l, t, r, b, q);
  if (where == cHitGrid::kNothing) return;
  const auto take = [&](int pos) {
    const Entry& e = m_vEntry[static_cast<size_t>(pos)];
    if (pos >= from && BoxesOverlap(l, t, r, b, e.m_dLeft, e.m_dTop, e.m_dRight, e.m_dBottom)) out.push_back(pos);
  };
  if (where == cHitGrid::kApart) {
    for (int pos = std::max(from, 0); pos < static_cast<int>(m_vEntry.size()); ++pos) take(pos);
    return;
  }
  // Each cell is ascending; an entry in more than one cell may come twice.
  int sources = 0;
  for (int64_t y = q.y0; y <= q.y1; ++y)
    for (int64_t x = q.x0; x <= q.x1; ++x) {
      const size_t k = m_Grid.CellAt(x, y);
      const uint32_t end = m_vStart[k + 1];
      uint32_t i = m_vStart[k];
      if (i == end) continue;
      ++sources;
      for (; i < end; ++i) take(m_vItem[i]);
    }
  if (!m_vApart.empty()) {
    ++sources;
    for (const int pos : m_vApart) take(pos);
  }
  if (sources > 1 && out.size() > 1) {
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
  }
}

// ---- The sides near each cell ----

void cSideCells::Put(double l, double t, double r, double b, uint32_t bits) {
  cHitGrid::Cells c;
  const int where = m_Grid.Place(l, t, r, b, c);
  if (where == cHitGrid::kApart) m_nApart |= bits;
  if (where != cHitGrid::kInCells) return;
  for (int64_t y = c.y0; y <= c.y1; ++y)
    for (int64_t x = c.x0; x <= c.x1; ++x) m_vSides[m_Grid.CellAt(x, y)] |= bits;
}

void cSideCells::Start(size_t count) {
  // Asked once for every shot or character: fine cells, about the usual rectangle, leave out more of
  // them (a shot flying just above a crowd's heads meets none of its cells).
  m_Grid.Fit(count, 8, 4096, 1, 16);
  m_bNone = count == 0;
  Refill<uint32_t>(m_vSides, m_Grid.CellCount(), 0);
  m_nApart = 0;
}

void cSideCells::Build(const std::vector<const cHitIndex*>& sides) {
  m_Grid.Begin();
  size_t count = 0;
  for (const cHitIndex* index : sides)
    if (index) {
      m_Grid.Merge(index->Filed());
      count += index->FiledCount();
    }
  Start(count);
  for (size_t side = 0; side < sides.size(); ++side) {
    if (!sides[side]) continue;
    const uint32_t bit = Bit(static_cast<int>(side));
    for (const cHitIndex::Entry& e : sides[side]->Entries()) Put(e.m_dLeft, e.m_dTop, e.m_dRight, e.m_dBottom, bit);
  }
}

