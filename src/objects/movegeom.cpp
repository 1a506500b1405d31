// The geometry of the move commands: directions, angles and offsets of a command, the step of a
// straight move by direction, angle or target point, the turn-back at ledges, aiming at a point with
// the auto-scroll corrected, the off-screen avoidance, the wave speeds, and the step's application
// to the object's speeds or inertia.
#include <cmath>
#include <numbers>

#include "flow/flowinst.h"
#include "gamedata/input.h"
#include "gamedata/replay.h"
#include "gamedata/systemdata.h"
#include "objects/cellhit.h"
#include "objects/charabase.h"
#include "objects/objlists.h"
#include "scenes/sceneplay.h"
#include "stagedata/mapcell.h"
#include "stagedata/stagedata.h"

namespace {

// One over the square root of two: a diagonal step of this much on each axis has the full speed as
// its length, e.g. speed 4 gives about 2.83 on x and on y.
constexpr double kRootHalf = 0.7071067811865476;
constexpr double kDegree = std::numbers::pi / 180.0;

// A zero or negative setting counts as one step per frame, so the wave formulas below never divide
// by zero.
int StepsPerFrame() { return g_StageData.m_nStepsPerFrame > 0 ? g_StageData.m_nStepsPerFrame : 1; }

// The view's auto-scroll velocity on that axis, or 0 while it is not scrolling.
double ScrollingSpeed(const cScrollAxis& a) { return a.IsScrolling() ? a.m_dAutoSpeed : 0.0; }

// Face code from the sign of a horizontal step: 2 for positive, 1 for negative, 0 for none;
// ApplyCmdSpeed turns 1 into m_nFacing 0 and 2 into m_nFacing 1.
int FaceOf(double dx) { return dx > 0 ? 2 : dx < 0 ? 1 : 0; }

const cEdMove* MoveOf(const cCmdInstance& cmd) { return cmd.m_pCmd ? cmd.m_pCmd->m_pEdMove.get() : nullptr; }

}  // namespace

// ---- Directions, angles, offsets ----

int cCharaBase::ResolveDirection(int dirKind, int inputNow, int tableArg, int keepDiagonal) {
  // Kinds 0, 1, 4 and 5 are relative to m_nFacing: kind 0 gives 3 when m_nFacing is 1 and 2
  // otherwise, kind 1 the reverse, and kinds 4 and 5 do the same with 7 and 6.
  const bool right = m_nFacing == 1;
  switch (dirKind) {
    case 0: return right ? 3 : 2;
    case 1: return right ? 2 : 3;
    case 4: return right ? 7 : 6;
    case 5: return right ? 6 : 7;
    // Kind 12 reads a key: the first held direction of input 0 when inputNow is set, otherwise the
    // current flow's start direction, otherwise 0.
    case 12: {
      int key = 0;
      if (inputNow)
        key = GetFirstHeldDirKey(g_vInput.At(0));
      else if (g_pScenePlay && g_pScenePlay->m_pCurFlow)
        key = g_pScenePlay->m_pCurFlow->m_nStartDir;
      int code = InputDirToDirCode(key, tableArg, m_nFacing, PlaybackVersion());
      // Without keepDiagonal, 8 and 9 fold into 2 and 10 and 11 into 3, the plain direction with
      // the same horizontal sign in CalcDirectionMove.
      if (!keepDiagonal) {
        if (code == 8 || code == 9) code = 2;
        if (code == 10 || code == 11) code = 3;
      }
      return code;
    }
    // Codes 2 to 11 pass through; any other kind gives -1, which CalcDirectionMove treats as no
    // step and CalcAngleMove as base angle 0 with the face left as it was.
    default: return dirKind >= 2 && dirKind <= 11 ? dirKind : -1;
  }
}

void cCharaBase::CalcCmdAngle(cCmdInstance& cmd) {
  const cEdMove* move = MoveOf(cmd);
  if (!move) return;
  // Example: step 15 at level 2 on a base of 30 gives 60, which the mirror turns into 300 when
  // m_cFacing is 1.
  int angle = move->m_sAngleStep * m_sParamLevel + move->m_sAngle;
  if (move->m_bAngleMirror && m_Chara.m_cFacing == 1) angle = 360 - angle;
  // Only values of 360 and above are reduced (400 becomes 40; a mirrored 0 becomes 360 and then
  // 0); a negative angle is kept as it is.
  if (angle >= 360) angle %= 360;
  cmd.m_nAngle = angle;
}

void cCharaBase::GetCmdOffset(cCmdInstance& cmd) {
  const cEdMove* move = MoveOf(cmd);
  // Without move data the previous offsets stay in the command.
  if (!move) return;
  int x, y;
  // Unit 0 counts the target in cells of 32 pixels plus dots, e.g. cell 2 and dot 5 give 69; other
  // units add both fields as pixels.
  if (move->m_nUnit == 0) {
    x = move->m_sTargetDotX + move->m_sTargetX * 32;
    y = move->m_sTargetY * 32 + move->m_sTargetDotY;
  } else {
    x = move->m_sTargetDotX + move->m_sTargetX;
    y = move->m_sTargetDotY + move->m_sTargetY;
  }
  if (m_Chara.m_cFacing == 1) {
    if (move->m_bMirrorX) x = -x;
    if (move->m_bMirrorY) y = -y;
  }
  cmd.m_nOffsetX = x;
  cmd.m_nOffsetY = y;
}

// ---- Straight moves ----

void cCharaBase::CalcDirectionMove(double& dx, double& dy, int& face, double speed, int dirKind) {
  // Zeroed first so that an unresolved direction returns with no step and the face unchanged.
  dx = dy = 0;
  // Diagonals are kept only for flying objects; a walker's diagonal folds into a horizontal code.
  const int code = ResolveDirection(dirKind, 0, 1, m_bFlying);
  const double diag = speed * kRootHalf;
  int f = 0;
  switch (code) {
    case 2: dx = -speed; f = 1; break;
    case 3: dx = speed; f = 2; break;
    // Vertical codes move only flying objects, but a walker still gets face 0 unless its facing is
    // locked.
    case 6: dy = m_bFlying ? -speed : 0; break;
    case 7: dy = m_bFlying ? speed : 0; break;
    case 8: dx = -diag; dy = m_bFlying ? -diag : 0; f = 1; break;
    case 9: dx = -diag; dy = m_bFlying ? diag : 0; f = 1; break;
    case 10: dx = diag; dy = m_bFlying ? -diag : 0; f = 2; break;
    case 11: dx = diag; dy = m_bFlying ? diag : 0; f = 2; break;
    default: return;
  }
  if (!m_Chara.m_bFacingLock) face = f;
}

void cCharaBase::CalcAngleMove(double& dx, double& dy, int& face, double speed, int dirKind, int16_t angleOffset) {
  const int code = ResolveDirection(dirKind, 0, 1, m_bFlying);
  // Base angles measure from the left: dx = -cos gives -speed at 0 and +speed at 180, and dy =
  // -sin gives upward at 90 and downward at 270.
  int base = 0, f = -1;
  switch (code) {
    case 2: base = 0; f = 1; break;
    case 3: base = 180; f = 2; break;
    case 6: base = 90; f = 0; break;
    case 7: base = 270; f = 0; break;
    case 8: base = 45; f = 1; break;
    case 9: base = 315; f = 1; break;
    case 10: base = 135; f = 2; break;
    case 11: base = 225; f = 2; break;
    default: break;
  }
  // Example: code 3 (base 180) with offset 45 gives 225 degrees, so dx = +0.707 speed and dy =
  // +0.707 speed for a flying object.
  const double a = (base + angleOffset) * kDegree;
  dx = -std::cos(a) * speed;
  // Walkers keep only the horizontal part, so the step is shorter than the speed off the
  // horizontal.
  dy = m_bFlying ? -std::sin(a) * speed : 0;
  // f stays -1 for an unresolved code; unlike CalcDirectionMove this does not consult the facing
  // lock.
  if (f >= 0) face = f;
}

void cCharaBase::CalcTargetPointMove(double& dx, double& dy, int& face, double speed, int tx, int ty,
                                     const cEdMove& move, int& frames) {
  dx = dy = 0;
  // The object's centre in stage coordinates: the picture centre on screen plus the scroll
  // position.
  const double px = m_PicRect.CentreX() + PlayScroll(false).m_dPos;
  const double py = m_PicRect.CentreY() + PlayScroll(true).m_dPos;
  // With units other than 1, modes 2 and 3 aim at the centre of the target cell, 16 pixels in.
  const int cellCentre = move.m_nUnit != 1 ? 16 : 0;
  double goalX, goalY;
  switch (move.m_nCoordMode) {
    // Mode 0 is relative to the home position, mode 1 to the current centre, mode 2 to the fixed
    // point 320,320 and mode 3 to the scroll position; any other mode returns with no step and
    // frames untouched.
    case 0: goalX = m_dHomeX + tx; goalY = m_dHomeY + ty; break;
    case 1: goalX = px + tx; goalY = py + ty; break;
    case 2: goalX = 10 * 32 + tx + cellCentre; goalY = 10 * 32 + ty + cellCentre; break;
    case 3: goalX = PlayScroll(false).m_dPos + tx + cellCentre; goalY = PlayScroll(true).m_dPos + ty + cellCentre; break;
    default: return;
  }
  // A disabled axis adds no distance, so the whole speed goes to the other axis.
  const double vx = move.m_bAxisX ? goalX - px : 0;
  const double vy = move.m_bAxisY ? goalY - py : 0;
  const double d = std::sqrt(vx * vx + vy * vy);
  if (d != 0) {
    // Normalised before the lock, so a locked axis takes its share away: v = (30, 40) at speed 5
    // gives (3, 4), and with the Y lock (3, 0).
    dx = move.m_bLockX ? 0 : speed * vx / d;
    dy = move.m_bLockY ? 0 : speed * vy / d;
  }
  const bool locked = m_Chara.m_bFacingLock != 0;
  // The 1e-8 band keeps rounding residues from turning the object.
  if (!locked) face = dx < -1e-8 ? 1 : dx > 1e-8 ? 2 : 0;
  if (move.m_bEndAtTarget && speed != 0) {
    // Whole steps left, truncated: a distance of 50 at speed 4 gives 12.
    frames = TruncToInt(std::fabs(d) / std::fabs(speed));
    // With snapping and less than one step left, the free axes stop instead of overshooting the
    // goal.
    if (move.m_bSnap && frames < 1) {
      if (move.m_bAxisX && !move.m_bLockX) {
        dx = 0;
        if (!locked) face = 0;
      }
      if (move.m_bAxisY && !move.m_bLockY) dy = 0;
    }
  }
}

void cCharaBase::CalcTurnBackMove(cCmdInstance& cmd, const cEdMove&) {
  const double sign = GetFacingSign();
  const double speed = cmd.m_dSpeed;
  cmd.m_dMoveY = 0;
  cmd.m_nFaceKind = 0;
  cmd.m_dMoveX = sign * speed;
  // The flag is cleared just below whether or not the ride character is found, so the push-off
  // takes effect on one call only.
  if (m_bTurnBack) {
    // Pushed off a block character: turn about, measured against where that character went.
    cmd.m_nFaceKind = m_nFacing == 0 ? 2 : 1;
    cmd.m_dMoveX = -(sign * speed);
    const cChara* ride = nullptr;
    for (const cChara& c : g_lstChara)
      if (c.m_nObjNo == m_nRideObjNo) {
        ride = &c;
        break;
      }
    m_bTurnBack = 0;
    if (!ride) return;
    const double diff = ride->m_dX - m_RideRect.m_dLeft;
    // When the ride's drift runs the way this test selects, it counts twice: diff -3 with sign
    // times speed 2 gives -8; otherwise diff 5 gives 3.
    if ((m_nFacing == 1 && diff < 0) || (m_nFacing == 0 && diff > 0))
      cmd.m_dMoveX = 2 * diff - sign * speed;
    else
      cmd.m_dMoveX = diff - sign * speed;
    return;
  }
  // At a ledge: turn toward the foot that still has ground.
  const cScrollAxis& ay = PlayScroll(true);
  // The cell row just under the feet: a bottom of 95 gives (95 + 1.1) / 32, truncated to 3; it is
  // clamped to the last row of the map when the map's size is known.
  int row = TruncToInt((m_dBottom + 1.1) / 32);
  if (ay.m_nMapCells > 0 && row > ay.m_nMapCells - 1) row = ay.m_nMapCells - 1;
  const cCellHits cells;
  auto ground = [&](int col) { return cells.CodeAt(col, row, m_nSide) != 0; };
  const bool left = ground(m_nCellLeft);
  const bool right = ground(m_nCellRight);
  int request = 0;
  // Request 2 when only the right foot has ground and 1 when only the left has; with both or
  // neither it stays 0.
  if (right && !left) request = 2;
  if (left && !right) request = 1;
  // A negative speed swaps 1 and 2 through 3 - request unless the system setting keeps the side.
  if (speed < 0 && !g_SystemData.m_bTurnBackKeepSide && request) request = 3 - request;
  cmd.m_nFaceKind = request;
}

// ---- Aiming ----

int cCharaBase::CalcAimMove(cCmdInstance& cmd, const cEdMove& move, cGameObj* target, double tx, double ty) {
  const int sync = m_bScrollSync;
  // Dispatch by the free axes: both free aims in two dimensions, only X or only Y aims on that
  // axis, and both locked stops with 0, not arrived.
  if (!move.m_bLockX && !move.m_bLockY) return SnapToCommandPoint(cmd, target, tx, ty, sync, move.m_bSnap);
  if (!move.m_bLockX) return SnapToCommandPointX(cmd, target, tx, sync, move.m_bSnap);
  if (!move.m_bLockY) return SnapToCommandPointY(cmd, target, ty, sync, move.m_bSnap);
  cmd.m_dMoveX = cmd.m_dMoveY = 0;
  cmd.m_nFaceKind = 0;
  return 0;
}

void cGameObj::GetCommandPoint(double& x, double& y, const cCmdInstance& cmd) const {
  const cEdMove* move = MoveOf(cmd);
  // A locked axis leaves the caller's value untouched; without move data both coordinates are set.
  if (!move || !move->m_bLockX) x = m_PicRect.CentreX() + cmd.m_nOffsetX;
  if (!move || !move->m_bLockY) y = m_PicRect.CentreY() + cmd.m_nOffsetY;
}

namespace {

// Before putting the mover on the point: both screen rectangles as they are now (an accelerating
// move keeps the ones it had).
void RefreshForSnap(cGameObj& mover, cGameObj* target, const cCmdInstance& cmd) {
  const cEdMove* move = MoveOf(cmd);
  if (move && move->m_bAccel) return;
  mover.UpdateScreenPos();
  if (target) target->UpdateScreenPos();
}

}  // namespace

int cGameObj::SnapToCommandPoint(cCmdInstance& cmd, cGameObj* target, double tx, double ty, int sync, int snap) {
  // plain is 0 so a negative speed flees; arrival is tested only when snapping, and an arrival
  // then puts the centre on the truncated target.
  const int arrived = CalcAimStep(cmd.m_dMoveX, cmd.m_dMoveY, cmd.m_nFaceKind, target, m_PicRect.CentreX(),
                                  m_PicRect.CentreY(), tx, ty, cmd.m_dSpeed, sync, 0, snap);
  if (arrived && snap) {
    RefreshForSnap(*this, target, cmd);
    SetCentreAndClear(TruncToInt(tx), TruncToInt(ty), cmd);
  }
  return arrived;
}

int cGameObj::SnapToCommandPointX(cCmdInstance& cmd, cGameObj* target, double t, int sync, int snap) {
  const int arrived = StepTowardX(cmd.m_dMoveX, cmd.m_dMoveY, cmd.m_nFaceKind, target, m_PicRect.CentreX(), t,
                                  cmd.m_dSpeed, sync, snap);
  if (arrived && snap) {
    RefreshForSnap(*this, target, cmd);
    SetCentreXAndClear(TruncToInt(t), cmd);
  }
  return arrived;
}

int cGameObj::SnapToCommandPointY(cCmdInstance& cmd, cGameObj* target, double t, int sync, int snap) {
  // The arguments are swapped relative to the X case: m_dMoveY takes the step and m_dMoveX is the
  // axis zeroed.
  const int arrived = StepTowardY(cmd.m_dMoveY, cmd.m_dMoveX, cmd.m_nFaceKind, target, m_PicRect.CentreY(), t,
                                  cmd.m_dSpeed, sync, snap);
  if (arrived && snap) {
    RefreshForSnap(*this, target, cmd);
    SetCentreYAndClear(TruncToInt(t), cmd);
  }
  return arrived;
}

namespace {

int StepToward(double& step, double& other, int& face, const cGameObj* target, double pos, double goal, double speed,
               int sync, int testArrive, const cScrollAxis& axis, int faceLow, int faceHigh) {
  // An equal position counts as past the goal and steps negative; for Y both faces are 0, so
  // vertical aiming never turns the object.
  if (pos >= goal) {
    step = -speed;
    face = faceLow;
  } else {
    step = speed;
    face = faceHigh;
  }
  // Scroll is added only with the system setting on, the mover not synced and the target synced.
  if (g_SystemData.m_bAimAddScroll && !sync && target && target->m_bScrollSync) step += ScrollingSpeed(axis);
  other = 0;
  // Arrival needs a gap strictly smaller than the speed: a gap of 3 at speed 4 arrives, a gap of 4
  // does not.
  return testArrive ? std::fabs(speed) > std::fabs(pos - goal) : 0;
}

}  // namespace

int cGameObj::StepTowardX(double& step, double& other, int& face, const cGameObj* target, double pos, double goal,
                          double speed, int sync, int testArrive) {
  return StepToward(step, other, face, target, pos, goal, speed, sync, testArrive, PlayScroll(false), 1, 2);
}

int cGameObj::StepTowardY(double& step, double& other, int& face, const cGameObj* target, double pos, double goal,
                          double speed, int sync, int testArrive) {
  return StepToward(step, other, face, target, pos, goal, speed, sync, testArrive, PlayScroll(true), 0, 0);
}

int cGameObj::CalcAimStep(double& dx, double& dy, int& face, const cGameObj* target, double cx, double cy, double tx,
                          double ty, double speed, int sync, int plain, int testArrive) {
  const double sx = ScrollingSpeed(PlayScroll(false));
  const double sy = ScrollingSpeed(PlayScroll(true));
  const bool targetSync = target && target->m_bScrollSync;
  // Fleeing uses |speed| / sqrt(2) per axis away from the target: speed -4 with the target up and
  // left gives (+2.83, +2.83); an equal coordinate counts as the target's side.
  if (speed < 0 && !plain) {
    // Flee: away from the target's side on each axis.
    const double a = std::fabs(speed) * kRootHalf;
    dx = tx <= cx ? a : -a;
    dy = ty <= cy ? a : -a;
    face = FaceOf(dx);
    if (g_SystemData.m_bAimAddScroll) {
      dx += sx;
      dy += sy;
    } else if (target && (sync != 0) != targetSync) {
      dx -= sx;
      dy -= sy;
    }
    // A flee never reports arrival.
    return 0;
  }
  const double vx = tx - cx;
  const double vy = ty - cy;
  double d = std::sqrt(vx * vx + vy * vy);
  const bool onPoint = d == 0;
  // d is set to 1 only to avoid dividing by zero; vx and vy are 0, so the step is zero.
  if (onPoint) d = 1;
  // Example: v = (30, 40) at speed 5 gives (3, 4) before any scroll correction.
  dx = speed * vx / d;
  dy = speed * vy / d;
  if (g_SystemData.m_bAimAddScroll) {
    dx += sx;
    dy += sy;
  } else if (target) {
    if (!sync && targetSync) {
      // Intercept: a step of the same length whose motion relative to the scrolling view points
      // at the target. With u the unit vector of v and S the scroll velocity, the step is S + k u
      // with |S + k u| = speed: k^2 + 2 (S.u) k + |S|^2 - speed^2 = 0, the larger root, which must be
      // positive (the target is reached in a positive time).
      if ((sx != 0 || sy != 0) && !onPoint && speed > 0) {
        // Example: S = (2, 0), u = (0, 1), speed 5 give b = 0, disc = 21 and k of about 4.58, so
        // the step (2, 4.58) has length 5.
        const double ux = vx / d, uy = vy / d;
        const double b = sx * ux + sy * uy;
        const double disc = b * b - (sx * sx + sy * sy) + speed * speed;
        if (disc >= 0) {
          const double k = -b + std::sqrt(disc);
          if (k > 0) {
            dx = sx + k * ux;
            dy = sy + k * uy;
          }
        }
      }
    } else if (!(sync && targetSync)) {
      // Reached when the mover is synced and the target is not, or when neither is; both synced
      // leaves the step as it is.
      dx -= sx;
      dy -= sy;
    }
  }
  face = FaceOf(dx);
  if (!testArrive) return 0;
  // Arrival is inclusive on each axis here, unlike the strict test of StepToward.
  return std::fabs(vx) <= std::fabs(speed) && std::fabs(vy) <= std::fabs(speed);
}

// ---- Off-screen avoidance ----

void cCharaBase::CalcScreenAvoidMove(cCmdInstance& cmd, const cEdMove& move) {
  // Diagonals are always kept; each code sets up to two of the four flags.
  const int code = ResolveDirection(move.m_nDir, 0, 1, 1);
  const bool left = code == 2 || code == 8 || code == 9;
  const bool right = code == 3 || code == 10 || code == 11;
  const bool up = code == 6 || code == 8 || code == 10;
  const bool down = code == 7 || code == 9 || code == 11;
  const double speed = cmd.m_dSpeed;
  const cPicRect& p = m_PicRect;
  const cScrollAxis& ax = PlayScroll(false);
  const cScrollAxis& ay = PlayScroll(true);
  double dx = 0, dy = 0;
  // With no auto-scroll, or the scroll at its limit, the step is taken only when the picture lies
  // within 32 pixels of the far edge of the 640 by 480 view, e.g. moving left with its left edge
  // past 608.
  if (ax.m_dAutoSpeed == 0 || ax.m_bAtLimit) {
    if (left && p.m_nLeft > 608) dx = -speed;
    if (right && p.m_nRight < 32) dx = speed;
    if (up && p.m_nTop > 448) dy = -speed;
    if (down && p.m_nBottom < 32) dy = speed;
  } else {
    // The band widens by |v + 1|: with a scroll speed of 2 the left test starts at 605.
    const double vx = ax.m_dAutoSpeed, fx = std::fabs(vx + 1);
    const double vy = ay.m_dAutoSpeed, fy = std::fabs(vy + 1);
    const double roomX = ax.m_nOuterRange - 640, roomY = ay.m_nOuterRange - 480;
    // The step also needs the scroll to be past its origin with room left before the outer range,
    // and it includes the scroll speed so the object keeps pace with the view.
    if (left && p.m_nLeft > 608 - fx && ax.m_dPos > 0 && vx + ax.m_dPos <= roomX) dx = vx - speed;
    if (right && p.m_nRight < fx + 32 && vx + ax.m_dPos > 0 && ax.m_dPos < roomX) dx = vx + speed;
    if (up && p.m_nTop > 448 - fy && ay.m_dPos > 0 && vy + ay.m_dPos <= roomY) dy = vy - speed;
    if (down && p.m_nBottom < fy + 32 && vy + ay.m_dPos > 0 && ay.m_dPos < roomY) dy = vy + speed;
  }
  cmd.m_dMoveX = dx;
  cmd.m_dMoveY = dy;
}

// ---- Waves ----

double cGameObj::WaveSpeedCos(int amplitude, int rate, double& phase, double phaseStep, double start) {
  const int n = StepsPerFrame();
  const double w = rate * kDegree;
  // The derivative of amplitude times sin(w t), spread over n steps: amplitude 32, rate 6 (w of
  // about 0.105) at phase 0, start 0 and n 1 gives about 3.35 per frame.
  const double v = amplitude * w * std::cos(w * (phase / n + start)) / n;
  phase += phaseStep;
  // One subtraction only: a phase step larger than a whole turn leaves the phase above the wrap
  // point.
  if (phase >= 360.0 * n) phase -= 360.0 * n;
  return v;
}

double cGameObj::WaveSpeedSin(int amplitude, int rate, double& phase, double phaseStep, double start) {
  const int n = StepsPerFrame();
  const double w = rate * kDegree;
  // The second derivative, -A w squared sin(w t), over n squared: amplitude 32, rate 6 where the
  // sine is 1 gives about -0.351.
  const double v = -amplitude * w * w * std::sin(w * (phase / n + start)) / (static_cast<double>(n) * n);
  phase += phaseStep;
  if (phase >= 360.0 * n) phase -= 360.0 * n;
  return v;
}

// ---- Applying a step ----

int cCharaBase::ApplyCmdSpeed(double dx, double dy, int face, cCmdInstance& cmd, const cEdMove& move, int force) {
  // Facing follows the face code unless the move keeps facing or a lock holds without force; face
  // 0 changes nothing.
  if (!move.m_bKeepFacing && !(m_Chara.m_bFacingLock && !force)) {
    if (face == 1) m_nFacing = 0;
    if (face == 2) m_nFacing = 1;
  }
  if (move.m_bAccel) {
    // A step against the current inertia is scaled by the turn factor; a step with it, or from
    // rest (product 0), clears the friction flag; the result is clamped to plus or minus the
    // command's maximum speed.
    auto accelerate = [&](double& inertia, double step, int& friction) {
      double inc = CellSpeedToStep(step);
      if (inertia * step < 0)
        inc *= move.m_dTurnFactor;
      else
        friction = 0;
      inertia += inc;
      if (inertia > cmd.m_dMaxSpeed) inertia = cmd.m_dMaxSpeed;
      if (inertia < -cmd.m_dMaxSpeed) inertia = -cmd.m_dMaxSpeed;
    };
    accelerate(m_dInertiaX, dx, m_bFrictionX);
    accelerate(m_dInertiaY, dy, m_bFrictionY);
  } else {
    // Without acceleration steps add to the speeds, so several moves in one frame sum.
    m_dSpeedX += dx;
    m_dSpeedY += dy;
  }
  switch (move.m_nAnimMode) {
    // Mode 0 requests the level 2 animation (3 flying, 1 walking) and returns 2 if a higher level
    // already holds; mode 1 does the same at level 1 with 2 or 0 and returns 1; both otherwise
    // return m_bFlying.
    case 0:
      m_bMoveReq = 1;
      if (m_nBaseAnimReqLevel > 2) return 2;
      m_nBaseAnimReqLevel = 2;
      m_nBaseAnimReq = m_bFlying ? 3 : 1;
      return m_bFlying;
    case 1:
      m_bMoveReq = 1;
      if (m_nBaseAnimReqLevel > 1) return 1;
      m_nBaseAnimReqLevel = 1;
      m_nBaseAnimReq = m_bFlying ? 2 : 0;
      return m_bFlying;
    // Other modes request no animation and return the mode minus one, e.g. 3 gives 2.
    default: return move.m_nAnimMode - 1;
  }
}
