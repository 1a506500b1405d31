// The computer-operated characters: set-up, waking, movement codes, the flow pass and the fixed jump.
#include "objects/chara.h"

#include "gamedata/systemdata.h"
#include "scenes/requests.h"
#include "scenes/sceneplay.h"
#include "stagedata/stagedata.h"

namespace {

// Reads one field of the stage layout; every size and alignment below comes through it.
int LayoutField(int field) { return g_StageData.Layout(field); }

// Sets the current and the base values together, because ScaleRects later rebuilds the current
// values from the base ones times the scale.
void SetHitRect(cHitRect& r, int ofsX, int ofsY, int w, int h) {
  r.m_nOfsX = r.m_nBaseOfsX = ofsX;
  r.m_nOfsY = r.m_nBaseOfsY = ofsY;
  r.m_nW = r.m_nBaseW = w;
  r.m_nH = r.m_nBaseH = h;
}

// Whether [pos, pos + size - 1] lies within the whole grid of the axis, where bounds mode 2 leaves an
// object as it is.
bool InGrid(double pos, int size, bool vertical) {
  // Without a play scene no position counts as inside, so MoveX and MoveY always run their extra
  // bounds check. Example: pos 0, size 32 and an outer range of 100 give 0 + 31 < 100, inside.
  if (!g_pScenePlay) return false;
  const cScrollAxis& a = vertical ? g_pScenePlay->m_ScrollY : g_pScenePlay->m_ScrollX;
  return pos >= 0 && pos + size - 1 < a.m_nOuterRange;
}

// Margin cells of the axis, or the class's default when no play scene exists.
int Grid(bool vertical) {
  if (!g_pScenePlay) return cScrollAxis::kMarginCells;
  return (vertical ? g_pScenePlay->m_ScrollY : g_pScenePlay->m_ScrollX).m_nMarginCells;
}

}  // namespace

// Besides the base part, only these six members are copied.
cChara::cChara(const cChara& other)
    : cCharaBase(other),
      m_bInView(other.m_bInView),
      m_bIgnoreViewX(other.m_bIgnoreViewX),
      m_bIgnoreViewY(other.m_bIgnoreViewY),
      m_bStarted(other.m_bStarted),
      m_nBlinkCount(other.m_nBlinkCount),
      m_HeldItem(other.m_HeldItem) {}

void cChara::Init(int objNo, const cCharaData& def, const cItem* heldItem, double homeX, double homeY, int16_t level,
                  int startSeq, const cAnimFrameTable* table) {
  // The definition is copied so that raising a scale below 1 to 1 leaves the caller's data
  // unchanged.
  cCharaData d = def;
  if (d.m_cScale < 1) d.m_cScale = 1;
  cCharaBase::Init(&d, homeX, homeY, level);
  const bool fly = d.m_cMoveMode != 0;
  int ofsX = 0, ofsY = 0, w = 32, h = 32;
  // A block character keeps the 32 by 32 picture at offset 0. Other characters centre the layout's
  // width horizontally; alignment 1 puts the picture at the cell's bottom, any other value centres
  // it. Example: w 24 gives ofsX 4; h 20 gives ofsY 12 under alignment 1, otherwise 6.
  if (!d.m_bBlockChara) {
    w = LayoutField(fly ? LAYOUT_CHARA_PIC_W_FLY : LAYOUT_CHARA_PIC_W);
    h = LayoutField(fly ? LAYOUT_CHARA_PIC_H_FLY : LAYOUT_CHARA_PIC_H);
    ofsX = (32 - w) >> 1;
    ofsY = LayoutField(fly ? LAYOUT_CHARA_PIC_ALIGN_FLY : LAYOUT_CHARA_PIC_ALIGN) == 1 ? 32 - h : (32 - h) >> 1;
  }
  cGameObj::Init(objNo, d.m_cOperation, d.m_cPlayer, d.m_cSide, d.m_sGraphic, table, startSeq, ofsX, ofsY, w, h, 32,
                 32, d.m_cFacing, d.m_cMoveMode, level);
  // A block character gets an empty body box and a shot box covering the whole cell.
  if (d.m_bBlockChara) {
    SetHitRect(m_BodyRect, 0, 0, 0, 0);
    SetHitRect(m_ShotRect, 0, 0, 32, 32);
  } else {
    switch (d.m_cBoxChoice) {
      case 0:
        SetBodyRect(LayoutField(fly ? LAYOUT_CHARA_BODY_ALIGN_FLY : LAYOUT_CHARA_BODY_ALIGN) == 1,
                    LayoutField(fly ? LAYOUT_CHARA_BODY_W_FLY : LAYOUT_CHARA_BODY_W),
                    LayoutField(fly ? LAYOUT_CHARA_BODY_H_FLY : LAYOUT_CHARA_BODY_H));
        break;
      case 1: SetBodyRect(0, LayoutField(LAYOUT_CHARA_SHOT_BOX_W), LayoutField(LAYOUT_CHARA_SHOT_BOX_H)); break;
      case 2: SetBodyRect(0, LayoutField(LAYOUT_COM_SHOT_W), LayoutField(LAYOUT_COM_SHOT_H)); break;
      default: SetBodyRect(0, w, h); break;
    }
    const int sw = LayoutField(LAYOUT_CHARA_SHOT_BOX_W), sh = LayoutField(LAYOUT_CHARA_SHOT_BOX_H);
    // The shot box is centred on the cell's centre (16, 16), measured from the picture offset.
    // Example: sw 16 and ofsX 4 give 16 - 8 - 4 = 4.
    SetHitRect(m_ShotRect, 16 - sw / 2 - ofsX, 16 - sh / 2 - ofsY, sw, sh);
  }
  SetScale(d.m_cScale, 1, 0);
  m_nBlinkCount = 0;
  if (heldItem)
    m_HeldItem = *heldItem;
  else
    m_HeldItem.m_Item.m_sGraphic = 0;
  static constexpr int kAxes[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
  // An out-of-range view-axes value counts as 0, which ignores neither axis; values 1 and 2 ignore
  // one axis, 3 ignores both.
  const int axes = d.m_cViewAxes >= 0 && d.m_cViewAxes < 4 ? d.m_cViewAxes : 0;
  m_bIgnoreViewX = kAxes[axes][0];
  m_bIgnoreViewY = kAxes[axes][1];
  m_bStarted = 0;
  m_AnimSeq.Set(m_bFlying ? 0 : 1, 1);
  AddFlows(m_Chara.m_vFlow, 0, 0);
}

int cChara::SetCellPos(int column, int row) {
  // Cell coordinates exclude the margin, so the margin cells are added first. Example: column 3,
  // margin 2, base offset 4 gives 5 * 32 + 4 + 0.5 = 164.5. The result is the vertical bounds
  // check's.
  m_dX = (column + Grid(false)) * 32 + m_PicRect.m_nBaseOfsX + 0.5;
  m_dY = (row + Grid(true)) * 32 + m_PicRect.m_nBaseOfsY;
  ScaleKeepX(m_Chara.m_cScale, 1, 0);
  AfterMoveX();
  return AfterMoveY();
}

int cChara::UpdateActive(cCheckedVector<uint8_t>& switches) {
  if (IsOnScreenEx(m_bIgnoreViewX, m_bIgnoreViewY)) {
    m_bInView = 1;
    if (m_Chara.m_bAppearSwitch) switches.At(m_Chara.m_sAppearSwitch) = 1;
    return 1;
  }
  m_bInView = 0;
  return 0;
}

int cChara::CheckStart(cCheckedVector<uint8_t>& switches) {
  // Once started, a walking character keeps running off screen while it jumps or is still in the
  // air.
  bool run = m_bInView || (m_Chara.m_bAppearSwitch && switches.At(m_Chara.m_sAppearSwitch));
  if (!run && !m_bFlying) run = m_bJumping || (m_bStarted && m_bInAir);
  if (!run) return 0;
  m_bStarted = 1;
  // Keep-active mode 1 makes the character ignore the view on both axes from now on.
  if (m_Chara.m_cKeepActive == 1) m_bIgnoreViewX = m_bIgnoreViewY = 1;
  UpdateScreenPos();
  return 1;
}

int cChara::OverlapsRect(double left, double top, double right, double bottom) const {
  // Edges are inclusive, so rectangles that only touch still count as overlapping.
  return !(m_dX > right || m_dRight < left || m_dY > bottom || m_dBottom < top);
}

void cChara::DrawBlinkMark(DDSURFACEDATA* target) {
  if (!m_HeldItem.m_bCarried || !m_bOnScreen || m_bHidden || m_HeldItem.m_Item.m_bHidden) return;
  // The counter runs 0..95; the mark shows while it is 64 or more.
  if (++m_nBlinkCount >= 96) m_nBlinkCount = 0;
  // The mark shows on 32 of every 96 calls.
  if (m_nBlinkCount >= 64) {
    const cPicRect& item = m_HeldItem.m_PicRect;
    DrawGraphicCell(target, m_PicRect.m_nLeft + m_PicRect.m_nW / 2 - item.m_nW / 4, m_PicRect.m_nTop - item.m_nH / 2,
                    m_HeldItem.m_Item.m_cGraphicKind, m_HeldItem.m_Item.m_sGraphic, m_HeldItem.m_Item.m_sGraphicSub);
  }
}

// Block characters size both boxes from the hit size at offset 0 and ignore the scale. The bounds
// checks afterwards move the character back when the new size no longer fits.
void cChara::ScaleRects(int scale) {
  if (m_Chara.m_bBlockChara) {
    for (cHitRect* r : {&m_BodyRect, &m_ShotRect}) {
      r->m_nOfsX = r->m_nOfsY = 0;
      r->m_nW = m_nHitW;
      r->m_nH = m_nHitH;
    }
  } else {
    for (cHitRect* r : {&m_BodyRect, &m_ShotRect}) {
      r->m_nOfsX = r->m_nBaseOfsX * scale;
      r->m_nOfsY = r->m_nBaseOfsY * scale;
      r->m_nW = r->m_nBaseW * scale;
      r->m_nH = r->m_nBaseH * scale;
    }
  }
  AfterMoveX();
  AfterMoveY();
}

void cChara::UpdateRectsX() {
  for (cHitRect* r : {&m_BodyRect, &m_ShotRect}) {
    // The right edge is inclusive. Example: left 10 and width 32 give right 41.
    r->m_dLeft = TruncToInt(m_dX) + r->m_nOfsX;
    r->m_dRight = r->m_dLeft + r->m_nW - 1;
  }
}

void cChara::UpdateRectsY() {
  for (cHitRect* r : {&m_BodyRect, &m_ShotRect}) {
    r->m_dTop = TruncToInt(m_dY) + r->m_nOfsY;
    r->m_dBottom = r->m_dTop + r->m_nH - 1;
  }
}

cItem* cChara::GetHeldItem() { return &m_HeldItem; }
// Bounds mode 2 leaves an object that lies within the whole grid where it is.
int cChara::AfterMoveX() { return CheckBoundsX(2); }
int cChara::AfterMoveY() { return CheckBoundsY(2); }

int cChara::MoveX() {
  // An impact replaces the speed outright; inertia, after friction, is only added when there is no
  // impact.
  if (m_dImpactX != 0) {
    m_dSpeedX = m_dImpactX;
  } else if (m_dInertiaX != 0) {
    ApplyFriction(m_dInertiaX, m_bFrictionX);
    m_dSpeedX += m_dInertiaX;
  }
  const int code = ApplySpeedX(2);
  // The move's own bounds check has placed the character; a second look moves only one that does not
  // fit in the grid.
  if (!InGrid(m_dX, m_nHitW, false)) AfterMoveX();
  // Move code 3 is reported as 4.
  return code == 3 ? 4 : code;
}

int cChara::MoveY() {
  StepImpactY();
  if (m_dImpactY == 0 && m_bFlying && m_dInertiaY != 0) {
    ApplyFriction(m_dInertiaY, m_bFrictionY);
    m_dSpeedY += m_dInertiaY;
  }
  const int code = ApplySpeedY(2);
  if (!InGrid(m_dY, m_nHitH, true)) AfterMoveY();
  // A flying character reports codes 3 and 6 as 8; a walking one reports 5 and 6 as 7.
  if (m_bFlying && (code == 3 || code == 6)) return 8;
  if (!m_bFlying && (code == 5 || code == 6)) return 7;
  return code;
}

int cChara::RunFlows(int dying) {
  // Where aiming adds the scroll, a character does not follow it.
  if (RunFrameFlows(dying, 1, m_bScrollSync && !g_SystemData.m_bAimAddScroll)) return 1;
  FinishFlowPass();
  SettleBaseAnim();
  return m_nHP <= 0 ? 1 : 0;
}

void cChara::Jump(cCmdInstance& cmd) {
  const cFlowCmd* rec = cmd.m_pCmd;
  auto takeOff = [&] {
    cmd.m_bTookOff = 1;
    if (rec && (!rec->m_bSoundOnScreen || m_bOnScreen)) PlayDataSound(rec->m_sSound);
    m_dSpeedY = cmd.m_dSpeed;
    m_bJumping = 1;
    m_bJumpEnded = 1;
    m_pRide = nullptr;
  };
  // Under jump-any-time, a grounded character with no jumps counted takes off even when this
  // command already took off.
  if (g_SystemData.m_bJumpAnyTime) {
    if (!m_bInAir && !m_bCeilingHit && !m_bImpacted && m_nJumpCount == 0) {
      takeOff();
      return;
    }
  }
  if (!cmd.m_bTookOff) {
    // With jumping in the air allowed, the jump count blocks a take-off; otherwise the jumping
    // flag does.
    const int lock = g_SystemData.m_bJumpInAir ? m_nJumpCount : m_bJumping;
    if (!m_bInAir && !m_bCeilingHit && !m_bImpacted && !lock) {
      takeOff();
    } else if (cmd.m_bActed >= 4 * g_StageData.m_nStepsPerFrame) {
      // It could not take off within four displayed frames: the command ends without a jump.
      cmd.m_bTookOff = 1;
      m_bCeilingHit = 0;
      m_bImpacted = 0;
      cmd.m_nRemain = 0;
    }
    return;
  }
  // After take-off, the command ends when the character stands on a solid cell.
  if (IsOnSolidCell()) {
    m_bCeilingHit = 0;
    m_bImpacted = 0;
    cmd.m_nRemain = 0;
  }
}
