// The parts of a flow pass that the hero and the other characters share.
#include "flow/flowinst.h"
#include "objects/charabase.h"
#include "scenes/sceneplay.h"
#include "stagedata/flow.h"

int cCharaBase::RunFrameFlows(int dying, int vanishStops, bool followsScroll) {
  cScenePlay* scene = g_pScenePlay;
  if (scene) {
    scene->m_pCurObj = this;
    scene->m_bStatusChanged = 0;
    scene->m_bDeathPending = 0;
  }
  // What the flows set for one frame starts afresh: the speeds from the automatic scroll's share or
  // from rest (an object that does not fly keeps its vertical speed), friction, visibility, the
  // requests of base animation and movement, and gravity.
  m_dSpeedX = followsScroll ? AutoScrollShare(false) : 0;
  if (m_bFlying) m_dSpeedY = followsScroll ? AutoScrollShare(true) : 0;
  m_bFrictionX = m_bFrictionY = 1;
  m_bHidden = 0;
  m_nBaseAnimReqLevel = m_nBaseAnimReq = 0;
  m_bMoveReq = 0;
  m_bGravityOff = 0;
  RunAnimCues();
  const int stop = StepFlows(dying, vanishStops);
  if (scene) scene->m_pCurObj = nullptr, scene->m_pCurFlow = nullptr, scene->m_pCurCmd = nullptr;
  return stop;
}

int cCharaBase::StepFlows(int dying, int vanishStops) {
  // Indexes, not iterators: a command may add flows to the object while the pass runs.
  for (int i = 0; i < m_vFlowInst.Size(); ++i) {
    cFlowInstance& inst = m_vFlowInst[i];
    if (!inst.m_bRunning) continue;
    if (inst.m_vCmd.empty()) {
      inst.End(this);
      continue;
    }
    if (inst.m_bPaused || inst.m_bStopped) continue;
    const bool deathFlow = inst.m_pFlow && inst.m_pFlow->m_nTrigger == FLOW_TRIG_DEATH;
    if (dying && !deathFlow) continue;
    if (inst.Step()) m_vFlowInst[i].End(this);
    if (vanishStops && m_bVanished) return 1;
    if (!dying && !deathFlow && m_nHP <= 0) return 1;
  }
  return 0;
}

void cCharaBase::FinishFlowPass() {
  for (int i = m_vFlowInst.Size() - 1; i >= 0; --i)
    if (m_vFlowInst[i].m_bDelete) RemoveFlow(i);
  if (m_bFlowIdEvent) {
    for (int id = 0; id < m_vFlowIdEnded.Size(); ++id) {
      if (!m_vFlowIdEnded[id]) continue;
      m_vFlowIdEnded[id] = 0;
      m_vFlowIdBlocked.At(id) = 0;
    }
    m_bFlowIdEvent = 0;
  }
}

void cCharaBase::SettleBaseAnim() {
  if (m_nBaseAnimReqLevel)
    m_AnimSeq.Change(m_nBaseAnimReq, 1);
  else if (m_dInertiaX == 0 && m_dInertiaY == 0)
    m_AnimSeq.Change(m_bFlying ? 2 : 0, 1);
}
