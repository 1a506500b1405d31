// The movement kinds of shots, run once per sub-step before the shot moves: aiming once, homing,
// waving across the flight and falling.
#include <cmath>

#include "objects/objlists.h"
#include "objects/spawn.h"
#include "scenes/sceneplay.h"
#include "stagedata/stagedata.h"

// Converts a distance in half-blocks into sub-steps at the given per-step speed: hbl * 16 / speed,
// truncated toward zero. For example, 4 half-blocks at 2.0 give 64 / 2 = 32 steps. A zero speed
// gives 0. Results beyond int range are clamped, because casting such a double to int is
// undefined.
int ShotDistToSteps(int hbl, double speed) {
  if (speed == 0) return 0;
  const double steps = (hbl * 16.0) / speed;
  // Only a NaN compares unequal to itself; such a result gives 0 steps.
  if (!(steps == steps)) return 0;
  if (steps >= 2147483647.0) return INT_MAX;
  if (steps <= -2147483648.0) return INT_MIN;
  return static_cast<int>(steps);
}

namespace {

// Falls back to 1 when the stage value is zero or negative, so the divisions below never divide by
// zero or flip sign.
double ShotStepsPerFrame() { return g_StageData.m_dStepsPerFrame > 0 ? g_StageData.m_dStepsPerFrame : 1; }

// Base speed plus the per-level step times the shot's level, in tenths, spread over the frame's
// sub-steps. For example, speed 30, step 5 and level 2 give (30 + 10) * 0.1 = 4 per frame, or 2
// per sub-step at 2 sub-steps per frame.
double MoveSpeed(const cShot& s) {
  return (s.m_Shot.m_sSpeed + s.m_Shot.m_sSpeedStep * s.m_sParamLevel) * 0.1 / ShotStepsPerFrame();
}

// The nearest character of the side that the kind's parameter names.
cCharaBase* NearestOfSide(cShot& s, int param) {
  // Without a play scene there is no target, so the aim or homing step keeps the current velocity.
  if (!g_pScenePlay) return nullptr;
  return FindNearestCharaToCentre(s, g_pScenePlay->m_vSideChara.At(s.m_Shot.m_sMoveParam[param]));
}
cCharaBase* AimNearestTarget(cShot& s) { return NearestOfSide(s, 1); }
cCharaBase* HomeNearestTarget(cShot& s) { return NearestOfSide(s, 2); }

cCharaBase* LiveTarget(cShot& s) { return s.m_pShotTarget && !s.m_pShotTarget->m_bDead ? s.m_pShotTarget : nullptr; }

// The velocity that heads from the shot's centre to the target's centre at the move speed.
void AimVelocity(cShot& s, cCharaBase& target, double& vx, double& vy) {
  // Refreshes m_PicRect before its centre is read. The facing goes in as a local copy, so the
  // shot's own m_nFacing is left as it is.
  s.UpdateScreenPos();
  int face = s.m_nFacing;
  vx = vy = 0;
  cGameObj::CalcAimStep(vx, vy, face, &target, s.m_PicRect.CentreX(), s.m_PicRect.CentreY(),
                        target.m_PicRect.CentreX(), target.m_PicRect.CentreY(), s.m_dMoveSpeed, s.m_bScrollSync, 0, 0);
}

// Turns once. Step 0 fixes the speed and the turn step from parameter 0; at the turn step the shot
// heads for the found character. It is marked done even when none is found, so a missing target
// leaves the launch velocity in place.
void Aim(cShot& s, cCharaBase* (*find)(cShot&)) {
  if (s.m_bMoveDone) return;
  if (s.m_nMoveStep == 0) {
    s.m_dMoveSpeed = MoveSpeed(s);
    s.m_nTurnStep = ShotDistToSteps(s.m_Shot.m_sMoveParam[0], s.m_dMoveSpeed);
  }
  if (s.m_nMoveStep == s.m_nTurnStep) {
    s.UpdateScreenPos();  // the nearest search measures from where the shot is now
    if (cCharaBase* target = find(s)) {
      AimVelocity(s, *target, s.m_dVelX, s.m_dVelY);
      // An accelerating shot also steers its inertia along the new heading.
      if (s.m_bAccelerating) s.SetSpeedByDirection(s.m_dInertiaX, s.m_dInertiaY, s.m_dVelX, s.m_dVelY);
    }
    s.m_bMoveDone = 1;
  }
  ++s.m_nMoveStep;
}

// Re-aims on every sub-step from the turn step up to, but not including, the end step. For
// example, parameters 2 and 8 at speed 4 give turn 8 and end 32, so steps 8 to 31 home. A zero
// parameter 1 gives end 0, so the shot never homes.
void Home(cShot& s, cCharaBase* (*find)(cShot&)) {
  if (s.m_nMoveStep == 0) {
    s.m_dMoveSpeed = MoveSpeed(s);
    s.m_nTurnStep = ShotDistToSteps(s.m_Shot.m_sMoveParam[0], s.m_dMoveSpeed);
    s.m_nHomeEndStep = s.m_Shot.m_sMoveParam[1] == 0 ? 0 : ShotDistToSteps(s.m_Shot.m_sMoveParam[1], s.m_dMoveSpeed);
  }
  // The end test comes first, so an end at or before the turn step means no homing at all.
  if (s.m_nMoveStep >= s.m_nHomeEndStep) {
    s.m_bMoveDone = 1;
  } else if (s.m_nMoveStep >= s.m_nTurnStep) {
    s.UpdateScreenPos();
    if (cCharaBase* target = find(s)) {
      double vx = 0, vy = 0;
      AimVelocity(s, *target, vx, vy);
      if (s.m_bAccelerating) {
        // While accelerating, the velocity is taken only on the first homing step; after that,
        // only the inertia's direction follows the target.
        if (s.m_nMoveStep == s.m_nTurnStep) {
          s.m_dVelX = vx;
          s.m_dVelY = vy;
        }
        s.SetSpeedByDirection(s.m_dInertiaX, s.m_dInertiaY, vx, vy);
      } else {
        s.m_dVelX = vx;
        s.m_dVelY = vy;
      }
    }
  }
  // The guarded count keeps long-lived homing shots from overflowing.
  if (s.m_nMoveStep < INT_MAX) ++s.m_nMoveStep;
}

cCharaBase* FindHero(cShot&) { return GetHero(); }

void ShotAimHero(cShot& s) { Aim(s, FindHero); }
void ShotAimNearest(cShot& s) { Aim(s, AimNearestTarget); }
void ShotAimTarget(cShot& s) { Aim(s, LiveTarget); }
void ShotHomeHero(cShot& s) { Home(s, FindHero); }
// Kinds 5 and 7 share it: a new nearest search every sub-step.
void ShotHomeNearest(cShot& s) { Home(s, HomeNearestTarget); }
void ShotHomeTarget(cShot& s) { Home(s, LiveTarget); }

// Adds d to v unless that would turn v's sign round: then v becomes 0.
void AddNoReverse(double& v, double d) {
  // For example, v = 3 and d = -5 give r = -2, a sign change, so v becomes 0. A v of 0 takes r as
  // it is.
  const double r = v + d;
  v = (v > 0 && r < 0) || (v < 0 && r > 0) ? 0 : r;
}

// Sways across the line of flight. The amplitude is parameter 0 times 16 and the rate is parameter
// 1. The start angle is parameter 2, plus 180 when the facing is 0. The sway axis is the flight
// direction turned back 90 degrees: a shot flying right (vy 0) gets the normal (0, -1). Step 0
// adds a cosine-based offset; later steps add sine-based ones without reversing either component.
void ShotWave(cShot& s) {
  const int amplitude = s.m_Shot.m_sMoveParam[0] * 16;
  const int rate = s.m_Shot.m_sMoveParam[1];
  if (s.m_nMoveStep == 0) {
    const int a = s.m_Shot.m_sMoveParam[2] + (s.m_nFacing ? 0 : 180);
    // A zero rate leaves the phase at 0.
    s.m_dWavePhase = rate != 0 ? ShotStepsPerFrame() * a / rate : 0;
    double flight = std::atan2(s.m_dVelY, s.m_dVelX) * kRadToDeg;
    if (flight < 0) flight += 360;
    const double b = (flight - 90) / kRadToDeg;
    s.m_dWaveNormX = std::cos(b);
    s.m_dWaveNormY = std::sin(b);
    const double v = cGameObj::WaveSpeedCos(amplitude, rate, s.m_dWavePhase, 1, 0);
    s.m_dVelX += s.m_dWaveNormX * v;
    s.m_dVelY += s.m_dWaveNormY * v;
  } else {
    const double v = cGameObj::WaveSpeedSin(amplitude, rate, s.m_dWavePhase, 1, 0);
    AddNoReverse(s.m_dVelX, s.m_dWaveNormX * v);
    AddNoReverse(s.m_dVelY, s.m_dWaveNormY * v);
  }
  if (s.m_bAccelerating) s.SetSpeedByDirection(s.m_dInertiaX, s.m_dInertiaY, s.m_dVelX, s.m_dVelY);
  if (s.m_nMoveStep < INT_MAX) ++s.m_nMoveStep;
}

// At the turn step, hands the current vertical velocity to m_dSpeedY and clears m_bFlying. After
// that, the shot no longer takes this kind's steps.
void ShotFall(cShot& s) {
  if (s.m_bMoveDone) return;
  if (s.m_nMoveStep == 0) {
    s.m_dMoveSpeed = MoveSpeed(s);
    s.m_nTurnStep = ShotDistToSteps(s.m_Shot.m_sMoveParam[0], s.m_dMoveSpeed);
  }
  if (s.m_nMoveStep >= s.m_nTurnStep) {
    s.m_dSpeedY = s.m_dVelY;
    s.m_bFlying = 0;
    s.m_bMoveDone = 1;
  }
  ++s.m_nMoveStep;
}

}  // namespace

// Indexed by move kind. Kind 0 has no movement function.
const std::array<ShotMoveFn, 10> g_ShotMoveTable = {
    nullptr,         ShotAimHero,  ShotAimNearest,  ShotAimTarget, ShotHomeHero,
    ShotHomeNearest, ShotHomeTarget, ShotHomeNearest, ShotWave,      ShotFall,
};
