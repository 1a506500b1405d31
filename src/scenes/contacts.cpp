// Contacts between objects: block characters as solid bodies that push, carry and crush the hero
// and the other characters.
#include <algorithm>

#include "gamedata/systemswitches.h"
#include "objects/cellhit.h"
#include "objects/objlists.h"
#include "stagedata/flow.h"
#include "stagedata/mapcell.h"
#include "stagedata/stagedata.h"
#include "scenes/collision.h"
#include "scenes/sceneplay.h"

// Compares two game objects' boxes using the coordinate overload.
bool BoxesOverlap(const cGameObj& a, const cGameObj& b) {
  return BoxesOverlap(a.m_dX, a.m_dY, a.m_dRight, a.m_dBottom, b.m_dX, b.m_dY, b.m_dRight, b.m_dBottom);
}


namespace {

// The list to scan for block characters: an empty one when the play scene knows that the character
// list holds none.
template <class List>
List& BlockCandidates(List& list) {
  // There is one shared empty list per list type. Only g_lstChara can be skipped; any other list
  // is always scanned.
  static List none;
  return &list == &g_lstChara && g_pScenePlay && !g_pScenePlay->HasBlockCharas() ? none : list;
}

}  // namespace

int cScenePlay::OverlapsAnyBlockChara(cCharaBase* obj, cCheckedList<cChara>& list) {
  // Fly-through objects never report an overlap.
  if (MoveModeOf(*obj) == MOVE_FLY_THROUGH) return 0;
  for (cChara& c : BlockCandidates(list)) {
    if (&c != obj && c.m_Chara.m_bBlockChara && TakesPart(c) && BoxesOverlap(*obj, c)) return 1;
  }
  return 0;
}

// Excluded is an object number. CollideBlockCharas passes the ceiling character's number so that
// the spot under it can be tested without it.
int cScenePlay::OverlapsBlockChara(cCharaBase* obj, cCheckedList<cChara>& list, int excluded) {
  if (MoveModeOf(*obj) == MOVE_FLY_THROUGH) return 0;
  for (cChara& c : BlockCandidates(list)) {
    if (&c != obj && c.m_nObjNo != excluded && c.m_Chara.m_bBlockChara && TakesPart(c) && BoxesOverlap(*obj, c))
      return 1;
  }
  return 0;
}

namespace {

// This is the starting value for cPushes, so that the first real candidate always wins the
// comparison.
constexpr double kInf = 1e300;

// A block character that other objects meet: appearing, alive, and not the object itself.
bool IsSolidFor(const cChara& c, const cCharaBase* obj) {
  return &c != obj && c.m_Chara.m_bBlockChara && TakesPart(c);
}

// C covers the object's left (right) edge line, the edge without its end pixels.
bool CoversLeftLine(const cGameObj& c, const cGameObj& o) {
  // The line is zero-width. For an object spanning y 100..131, the line covers 101..130, so a
  // block touching only a corner is not counted.
  return BoxesOverlap(c.m_dX, c.m_dY, c.m_dRight, c.m_dBottom, o.m_dX, o.m_dY + 1, o.m_dX, o.m_dBottom - 1);
}
bool CoversRightLine(const cGameObj& c, const cGameObj& o) {
  return BoxesOverlap(c.m_dX, c.m_dY, c.m_dRight, c.m_dBottom, o.m_dRight, o.m_dY + 1, o.m_dRight, o.m_dBottom - 1);
}
bool CoversTopLine(const cGameObj& c, const cGameObj& o) {
  return BoxesOverlap(c.m_dX, c.m_dY, c.m_dRight, c.m_dBottom, o.m_dX + 1, o.m_dY, o.m_dRight - 1, o.m_dY);
}

// Overlap of the two boxes in pixels, each counted inclusively.
double OverlapW(const cGameObj& a, const cGameObj& b) {
  // Worked example: a at 10..20 and b at 15..30 give 20 - 15 + 1 = 6.
  return std::min(a.m_dRight, b.m_dRight) - std::max(a.m_dX, b.m_dX) + 1;
}
double OverlapH(const cGameObj& a, const cGameObj& b) {
  return std::min(a.m_dBottom, b.m_dBottom) - std::max(a.m_dY, b.m_dY) + 1;
}

bool RectsOverlap(const cRectD& a, const cRectD& b) {
  return BoxesOverlap(a.m_dLeft, a.m_dTop, a.m_dRight, a.m_dBottom, b.m_dLeft, b.m_dTop, b.m_dRight, b.m_dBottom);
}
cRectD BoxOf(const cGameObj& o) { return {o.m_dX, o.m_dY, o.m_dRight, o.m_dBottom}; }

// Whether the object's box moved to (x, y) would have a corner in a cell that stops its side.
bool BoxInBlockAt(const cCharaBase& obj, double x, double y) {
  // Cells are 32 pixels. With x 40 and m_nHitW 16, both columns are 1 (40>>5 and 55>>5), so one
  // cell is tested twice.
  const int cols[2] = {TruncToInt(x) >> 5, TruncToInt(x + obj.m_nHitW - 1) >> 5};
  const int rows[2] = {TruncToInt(y) >> 5, TruncToInt(y + obj.m_nHitH - 1) >> 5};
  const cCellHits cells;
  for (int r : rows)
    for (int c : cols)
      if (cells.CodeAt(c, r, obj.m_nSide) != 0) return true;
  return false;
}

// This is a linear search by object number; it returns null once the character is no longer in the
// list.
cChara* FindCharaNo(cCheckedList<cChara>& list, int objNo) {
  for (cChara& c : list)
    if (c.m_nObjNo == objNo) return &c;
  return nullptr;
}

void RaiseRidden(cChara& ridden, cCharaBase* rider) {
  // The hero gets both triggers, while any other rider gets only the character trigger.
  if (IsHeroObject(rider)) ridden.RaiseTriggerEx(FLOW_TRIG_RIDDEN_BY_HERO, rider, 0);
  ridden.RaiseTriggerEx(FLOW_TRIG_RIDDEN_BY_CHARA, rider, 0);
}

void RefreshRide(cCharaBase* obj, const cChara& ridden) {
  // The stored box lets CarryRider measure how far the ridden character moved by the next call.
  obj->m_RideRect = BoxOf(ridden);
  obj->m_nNoFloorFrames = 0;
  obj->m_bJumping = 0;
}

// Moves back by step on one axis while a corner lies in a hitting cell, at most 15 times.
void NudgeOut(cCharaBase* obj, bool vertical, double step) {
  // Fifteen steps of 0.1 move the object at most 1.5 pixels.
  for (int i = 0; i < 15 && obj->IsInBlock(); ++i) {
    if (vertical) {
      obj->m_dY += step;
      obj->AfterMoveY();
    } else {
      obj->m_dX += step;
      obj->AfterMoveX();
    }
  }
}

// The candidates the block characters give one object in one call.
struct cPushes {
  // The best left push is the largest x, the best right push the smallest x, the best ceiling the
  // largest y, and the best landing the smallest y.
  double m_dLeft = -kInf, m_dRight = kInf, m_dCeil = -kInf, m_dLand = kInf;
  cChara *m_pLeft = nullptr, *m_pRight = nullptr, *m_pCeil = nullptr, *m_pLand = nullptr;
  double m_dCeilSpeed = 0;
  bool m_bTouched = false;

  void Left(cChara& c, double x) {
    if (x > m_dLeft) m_dLeft = x, m_pLeft = &c;
  }
  void Right(cChara& c, double x) {
    if (x < m_dRight) m_dRight = x, m_pRight = &c;
  }
  void Ceil(cChara& c, double y) {
    // The ceiling speed is kept so that pushHead can give it to the object.
    if (y > m_dCeil) m_dCeil = y, m_pCeil = &c, m_dCeilSpeed = c.m_dSpeedY;
  }
  void Land(cChara& c, double y) {
    if (y < m_dLand) m_dLand = y, m_pLand = &c;
  }
  // Where block character C meets the object: across, on each side whose edge line it covers; else on
  // the top when it covers that edge line, otherwise on the bottom. Each sets the object's contact
  // and offers the place the push on that side would give.
  void Meet(cCharaBase* obj, cChara& c, bool across) {
    if (across) {
      if (CoversLeftLine(c, *obj)) {
        obj->SetContactLeft(c);
        // The object stands one pixel right of c.
        Left(c, c.m_dRight + 1);
      }
      if (CoversRightLine(c, *obj)) {
        obj->SetContactRight(c);
        // With x = c.m_dX - m_nHitW, the object's right edge (x + m_nHitW - 1) ends one pixel left
        // of c.
        Right(c, c.m_dX - obj->m_nHitW);
      }
    } else if (CoversTopLine(c, *obj)) {
      obj->SetContactTop(c);
      Ceil(c, c.m_dBottom + 1);
    } else {
      obj->SetContactBottom(c);
      // The object's bottom ends one pixel above c's top.
      Land(c, c.m_dY - obj->m_nHitH);
    }
  }
};

}  // namespace

cCharaBase* cScenePlay::FindRideChara(cCharaBase* obj) {
  // The probe strip runs from the object's bottom to 5 pixels below it; the first match in list
  // order is returned.
  for (cChara& c : BlockCandidates(g_lstChara)) {
    if (IsSolidFor(c, obj) &&
        BoxesOverlap(c.m_dX, c.m_dY, c.m_dRight, c.m_dBottom, obj->m_dX, obj->m_dBottom, obj->m_dRight,
                     obj->m_dBottom + 5))
      return &c;
  }
  return nullptr;
}

int cScenePlay::IsStillRiding(cCharaBase* obj) {
  // The ridden character is found again by m_nRideObjNo; if it is gone, the result is 0.
  const cChara* c = FindCharaNo(g_lstChara, obj->m_nRideObjNo);
  return c && IsSolidFor(*c, obj) &&
         BoxesOverlap(c->m_dX, c->m_dY, c->m_dRight, c->m_dBottom, obj->m_dX, obj->m_dBottom, obj->m_dRight,
                      obj->m_dBottom + 5);
}

int cScenePlay::IsCrushedByBlockCharas(cCharaBase* obj, const double* startBox) {
  // Without ExactPushOutOn, the right edge is pulled in by one pixel; the bottom always is.
  const double inset = ExactPushOutOn() ? 0 : 1;
  const double now[4] = {obj->m_dX, obj->m_dY, obj->m_dRight - inset, obj->m_dBottom - 1};
  const double start[4] = {startBox[0], startBox[1], startBox[2] - inset, startBox[3] - 1};
  for (int corner = 0; corner < 4; ++corner) {
    // Bit 0 picks the right edge and bit 1 the bottom, so corners 0..3 are top-left, top-right,
    // bottom-left and bottom-right.
    const int xi = corner & 1 ? 2 : 0, yi = corner & 2 ? 3 : 1;
    bool covered = false;
    for (const cChara& c : BlockCandidates(g_lstChara)) {
      if (!IsSolidFor(c, obj)) continue;
      // A corner counts as covered if either its current or its start position lies inside one
      // solid character. The result is 1 only if all four corners are covered.
      for (const double* box : {now, start}) {
        const double x = box[xi], y = box[yi];
        if (c.m_dX <= x && x <= c.m_dRight && c.m_dY <= y && y <= c.m_dBottom) covered = true;
      }
      if (covered) break;
    }
    if (!covered) return 0;
  }
  return 1;
}

void cScenePlay::RealignToBlockCharas(cCharaBase* obj, int axis) {
  cPushes p;
  for (cChara& c : BlockCandidates(g_lstChara)) {
    // Axis 0 places the object horizontally; any other value places it vertically.
    if (IsSolidFor(c, obj) && BoxesOverlap(*obj, c)) p.Meet(obj, c, axis == 0);
  }
  if (axis == 0) {
    // When both sides push, the right push is applied last and decides x.
    for (cChara* c : {p.m_pLeft, p.m_pRight}) {
      if (!c) continue;
      // Being carried by the ridden character does not count as being pushed.
      if (obj->m_pRide != c) obj->m_bPushed = 1;
      obj->m_dX = c == p.m_pLeft ? p.m_dLeft : p.m_dRight;
      obj->AfterMoveX();
    }
  } else {
    if (p.m_pCeil) {
      obj->m_dY = p.m_dCeil;
      obj->AfterMoveY();
    }
    // A landing is applied after the ceiling, so it decides y.
    if (p.m_pLand) {
      obj->m_dY = p.m_dLand;
      obj->AfterMoveY();
    }
  }
}

int cScenePlay::CarryRider(cCharaBase* obj, cCheckedList<cChara>& list) {
  if (obj->m_bFlying || !obj->m_pRide) return 0;
  cChara* ridden = FindCharaNo(list, obj->m_nRideObjNo);
  if (!ridden) return 0;
  // The ridden character's horizontal move is added to the speed. With m_RideRect.m_dLeft 100 and
  // the character now at 103, the speed gains 3.
  obj->m_dSpeedX += ridden->m_dX - obj->m_RideRect.m_dLeft;
  // In these cases the vertical speed is replaced rather than added to; otherwise it stays as it
  // was.
  if (ridden->m_bFlying || !RideFollowAirborneOn() || ridden->m_bInAir)
    obj->m_dSpeedY = ridden->m_dY - obj->m_RideRect.m_dTop;
  RaiseRidden(*ridden, obj);
  return 0;
}

int cScenePlay::CollideBlockCharas(cCharaBase* obj, cCheckedList<cChara>& list) {
  const int mode = MoveModeOf(*obj);
  if (mode == MOVE_FLY_THROUGH) return 0;
  // The step count per frame scales the speed thresholds below.
  const double div = g_StageData.m_dStepsPerFrame;
  // The start box is used by the crush test and restored before the second squeeze.
  const double start[4] = {obj->m_dX, obj->m_dY, obj->m_dRight, obj->m_dBottom};
  cPushes p;

  // Objects that do not walk use only the shallower-overlap rule.
  if (mode != MOVE_WALK) {
    for (cChara& c : BlockCandidates(list)) {
      if (!IsSolidFor(c, obj) || !BoxesOverlap(*obj, c)) continue;
      p.m_bTouched = true;
      // The shallower overlap decides: across when it is no wider than high.
      p.Meet(obj, c, OverlapW(*obj, c) <= OverlapH(*obj, c));
    }
    if (p.m_bTouched) obj->RaiseTrigger(FLOW_TRIG_TOUCH_BLOCKCHARA);
    const bool any = p.m_pLeft || p.m_pRight || p.m_pCeil || p.m_pLand;
    // A deadly flyer reports 2 on any push candidate without being moved; its contacts have still
    // been set by Meet.
    if (mode == MOVE_FLY_DEADLY) return any ? 2 : 0;
    if (p.m_pLeft) {
      obj->m_dInertiaX = 0;
      // The push applies when the block is not moving left or the object moves into it. Otherwise
      // the left contact is cleared and RealignToBlockCharas redoes the horizontal placement.
      if (p.m_pLeft->m_dSpeedX >= 0 || obj->m_dSpeedX < 0) {
        obj->m_dX = p.m_dLeft;
        obj->m_bPushed = 1;
        obj->AfterMoveX();
      } else {
        obj->m_bContactLeft = 0;
        RealignToBlockCharas(obj, 0);
      }
    }
    if (p.m_pRight) {
      obj->m_dInertiaX = 0;
      if (p.m_pRight->m_dSpeedX <= 0 || obj->m_dSpeedX > 0) {
        obj->m_dX = p.m_dRight;
        obj->m_bPushed = 1;
        obj->AfterMoveX();
      } else {
        obj->m_bContactRight = 0;
        RealignToBlockCharas(obj, 0);
      }
    }
    if (p.m_pCeil) {
      obj->m_dInertiaY = 0;
      if (p.m_pCeil->m_dSpeedY >= 0 || obj->m_dSpeedY < 0) {
        obj->m_dY = p.m_dCeil;
        obj->AfterMoveY();
      } else {
        obj->m_bContactTop = 0;
        RealignToBlockCharas(obj, 1);
      }
    }
    if (p.m_pLand) {
      obj->m_dInertiaY = 0;
      if (p.m_pLand->m_dSpeedY <= 0 || obj->m_dSpeedY > 0) {
        obj->m_dY = p.m_dLand;
        obj->AfterMoveY();
      } else {
        obj->m_bContactBottom = 0;
        RealignToBlockCharas(obj, 1);
      }
    }
    return 0;
  }

  // A walking object: where each block character meets it decides the push.
  auto side = [&](cChara& c) {
    const bool left = CoversLeftLine(c, *obj), right = CoversRightLine(c, *obj);
    auto pushLeft = [&] {
      obj->SetContactLeft(c);
      p.Left(c, c.m_dRight + 1.5);
    };
    auto pushRight = [&] {
      obj->SetContactRight(c);
      p.Right(c, c.m_dX - obj->m_nHitW - 0.5);
    };
    if (obj->m_dSpeedX < 0) {
      if (left) pushLeft();
      else if (right) pushRight();
    } else {
      if (right) pushRight();
      else if (left) pushLeft();
    }
  };
  auto land = [&](cChara& c) {
    // A bottom contact is only set under a block rising into the object, but the landing spot is
    // always offered.
    if (c.m_dSpeedY < 0) obj->SetContactBottom(c);
    p.Land(c, c.m_dY - obj->m_nHitH);
  };
  for (cChara& c : BlockCandidates(list)) {
    if (!IsSolidFor(c, obj) || !BoxesOverlap(*obj, c)) continue;
    p.m_bTouched = true;
    // True when the character overlaps the top half of the object, from m_dY to m_dY + m_nHitH/2.
    const bool upper = BoxesOverlap(obj->m_dX, obj->m_dY, obj->m_dRight, obj->m_dY + obj->m_nHitH / 2, c.m_dX,
                                    c.m_dY, c.m_dRight, c.m_dBottom);
    if (upper) {
      const cRectD& op = obj->m_PrevPos;
      const cRectD& cp = c.m_PrevPos;
      const bool prevOverlap = RectsOverlap(op, cp);
      // This is a landing from above: the object falls faster than 2/div per step and sat above
      // the character in the previous frame. With div 2, the threshold is 1.0.
      if (obj->m_dSpeedY > 2.0 / div && prevOverlap && op.m_dTop < cp.m_dTop &&
          (LooseBlockCharaTestOn() || op.m_dBottom < cp.m_dBottom)) {
        land(c);
      } else if ((OverlapW(*obj, c) > OverlapH(*obj, c) + 0.4 / div && obj->m_dBottom > c.m_dBottom &&
                  (LooseBlockCharaTestOn() || obj->m_dY > c.m_dY)) ||
                 (prevOverlap && op.m_dTop > cp.m_dTop && !RectsOverlap(op, BoxOf(c)))) {
        if (c.m_dSpeedY > 0) obj->SetContactTop(c);
        p.Ceil(c, c.m_dBottom + 1);
        if (obj->m_pRide && obj->m_dSpeedY < 0) obj->SetContactBottom(c);
      } else {
        side(c);
      }
    } else if (OverlapW(*obj, c) < OverlapH(*obj, c)) {
      side(c);
    } else {
      land(c);
    }
  }

  bool landed = false;
  // The head push: under a block character, taking its vertical speed.
  auto pushHead = [&](double y, double speed) {
    obj->m_bJumping = obj->m_bJumpEnded = 1;
    obj->m_dInertiaY = 0;
    if (!KeepImpactOnHeadOn() && obj->m_dImpactY < 0) obj->ClearImpactY();
    obj->m_dSpeedY = speed;
    obj->m_dY = y;
    obj->AfterMoveY();
    RecheckBlocksY(obj);
  };
  bool ceilApplied = false;
  // An object squeezed from both sides never lands.
  if (p.m_pLand && !(p.m_pLeft && p.m_pRight)) {
    // A landing that would put a corner into a stopping map cell is dropped, together with the
    // current ride.
    if (BoxInBlockAt(*obj, obj->m_dX, p.m_dLand)) {
      obj->m_pRide = nullptr;
      p.m_pLand = nullptr;
    } else {
      landed = true;
      obj->m_dInertiaY = 0;
      // The ride and its trigger change only when the object was not already riding; m_RideRect is
      // refreshed every time.
      if (!obj->m_pRide) {
        obj->m_pRide = p.m_pLand;
        obj->m_nRideObjNo = p.m_pLand->m_nObjNo;
        RaiseRidden(*p.m_pLand, obj);
      }
      obj->m_RideRect = BoxOf(*p.m_pLand);
      obj->m_dY = p.m_dLand;
      obj->AfterMoveY();
      obj->m_dSpeedY = 0;
      obj->m_nNoFloorFrames = 0;
      obj->m_bInAir = obj->m_bJumping = obj->m_bJumpEnded = 0;
      if (!IsHeroObject(obj)) obj->m_bCeilingHit = 0;
      if (auto* hero = dynamic_cast<cHero*>(obj)) hero->m_bNoJump = 0;
    }
  } else if (p.m_pLand) {
    p.m_pLand = nullptr;  // squeezed from both sides: no landing
  }
  if (p.m_pCeil && !landed) {
    bool free = true;
    // Under a rising block, the pushed spot is first tried by moving y and the bottom temporarily
    // and then restoring them. The push applies only if neither map cells nor other block
    // characters are there.
    if (p.m_pCeil->m_dSpeedY < 0) {
      const double y = obj->m_dY, bottom = obj->m_dBottom;
      obj->m_dY = p.m_dCeil;
      obj->m_dBottom = p.m_dCeil + obj->m_nHitH - 1;
      free = !BoxInBlockAt(*obj, obj->m_dX, p.m_dCeil) && !OverlapsBlockChara(obj, list, p.m_pCeil->m_nObjNo);
      obj->m_dY = y;
      obj->m_dBottom = bottom;
    }
    if (free) {
      pushHead(p.m_dCeil, p.m_dCeilSpeed);
      ceilApplied = true;
    }
  }
  // Squeezed between two sides: the first block character over the upper part pushes it down.
  auto squeeze = [&] {
    // The test area is the upper part of the box, above m_dBottom - m_nHitH/3, inset one pixel on
    // each side. With m_nHitH 30, it stops 10 pixels above the bottom.
    const double l = obj->m_dX + 1, r = obj->m_dRight - 1, t = obj->m_dY, b = obj->m_dBottom - obj->m_nHitH / 3.0;
    for (cChara& c : BlockCandidates(list)) {
      if (!IsSolidFor(c, obj) || !BoxesOverlap(l, t, r, b, c.m_dX, c.m_dY, c.m_dRight, c.m_dBottom)) continue;
      pushHead(c.m_dBottom + 1, c.m_dSpeedY);
      ceilApplied = true;
      // Clearing both side pushes leaves the downward push as the only reaction.
      p.m_pLeft = p.m_pRight = nullptr;
      obj->m_bContactLeft = obj->m_bContactRight = 0;
      return;
    }
  };
  if (p.m_pLeft && p.m_pRight && !landed) squeeze();
  bool leftApplied = false, rightApplied = false;
  for (cChara* c : {p.m_pLeft, p.m_pRight}) {
    if (!c) continue;
    obj->m_dInertiaX = 0;
    if (obj->m_pRide != c) obj->m_bPushed = 1;
    obj->m_dX = c == p.m_pLeft ? p.m_dLeft : p.m_dRight;
    obj->AfterMoveX();
    (c == p.m_pLeft ? leftApplied : rightApplied) = true;
  }
  // When both sides were applied, x returns to its start and a squeeze is tried again.
  if (leftApplied && rightApplied && !landed) {
    obj->m_dX = start[0];
    obj->AfterMoveX();
    squeeze();
  }
  if (p.m_bTouched) obj->RaiseTrigger(FLOW_TRIG_TOUCH_BLOCKCHARA);
  if (obj->m_pRide) {
    obj->RaiseTrigger(FLOW_TRIG_ON_BLOCKCHARA);
    if (auto* hero = dynamic_cast<cHero*>(obj)) hero->m_bNoJump = 0;
  }
  // A return value of 2 means crushed: touching opposite sides, or all four corners inside block
  // characters.
  if ((obj->m_bContactLeft && obj->m_bContactRight) || (obj->m_bContactTop && obj->m_bContactBottom) ||
      IsCrushedByBlockCharas(obj, start))
    return 2;
  // The option chooses between nudging by every contact flag and nudging only by the pushes
  // actually applied. Each nudge steps 0.1 in the sign shown.
  if (NudgeByContactOn()) {
    if (obj->m_bContactLeft) NudgeOut(obj, false, -0.1);
    if (obj->m_bContactRight) NudgeOut(obj, false, 0.1);
    if (obj->m_bContactTop) NudgeOut(obj, true, -0.1);
    if (obj->m_bContactBottom) NudgeOut(obj, true, 0.1);
  } else {
    if (leftApplied) NudgeOut(obj, false, -0.1);
    if (rightApplied) NudgeOut(obj, false, 0.1);
    if (ceilApplied) NudgeOut(obj, true, -0.1);
    if (landed) NudgeOut(obj, true, 0.1);
  }
  // A rider that did not land this call leaves on an upward impact. Otherwise it keeps its ride
  // while still standing on it, switches to another block under its feet, or else leaves.
  if (obj->m_pRide && !landed) {
    if (obj->m_dImpactY < 0) {
      obj->LeaveRide(1);
    } else if (IsStillRiding(obj)) {
      if (const cChara* ridden = FindCharaNo(list, obj->m_nRideObjNo)) RefreshRide(obj, *ridden);
    } else if (cCharaBase* next = FindRideChara(obj)) {
      obj->m_pRide = next;
      obj->m_nRideObjNo = next->m_nObjNo;
      RefreshRide(obj, static_cast<const cChara&>(*next));
    } else {
      obj->LeaveRide(1);
    }
  }
  return 0;
}
