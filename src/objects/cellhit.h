// The hit code of a map cell for a side, as cMapCell::GetCellHitCode gives it, answered in place for
// a cell without conditions (nearly every cell): the collision loops ask many cells per object and
// sub-step. A cell with conditions still goes through the registered check, once per question.
#pragma once
#include "scenes/sceneplay.h"
#include "stagedata/mapcell.h"

inline int CellHitCode(cMapCell& cell, int side) {
  if (!cell.m_vCond.empty()) return cell.GetCellHitCode(side);
  return cell.m_cHitExempt == side ? 0 : cell.m_cHit;
}

// The hit code of cell `index` from its record (an index outside the map is reported); `conditions`
// is set when the cell has conditions.
inline int RecordHitCode(int index, int side, bool& conditions) {
  cMapCell& cell = g_MapCells.At(index);
  conditions = conditions || !cell.m_vCond.empty();
  return CellHitCode(cell, side);
}

// The compact grid as a loop that asks many cells at once reads it: whether it covers the map is
// looked at once, then each plain cell is read in place. `plain` is cleared when a cell went to its
// record (conditions, or outside the grid).
class cCellHits {
 public:
  cCellHits()
      : m_pCell(g_MapHits.Cells()), m_nCount(m_pCell ? g_MapHits.Count() : 0), m_nShift(PlayScroll(false).m_nShift),
        m_nColumns(PlayScroll(false).m_nMapCells), m_nRows(PlayScroll(true).m_nMapCells) {}
  // Whether map cell (column, row) lies in the play scene's grid: the stage and its margins. The
  // columns that pad a row to a power of two are in none.
  bool InGrid(int column, int row) const { return column >= 0 && column < m_nColumns && row >= 0 && row < m_nRows; }
  // The hit code of map cell (column, row). A cell outside the grid is no cell and hits nothing: an
  // object beyond the map touches no block there, whatever cell of another row, or past the map's
  // end, its column and row would name as an index.
  int CodeAt(int column, int row, int side) const {
    return InGrid(column, row) ? Code(column + (row << m_nShift), side) : 0;
  }
  int Code(int index, int side, bool& conditions, bool& plain) const {
    if (static_cast<size_t>(index) < m_nCount) {
      const cCellHit& c = m_pCell[index];
      if (!c.m_bCond) return c.m_cHitExempt == side ? 0 : c.m_cHit;
    }
    plain = false;
    return RecordHitCode(index, side, conditions);
  }
  int Code(int index, int side) const {
    bool conditions = false, plain = true;
    return Code(index, side, conditions, plain);
  }

 private:
  const cCellHit* m_pCell;
  size_t m_nCount;
  int m_nShift, m_nColumns, m_nRows;
};

// The same for cell `index` of g_MapCells, read from the compact grid where it serves; a cell with
// conditions, and an index outside the map (reported), go to the record. `conditions` is set when the
// cell has conditions.
inline int CellHitCode(int index, int side, bool& conditions) {
  bool plain = true;
  return cCellHits().Code(index, side, conditions, plain);
}

inline int CellHitCode(int index, int side) {
  bool conditions = false;
  return CellHitCode(index, side, conditions);
}
