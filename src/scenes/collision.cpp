// Block collision of the hero and the other characters against the map cells: the cell searches
// along an edge and under the feet, the four side tests with their push-out, the view-edge clamps,
// the special floors and the items that cells carry.
#include <algorithm>
#include <cstdlib>
#include <typeinfo>
#include <utility>

#include "gamedata/systemswitches.h"
#include "objects/cellhit.h"
#include "objects/chara.h"
#include "objects/hero.h"
#include "objects/objlists.h"
#include "scenes/collision.h"
#include "scenes/requests.h"
#include "scenes/sceneplay.h"
#include "stagedata/itemdata.h"
#include "stagedata/mapcell.h"
#include "stagedata/stagedata.h"
#include "stagedata/flow.h"

namespace {

// At most 15 nudges of 0.1 pixel, so NudgeX adds at most 1.5 pixels to a push-out.
constexpr int kNudges = 15;
constexpr double kNudge = 0.1;

int ScaleOf(const cCharaBase* obj) { return obj->m_Chara.m_cScale < 1 ? 1 : obj->m_Chara.m_cScale; }

int Clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// The pixels along an axis that the cell searches read: the outer range, but never past the grid,
// which is shorter than the outer range when the stage is smaller than the screen.
int SearchExtent(const cScrollAxis& a) {
  // Both limits are in pixels; the clamp keeps searches off cells past the grid's end.
  return std::min(a.m_nOuterRange, a.m_nMapCells * cScrollAxis::kCellSize);
}

// Pushes the object back by `step` on one axis while a corner of its box lies in a hitting cell, at
// most 15 times. The cells come from the last AfterMoveX/Y, so the first test still sees the object
// where it was before the caller moved it.
void NudgeX(cCharaBase* obj, double step) {
  for (int i = 0; i < kNudges && obj->IsInBlock(); ++i) {
    obj->m_dX += step;
    obj->AfterMoveX();
  }
}

}  // namespace

// The exact checks for the two common types skip the dynamic_cast; a class derived from cHero
// still counts. obj must not be null.
bool IsHeroObject(const cCharaBase* obj) {
  const std::type_info& type = typeid(*obj);
  if (type == typeid(cChara)) return false;
  if (type == typeid(cHero)) return true;
  return dynamic_cast<const cHero*>(obj) != nullptr;
}

int MoveModeOf(const cGameObj& obj) {
  if (!obj.m_bFlying) return MOVE_WALK;
  switch (obj.m_nBlockMode) {
    case BLOCK_PASS: return MOVE_FLY_THROUGH;
    case BLOCK_DIE: return MOVE_FLY_DEADLY;
    default: return MOVE_FLY_BLOCKED;
  }
}

// Rows lie 1 << shift apart in the index; e.g. shift 6, column 3, row 2 gives 3 + 128 = 131.
// Without a play scene the shift is 0.
int CellIndexOf(int column, int row) {
  const int shift = g_pScenePlay ? g_pScenePlay->m_ScrollX.m_nShift : 0;
  return column + static_cast<int>(static_cast<unsigned>(row) << shift);
}

int cScenePlay::FindSegmentCell(cCharaBase* obj, double x1, double y1, double x2, double y2) {
  return SegmentCell(obj, EDGE_OTHER, TruncToInt(x1), TruncToInt(y1), TruncToInt(x2), TruncToInt(y2));
}

namespace {

// The cell of the segment search on clamped pixels, worked out from the map; `plain` is cleared when
// a cell went to its record. Kept apart from SegmentCell so that a remembered search stays short.
[[gnu::noinline]] int SearchSegment(const cCharaBase& obj, int x1, int y1, int x2, int h, int w, bool vertical,
                                   int samples, int stride, bool& plain) {
  const cCellHits hits;
  const int side = obj.m_nSide;
  const int shift = g_pScenePlay ? g_pScenePlay->m_ScrollX.m_nShift : 0;
  bool conditions = false;
  auto codeAt = [&](int index) { return hits.Code(index, side, conditions, plain); };
  int best = -1, bestIndex = 0;
  // The shifts by 5 read cells 32 pixels wide. A vertical search reads `samples` points down the
  // column of x1 from y1, each stride apart and clamped into the grid; the highest code wins, and
  // on a tie the first one read stays.
  if (vertical) {
    const int column = x1 >> 5;
    int y = y1;
    for (int i = 0; i < samples; ++i) {
      const int index = column + static_cast<int>(static_cast<unsigned>(Clamp(y, 0, h - 1) >> 5) << shift);
      const int code = codeAt(index);
      if (code > best) {
        best = code;
        bestIndex = index;
      }
      y += stride;
    }
    return bestIndex;
  }
  const unsigned rowStart = static_cast<unsigned>(y1 >> 5) << shift;
  const int middle = (x1 + x2) >> 1;
  int bestDistance = 0;
  int x = x1;
  // The horizontal search reads along the row of y1 from x1; on equal codes the sample nearer the
  // segment's middle wins, and starting best at -1 makes the first sample always taken.
  for (int i = 0; i < samples; ++i) {
    const int cx = Clamp(x, 0, w - 1);
    const int index = (cx >> 5) + static_cast<int>(rowStart);
    const int code = codeAt(index);
    const int distance = std::abs(cx - middle);
    if (code > best || (code == best && distance < bestDistance)) {
      best = code;
      bestIndex = index;
      bestDistance = distance;
    }
    x += stride;
  }
  return bestIndex;
}

}  // namespace

int cScenePlay::SegmentCell(cCharaBase* obj, eEdgeSlot edge, int x1, int y1, int x2, int y2) {
  const int w = SearchExtent(m_ScrollX), h = SearchExtent(m_ScrollY);
  x1 = Clamp(x1, 0, w - 1);
  x2 = Clamp(x2, 0, w - 1);
  y1 = Clamp(y1, 0, h - 1);
  y2 = Clamp(y2, 0, h - 1);
  // Only upright or flat segments are searched; a slanted one gives cell 0.
  const bool vertical = x1 == x2;
  if (!vertical && y1 != y2) return 0;
  const int side = obj->m_nSide;
  // One sample more than the scale, with a stride one less than the base hit size: scale 2 with a
  // base height of 32 reads y1, y1 + 31 and y1 + 62.
  const int samples = ScaleOf(obj) + 1;
  const int stride = vertical ? obj->m_nBaseHitH - 1 : obj->m_nBaseHitW - 1;
  // What decides the search besides the side and the samples: a vertical one reads the column of x1
  // from y1 down, a horizontal one the row of y1 from x1, its ties broken by the distance to the
  // middle of x1 and x2; the row of a vertical search is marked -1, which no row is.
  const cCharaBase::cEdgeSearch key = vertical ? cCharaBase::cEdgeSearch{x1 >> 5, y1, -1, side, samples, stride, 0}
                                               : cCharaBase::cEdgeSearch{x1, x2, y1 >> 5, side, samples, stride, 0};
  // The object's earlier searches hold while the compact grid is unchanged; only searches that met
  // plain cells alone (no conditions, inside the grid) are kept, so the grid alone decided them.
  const uint64_t generation = g_MapHits.Generation();
  // A new map generation forgets the object's cached cells on every edge at once.
  if (obj->m_nEdgeSearchGen != generation) {
    obj->m_nEdgeSearchGen = generation;
    for (cCharaBase::cEdgeSearch& m : obj->m_EdgeSearch) m.m_nCell = -1;
  }
  cCharaBase::cEdgeSearch& slot = obj->m_EdgeSearch[edge];
  // A stored cell is reused only for the same key, side, samples and stride, and while g_MapHits
  // has its cells.
  if (slot.m_nCell >= 0 && slot.m_nA == key.m_nA && slot.m_nB == key.m_nB && slot.m_nC == key.m_nC &&
      slot.m_nSide == side && slot.m_nSamples == samples && slot.m_nStride == stride && g_MapHits.Cells())
    return slot.m_nCell;
  bool plain = true;
  const int cell = SearchSegment(*obj, x1, y1, x2, h, w, vertical, samples, stride, plain);
  // A result that met conditions or cells outside the grid is returned but not stored.
  if (plain) {
    slot = key;
    slot.m_nCell = cell;
  }
  return cell;
}

// Samples the bottom row across the width: count is scale + 2 for odd scales and scale + 1 for
// even ones, so always odd; scale 1 with hit width 32 reads left, left + 16 and right itself. The
// highest code wins, ties going to the sample nearest the middle.
int cScenePlay::FindFootCell(cCharaBase* obj) {
  const int w = SearchExtent(m_ScrollX), h = SearchExtent(m_ScrollY);
  const int scale = ScaleOf(obj);
  const int count = scale % 2 ? scale + 2 : scale + 1;
  const int step = obj->m_nHitW / (count - 1);
  const int left = TruncToInt(obj->m_dX), right = TruncToInt(obj->m_dRight);
  const int row = Clamp(TruncToInt(obj->m_dBottom), 0, h - 1) >> 5;
  const int middle = (left + right) >> 1;
  int best = -1, bestIndex = 0, bestDistance = 0;
  for (int i = 0; i < count; ++i) {
    const int x = Clamp(i == count - 1 ? right : left + i * step, 0, w - 1);
    const int index = CellIndexOf(x >> 5, row);
    const int code = CellHitCode(index, obj->m_nSide);
    const int distance = std::abs(x - middle);
    if (code > best || (code == best && distance < bestDistance)) {
      best = code;
      bestIndex = index;
      bestDistance = distance;
    }
  }
  return bestIndex;
}

// Takes cell columns and rows, not pixels. Corners outside the grid are skipped, so -1 means none
// was inside; ties keep the earlier corner in the order top-left, top-right, bottom-left,
// bottom-right.
int cScenePlay::FindCornerCell(int left, int top, int right, int bottom, int kind) {
  const cCellHits cells;
  const std::pair<int, int> corners[4] = {{left, top}, {right, top}, {left, bottom}, {right, bottom}};
  int best = -1, bestIndex = -1;
  for (const auto& [column, row] : corners) {
    if (!cells.InGrid(column, row)) continue;
    const int code = cells.CodeAt(column, row, kind);
    if (code > best) {
      best = code;
      bestIndex = CellIndexOf(column, row);
    }
  }
  return bestIndex;
}

// Returns 2 when a code-2 cell meets the hero or any hitting cell meets a deadly flyer; otherwise
// the object is pushed right to the next cell boundary. E.g. left edge 70: 70 & 31 is 6, so m_dX
// grows by 26 to 96, its fraction kept; code 1 without exact push-out then nudges on by 0.1.
int cScenePlay::CollideLeft(cCharaBase* obj) {
  const int mode = MoveModeOf(*obj);
  if (mode == MOVE_FLY_THROUGH) return 0;
  const int left = TruncToInt(obj->m_dX);
  const int index = SegmentCell(obj, EDGE_LEFT, left, TruncToInt(obj->m_dY), left, TruncToInt(obj->m_dBottom));
  const int code = CellHitCode(index, obj->m_nSide);
  if (code != 1 && code != 2) return 0;
  if (code == 2 && IsHeroObject(obj)) return 2;
  if (mode == MOVE_FLY_DEADLY) return 2;
  obj->m_bContactLeft = 1;
  obj->m_dPushLeft = 0;
  obj->m_dX += 32 - (left & 31);
  if (code == 1 && !ExactPushOutOn()) NudgeX(obj, kNudge);
  obj->m_dInertiaX = 0;
  obj->AfterMoveX();
  obj->m_nLastBlockSide = 0;
  obj->RaiseTrigger(FLOW_TRIG_TOUCH_BLOCK);
  obj->RaiseTrigger(FLOW_TRIG_BLOCK_LEFTRIGHT);
  obj->RaiseTrigger(FLOW_TRIG_BLOCK_LEFT);
  return 0;
}

int cScenePlay::CollideRight(cCharaBase* obj) {
  const int mode = MoveModeOf(*obj);
  if (mode == MOVE_FLY_THROUGH) return 0;
  const int right = TruncToInt(obj->m_dRight);
  const int index = SegmentCell(obj, EDGE_RIGHT, right, TruncToInt(obj->m_dY), right, TruncToInt(obj->m_dBottom));
  const int code = CellHitCode(index, obj->m_nSide);
  if (code != 1 && code != 2) return 0;
  if (code == 2 && IsHeroObject(obj)) return 2;
  if (mode == MOVE_FLY_DEADLY) return 2;
  obj->m_bContactRight = 1;
  obj->m_dPushRight = 0;
  if (code == 1 && !ExactPushOutOn()) {
    obj->m_dX -= right & 31;
    NudgeX(obj, -kNudge);
  } else {
    obj->m_dX -= (right & 31) + 1;
  }
  obj->m_dInertiaX = 0;
  obj->AfterMoveX();
  obj->m_nLastBlockSide = 1;
  obj->RaiseTrigger(FLOW_TRIG_TOUCH_BLOCK);
  obj->RaiseTrigger(FLOW_TRIG_BLOCK_LEFTRIGHT);
  obj->RaiseTrigger(FLOW_TRIG_BLOCK_RIGHT);
  return 0;
}

int cScenePlay::CollideCeiling(cCharaBase* obj) {
  const int mode = MoveModeOf(*obj);
  if (mode == MOVE_FLY_THROUGH) return 0;
  const int top = TruncToInt(obj->m_dY);
  const int index = SegmentCell(obj, EDGE_TOP, TruncToInt(obj->m_dX), top, TruncToInt(obj->m_dRight), top);
  const int code = CellHitCode(index, obj->m_nSide);
  if (code != 1 && code != 2) return 0;
  if (code == 2 && IsHeroObject(obj)) return 2;
  if (mode == MOVE_FLY_DEADLY) return 2;
  obj->HitCeiling();
  return 0;
}

// The cell a landing object stands on: the hero's is chosen across its width, another character keeps
// the cell of the edge search.
static cMapCell* LandingCell(cScenePlay& scene, cCharaBase* obj, int segmentIndex) {
  return &g_MapCells.At(IsHeroObject(obj) ? scene.FindFootCell(obj) : segmentIndex);
}

// m_pCellBelow is the edge cell, cleared when nothing hits. Each floorless frame adds to
// m_nNoFloorFrames, and from NoFloorLimit on the object is in the air, unless it is a hero riding
// something. A walker moving up passes through floors unless LandRisingOn.
int cScenePlay::CollideFloor(cCharaBase* obj) {
  const int mode = MoveModeOf(*obj);
  if (mode == MOVE_FLY_THROUGH) return 0;
  const int bottom = TruncToInt(obj->m_dBottom);
  const int index = SegmentCell(obj, EDGE_BOTTOM, TruncToInt(obj->m_dX), bottom, TruncToInt(obj->m_dRight), bottom);
  cMapCell& cell = g_MapCells.At(index);
  obj->m_pCellBelow = &cell;
  const int code = CellHitCode(cell, obj->m_nSide);
  const bool hero = IsHeroObject(obj);
  const bool risingWalker = mode == MOVE_WALK && obj->m_dSpeedY < 0 && !LandRisingOn();
  if (code == 0) {
    ++obj->m_nNoFloorFrames;
    obj->m_pCellBelow = nullptr;
    if (obj->m_nNoFloorFrames >= NoFloorLimit()) {
      if (hero && obj->m_pRide) return 0;
      if (hero) obj->m_bJumpEnded = 1;
      obj->m_bInAir = 1;
    }
    return 0;
  }
  if (code == 1) {
    if (mode == MOVE_FLY_DEADLY) return 2;
    if (risingWalker) return 0;
    // For the hero, the cell under its feet replaces the edge cell before landing.
    if (hero) obj->m_pCellBelow = LandingCell(*this, obj, index);
    obj->m_pLandCell = obj->m_pCellBelow;
    obj->LandOnBlock();
    return 0;
  }
  if (code == 2) {
    obj->m_pLandCell = &cell;
    if (hero || mode == MOVE_FLY_DEADLY) return 2;
    if (risingWalker) return 0;
    obj->LandOnBlock();
  }
  return 0;
}

// The side the object moves toward is tested first, so its push-out comes before the other side's;
// a blocked flyer always goes right, then left. The first 2 returns at once and skips the other
// side.
int cScenePlay::CollideBlocksX(cCharaBase* obj) {
  if (MoveModeOf(*obj) == MOVE_FLY_BLOCKED) {
    if (CollideRight(obj) == 2) return 2;
    if (CollideLeft(obj) == 2) return 2;
    return 0;
  }
  if (obj->m_dSpeedX > 0) {
    if (CollideRight(obj) == 2) return 2;
    return CollideLeft(obj);
  }
  if (CollideLeft(obj) == 2) return 2;
  return CollideRight(obj);
}

int cScenePlay::CollideBlocksY(cCharaBase* obj) {
  obj->m_pCellBelow = nullptr;
  if (MoveModeOf(*obj) == MOVE_FLY_BLOCKED) {
    if (CollideFloor(obj) == 2) return 2;
    if (CollideCeiling(obj) == 2) return 2;
    return 0;
  }
  if (obj->m_dSpeedY > 0) {
    if (CollideFloor(obj) == 2) return 2;
    return CollideCeiling(obj);
  }
  if (CollideCeiling(obj) == 2) return 2;
  return CollideFloor(obj);
}

int cScenePlay::RecheckBlocksX(cCharaBase* obj) {
  // Both sides always run, even when the right one gives 2.
  const int right = CollideRight(obj);
  const int left = CollideLeft(obj);
  return right == 2 || left == 2 ? 2 : 0;
}

// A floor test without the no-floor counting; both codes take the landing cell from LandingCell,
// and the ceiling is tested last unless a 2 returned earlier.
int cScenePlay::RecheckBlocksY(cCharaBase* obj) {
  const int mode = MoveModeOf(*obj);
  if (mode == MOVE_FLY_THROUGH) return 0;
  const int bottom = TruncToInt(obj->m_dBottom);
  const int index = SegmentCell(obj, EDGE_BOTTOM, TruncToInt(obj->m_dX), bottom, TruncToInt(obj->m_dRight), bottom);
  const int code = CellHitCode(index, obj->m_nSide);
  const bool risingWalker = mode == MOVE_WALK && obj->m_dSpeedY < 0 && !LandRisingOn();
  if (code == 1) {
    if (mode == MOVE_FLY_DEADLY) return 2;
    if (risingWalker) return 0;
    obj->m_pCellBelow = obj->m_pLandCell = LandingCell(*this, obj, index);
    obj->LandOnBlock();
  } else if (code == 2) {
    obj->m_pCellBelow = obj->m_pLandCell = LandingCell(*this, obj, index);
    if (IsHeroObject(obj) || mode == MOVE_FLY_DEADLY) return 2;
    if (risingWalker) return 0;
    obj->LandOnBlock();
  }
  return CollideCeiling(obj);
}

// Only for the hero, and only while the view scrolls horizontally or the hero flies. Past the left
// edge the hero is put at the scroll position, past the right edge at the scroll position plus
// kViewW minus its hit width minus 1.
void cScenePlay::ClampToViewX(cCharaBase* obj) {
  if (!IsHeroObject(obj) || !(m_ScrollX.IsScrolling() || obj->m_bFlying)) return;
  obj->UpdateScreenPos();
  const cPicRect& pic = obj->m_PicRect;
  if (pic.m_nLeft + pic.m_nOfsX < 0) {
    obj->m_bContactLeft = 1;
    obj->m_dPushLeft = 0;
    obj->m_dX = m_ScrollX.m_dPos;
    obj->AfterMoveX();
  } else if (pic.m_nRight - pic.m_nOfsX + 1 >= kViewW) {
    obj->m_bContactRight = 1;
    obj->m_dPushRight = 0;
    obj->m_dX = m_ScrollX.m_dPos + kViewW - obj->m_nHitW - 1.0;
    obj->AfterMoveX();
  }
}

int cScenePlay::ClampToViewY(cCharaBase* obj) {
  if (!IsHeroObject(obj) || !(m_ScrollY.IsScrolling() || obj->m_bFlying)) return 0;
  obj->UpdateScreenPos();
  const cPicRect& pic = obj->m_PicRect;
  if (pic.m_nTop + pic.m_nOfsY < 0) {
    obj->m_bContactTop = 1;
    obj->m_dPushTop = 0;
    obj->m_dY = m_ScrollY.m_dPos;
    obj->AfterMoveY();
  } else if (pic.m_nBottom - pic.m_nOfsY + 1 >= kViewH) {
    obj->m_bContactBottom = 1;
    obj->m_dPushBottom = 0;
    obj->m_dY = m_ScrollY.m_dPos + kViewH - obj->m_nHitH - 1.0;
    obj->AfterMoveY();
    // Only a walking hero pushed back from the bottom edge gives 2.
    if (!obj->m_bFlying) return 2;
  }
  return 0;
}

// 1 when a corner of the object's cell box lies in a hitting cell; otherwise whatever
// OverlapsAnyBlockChara finds among the characters.
int cScenePlay::IsBoxBlocked(cCharaBase* obj) {
  if (MoveModeOf(*obj) == MOVE_FLY_THROUGH) return 0;
  const int corner = FindCornerCell(obj->m_nCellLeft, obj->m_nCellTop, obj->m_nCellRight, obj->m_nCellBottom,
                                    obj->m_nSide);
  if (corner >= 0 && CellHitCode(corner, obj->m_nSide) != 0) return 1;
  return OverlapsAnyBlockChara(obj, g_lstChara);
}

int cScenePlay::ApplySpecialBlock(cHero* hero) {
  if (hero->m_bFlying) return 0;
  const int steps = g_StageData.m_nStepsPerFrame;
  int result = 0;
  cMapCell* cell = hero->m_pCellBelow;
  // A new cell effect starts only on a hitting cell and while no floor effect runs, so a running
  // effect blocks even effect 1.
  if (cell && hero->m_nFloorEffectTime == 0 && CellHitCode(*cell, hero->m_nSide) != 0) {
    const int value = cell->m_nEffectValue;
    switch (cell->m_cEffect) {
      case 1:
        PlaySystemSound(10);
        // Effect 1 launches a jump whose height is the value's low byte read as signed, and takes
        // the cell's item in the same frame.
        hero->m_dSpeedY = hero->JumpHeightToSpeed(static_cast<int8_t>(value & 0xff));
        hero->m_bInAir = hero->m_bJumping = 1;
        hero->m_bJumpEnded = 0;
        hero->m_nJumpFrames = SpeedToFrames(hero->m_dSpeedY);
        if (cell->m_cItemKind != 0) result = TakeBlockItem(hero);
        break;
      case 2:
        hero->m_bNoJump = 1;
        break;
      case 3:
        hero->m_nFloorKind = 3;
        // E.g. value 50 gives a rate of 0.5, halving speed X on each step the effect lasts.
        hero->m_dFloorRate = value * 0.01;
        hero->m_nFloorEffectTime = steps;
        break;
      case 4:
      case 5:
        hero->m_nFloorKind = cell->m_cEffect;
        // E.g. value 10 with 2 steps per frame gives 0.5 per step; effect 4 subtracts it and
        // clears rightward inertia, effect 5 adds it and clears leftward inertia.
        hero->m_dFloorRate = value * 0.1 / g_StageData.m_dStepsPerFrame;
        hero->m_nFloorEffectTime = steps;
        break;
      default:
        break;
    }
    // Any hitting cell whose effect is not 2 lets the hero jump again.
    if (cell->m_cEffect != 2) hero->m_bNoJump = 0;
  }
  if (hero->m_nFloorEffectTime > 0) {
    switch (hero->m_nFloorKind) {
      case 3:
        hero->m_dSpeedX *= hero->m_dFloorRate;
        break;
      case 4:
        hero->m_dSpeedX -= hero->m_dFloorRate;
        if (hero->m_dInertiaX > 0) hero->m_dInertiaX = 0;
        break;
      case 5:
        hero->m_dSpeedX += hero->m_dFloorRate;
        if (hero->m_dInertiaX < 0) hero->m_dInertiaX = 0;
        break;
      default:
        break;
    }
    // When the effect's m_nStepsPerFrame steps run out, GlueToFloor gets the chance to keep the
    // hero on the floor.
    if (--hero->m_nFloorEffectTime == 0) GlueToFloor(hero);
  }
  return result;
}

// A nonzero result from the item returns at once, with no wait. Otherwise the wait of 60 ×
// m_nStepsPerFrame keeps the item from being taken again; being in the air ends it, and landing on
// a cell other than the previous landing cell ends it early and glues, unless the item was taken
// in this call.
int cScenePlay::TakeBlockItem(cHero* hero) {
  if (hero->m_bFlying) return 0;
  bool taken = false;
  cMapCell* cell = hero->m_pCellBelow;
  if (cell && hero->m_nBlockItemWait == 0 && CellHitCode(*cell, hero->m_nSide) != 0 && cell->m_cItemKind != 0) {
    if (const cItemData* def = GetPaletteItemData(cell->m_cItemKind, cell->m_sItemIndex)) {
      if (const int result = ApplyPaletteItem(*def, hero)) return result;
      hero->m_nBlockItemWait = 60 * g_StageData.m_nStepsPerFrame;
      taken = true;
    }
  }
  if (hero->m_nBlockItemWait > 0) {
    if (hero->m_bInAir) {
      hero->m_nBlockItemWait = 0;
    } else {
      --hero->m_nBlockItemWait;
      if (hero->m_pCellBelow && hero->m_pLandCell != hero->m_pPrevLandCell && !taken) {
        hero->m_nBlockItemWait = 0;
        GlueToFloor(hero);
      }
    }
  }
  return 0;
}

// SimpleGlueOn only adds 1 to a non-negative vertical speed. Otherwise, only an object barely
// falling (0 to 1 / steps), not riding and not in the air is glued: a hitting cell 4 pixels below
// its next horizontal place sets its speed to 7 / steps. E.g. with 2 steps, speeds 0 to 0.5 become
// 3.5.
void cScenePlay::GlueToFloor(cCharaBase* obj) {
  if (SimpleGlueOn()) {
    if (obj->m_dSpeedY >= 0) obj->m_dSpeedY += 1.0;
    return;
  }
  const double steps = g_StageData.m_nStepsPerFrame;
  if (obj->m_dSpeedY < 0 || obj->m_dSpeedY > 1.0 / steps || obj->m_pRide || obj->m_bInAir) return;
  const double below = obj->m_dBottom + 4;
  const int index = FindSegmentCell(obj, obj->m_dX + obj->m_dSpeedX, below, obj->m_dRight + obj->m_dSpeedX, below);
  if (CellHitCode(index, obj->m_nSide) != 0) obj->m_dSpeedY = 7.0 / steps;
}

// The number of floorless frames CollideFloor allows before an object goes into the air.
int NoFloorLimit() { return g_StageData.m_nSteps8; }
