// The hit pass of a sub-step: shots and swords against characters, characters against characters
// of other sides, and shots cancelling each other.
#include <iterator>
#include <tuple>

#include "gamedata/systemswitches.h"
#include "objects/hero.h"
#include "objects/objlists.h"
#include "objects/shot.h"
#include "scenes/collision.h"
#include "scenes/requests.h"
#include "scenes/sceneplay.h"
#include "stagedata/flow.h"
#include "stagedata/itemdata.h"

namespace {

// From this many characters in the side lists their lines no longer stay in the cache from one
// sub-step to the next, and reading only the rectangles of those far from the shots pays.
constexpr size_t kCrowd = 1024;

bool HitRectsOverlap(const cHitRect& a, const cHitRect& b) {
  return BoxesOverlap(a.m_dLeft, a.m_dTop, a.m_dRight, a.m_dBottom, b.m_dLeft, b.m_dTop, b.m_dRight, b.m_dBottom);
}

// The characters a shot can hit and those a character can touch: the index files no other. Both
// hold for a character through a hit pass until a death or an item, which make the index anew.
bool ShotTarget(const cCharaBase& c) { return TakesPart(c) && c.m_Chara.m_cInvincible != 2; }
bool BodyTarget(const cCharaBase& c) { return TakesPart(c) && !c.m_Chara.m_bBlockChara; }

bool CarriesItem(const cShot& s) { return s.m_Shot.m_nItemPalette != 0; }
// A shot with power, impact or an item hits only targets that are not immune, and always acts.
bool IsStrong(const cShot& s) { return s.m_Shot.m_nPower != 0 || s.m_Shot.m_nImpact != 0 || CarriesItem(s); }
bool Harms(const cCharaBase& c) { return c.m_Chara.m_nPower != 0 || c.m_Chara.m_cImpact != 0; }
// A touch between two characters does something only when one of them does something on a touch:
// it harms, it has a flow of the touch trigger, or its owner takes its hits.
bool ActsOnTouch(const cCharaBase& c) {
  return Harms(c) || (c.m_pOwner && c.m_bOwnerGetsHits) || c.MayHaveFlowOf(FLOW_TRIG_TOUCH_CHARA);
}

// The character touched another: the toucher's owner takes the touch when it asked for its hits.
void RaiseTouch(cCharaBase& touched, cCharaBase& toucher) {
  if (toucher.m_pOwner && toucher.m_bOwnerGetsHits) {
    touched.RaiseTriggerEx(FLOW_TRIG_TOUCH_CHARA, toucher.m_pOwner, 0);
    toucher.m_pOwner->RaiseTriggerEx(FLOW_TRIG_ATTACK_HIT, &touched, static_cast<uint8_t>(toucher.m_nOwnerKey));
  } else {
    touched.RaiseTriggerEx(FLOW_TRIG_TOUCH_CHARA, &toucher, 0);
  }
}

}  // namespace

void cScenePlay::EraseShot(cShot* shot) {
  ++m_nShotEpoch;
  if (RemoveShot(m_lShot, shot)) return;
  for (cCheckedList<cShot*>& side : m_vSideShot) side.remove(shot);
}

cScenePlay::cSideShotView& cScenePlay::SideShotView(int side) {
  cSideShotView& view = m_vShotView[static_cast<size_t>(side)];
  if (view.m_nEpoch == m_nShotEpoch) return view;
  // The near sides come with the walk when the side cells are of this generation.
  const bool nearNow = m_SideCells.m_nStamp == m_nHitGeneration;
  view.m_vShot.clear();
  view.m_bCancels = view.m_bFinished = false;
  view.m_bFiled = true;
  cCheckedList<cShot*>& shots = m_vSideShot[side];
  for (auto it = shots.begin(); it != shots.end(); ++it) {
    const cShot& s = **it;
    const cHitRect& b = s.m_HitBox;
    cShotView& v = view.m_vShot.emplace_back(
        cShotView{it, ~uint32_t{0}, s.m_bFinished != 0, b.m_dLeft, b.m_dTop, b.m_dRight, b.m_dBottom});
    if (nearNow) v.m_nNear = NearSides(v);
    view.m_bCancels = view.m_bCancels || s.m_Shot.m_bShotVsShot != 0;
    view.m_bFinished = view.m_bFinished || v.m_bFinished;
    view.m_bFiled = view.m_bFiled && s.m_pFiledIn == &m_lShot && s.m_pSideList == &shots && s.m_itSide == it;
  }
  view.m_nEpoch = m_nShotEpoch;
  view.m_nNearStamp = nearNow ? m_nHitGeneration : ~0u;
  return view;
}

uint32_t cScenePlay::NearSides(const cShotView& shot) const {
  return shot.m_bFinished ? 0 : m_SideCells.Near(shot.m_dLeft, shot.m_dTop, shot.m_dRight, shot.m_dBottom);
}

bool cScenePlay::NoShotFinished() {
  // The side lists' shots are distinct shots of the shot list; as many as it holds, they are all of it.
  size_t filed = 0;
  for (int side = 0; side < m_vSideShot.Size(); ++side) {
    const cSideShotView& view = SideShotView(side);
    if (view.m_bFinished || !view.m_bFiled) return false;
    filed += view.m_vShot.size();
  }
  return filed == m_lShot.size();
}

void cScenePlay::UpdateSideCells() {
  if (m_SideCells.m_nStamp == m_nHitGeneration) return;
  // From the sides' shot-rectangle indexes of this generation, which the shots' walks use too: each
  // character is read once a generation.
  m_vSideIndex.assign(static_cast<size_t>(m_vSideChara.Size()), nullptr);
  for (int side = 0; side < m_vSideChara.Size(); ++side)
    if (!m_vSideChara[side].empty()) m_vSideIndex[static_cast<size_t>(side)] = &HitIndexOf(side, 1);
  m_SideCells.Build(m_vSideIndex);
  m_SideCells.m_nStamp = m_nHitGeneration;
}

void cScenePlay::FindNearSides(cSideShotView& view) {
  UpdateSideCells();
  for (cShotView& v : view.m_vShot) v.m_nNear = NearSides(v);
  view.m_nNearStamp = m_nHitGeneration;
}

void cScenePlay::UpdateShotCells() {
  if (m_nShotCellsStamp == m_nHitGeneration) return;
  m_nShotCellsStamp = m_nHitGeneration;
  size_t charas = 0, shots = 0;
  for (int side = 0; side < m_vSideChara.Size(); ++side) charas += m_vSideChara[side].size();
  for (int side = 0; side < m_vSideShot.Size(); ++side) shots += m_vSideShot[side].size();
  m_bShotCellsUsed = charas > shots && charas >= kCrowd;
  if (!m_bShotCellsUsed) return;
  // From the sides' views (made at the first walk if the shots changed), not from the shots.
  m_ShotCells.Build([&](auto put) {
    for (int side = 0; side < m_vSideShot.Size(); ++side)
      for (const cShotView& v : SideShotView(side).m_vShot)
        if (!v.m_bFinished)  // hits nothing
          put(cSideCells::Box{v.m_dLeft, v.m_dTop, v.m_dRight, v.m_dBottom, cSideCells::Bit(side)});
  });
}

cHitIndex& cScenePlay::HitIndexOf(int side, int shotRect, bool rebuild, cCheckedList<cCharaBase*>::iterator mark,
                                   int* markPos) {
  const size_t slot = static_cast<size_t>(side) * 2 + (shotRect ? 1 : 0);
  if (m_vHitIndex.size() <= slot) m_vHitIndex.resize(static_cast<size_t>(m_vSideChara.Size()) * 2 + 2);
  cHitIndex& index = m_vHitIndex[slot];
  if (rebuild || index.m_nStamp != m_nHitGeneration) {
    cCheckedList<cCharaBase*>& list = m_vSideChara[side];
    const auto at = rebuild ? mark : list.end();
    int pos = 0;
    if (shotRect) {
      // Only shots of the other sides hit the side's characters.
      UpdateShotCells();
      pos = index.Build(list, &cCharaBase::m_ShotRect, [](const cCharaBase& c) { return ShotTarget(c); }, at,
                        m_bShotCellsUsed ? &m_ShotCells : nullptr, cSideCells::Others(side));
    } else {
      pos = index.Build(list, &cCharaBase::m_BodyRect, [](const cCharaBase& c) { return BodyTarget(c); }, at);
    }
    if (markPos) *markPos = pos;
    index.m_nStamp = m_nHitGeneration;
  }
  return index;
}

// Both hit loops visit, for each attacker in list order, the characters of the other side in list
// order, exactly as a walk over the whole list would; the index only leaves out those whose rectangle
// cannot overlap. After a hit that may have changed the lists or the rectangles, the index is made
// anew and the walk goes on at its first entry after the character just hit. The shots come from
// their side's view, which skips those without a character near, until something changes the shots;
// from there the walk goes on over the list itself.
int cScenePlay::ResolveShotHits() {
  ++m_nHitGeneration;
  cHero* hero = g_vHero.empty() ? nullptr : &g_vHero[0];
  const int sides = m_vSideShot.Size();
  std::vector<int>& candidates = m_vHitCandidates;
  for (int i = 0; i < sides; ++i) {
    for (int j = 0; j < m_vSideChara.Size(); ++j) {
      cCheckedList<cShot*>& shots = m_vSideShot[i];
      if (i == j || m_vSideChara[j].empty() || shots.empty()) continue;
      UpdateSideCells();
      cSideShotView& sideView = SideShotView(i);
      if (sideView.m_nNearStamp != m_nHitGeneration) FindNearSides(sideView);
      const std::vector<cShotView>& view = sideView.m_vShot;
      const uint32_t bit = cSideCells::Bit(j);
      HitIndexOf(j, 1);  // read with the generation, not at the first shot near a character
      const unsigned epoch = m_nShotEpoch;
      size_t next = 0;
      for (auto si = shots.begin();;) {
        if (m_nShotEpoch == epoch) {
          for (; next < view.size(); ++next) {
            const cShotView& v = view[next];
            if (!(v.m_nNear & bit)) continue;
            HitIndexOf(j, 1).Collect(v.m_dLeft, v.m_dTop, v.m_dRight, v.m_dBottom, 0, candidates);
            if (!candidates.empty()) break;
          }
          if (next == view.size()) break;
          si = view[next++].m_It;
        } else if (si == shots.end()) {
          break;
        }
        cShot* shot = *si;
        auto nextShot = std::next(si);
        if (shot->m_bFinished) {
          si = nextShot;
          continue;
        }
        const bool strong = IsStrong(*shot);
        bool spent = false;
        int from = 0;
        for (bool again = true; again;) {
          again = false;
          cHitIndex& index = HitIndexOf(j, 1);
          const cHitRect& box = shot->m_HitBox;
          index.Collect(box.m_dLeft, box.m_dTop, box.m_dRight, box.m_dBottom, from, candidates);
          for (const int pos : candidates) {
            cCharaBase* r = index.At(pos).m_pObj;
            const auto nextTarget = std::next(index.At(pos).m_It);
            if (!TakesPart(*r) || r->m_Chara.m_cInvincible == 2 || !HitRectsOverlap(r->m_ShotRect, shot->m_HitBox) ||
                shot->HasHit(r->m_nObjNo))
              continue;
            if (strong && r->IsImmune()) continue;
            const bool acts = strong || !ShotImmunityOn();
            r->RaiseTriggerEx(FLOW_TRIG_TOUCH_SHOT, shot->m_pShotOwner, 0);
            if (shot->m_pShotOwner && shot->m_bReportHit)
              shot->m_pShotOwner->RaiseTriggerEx(FLOW_TRIG_ATTACK_HIT, r, shot->m_nReportKey);
            if (!acts) continue;
            bool changed = false;
            int damage = 0, impact = 0;
            const int died = r->TakeShotHit(*shot, damage, impact);
            r->RaiseShotHitTriggers(*shot, damage, impact);
            if (!died) {
              PlaySystemSound(7);
              if (ShotImmunityOn() || strong) r->StartHitImmunity();
            } else {
              if (!IsHeroObject(r)) PlaySystemSound(9);
              changed = true;
              if (const int result = KillObject(r)) return result;
            }
            const bool pierces =
                r->m_Chara.m_bBlockChara ? shot->m_Shot.m_bPierceBlockChara : shot->m_Shot.m_bPierceChara;
            if (!shot->m_bIsShot || pierces)
              shot->AddHit(r->m_nObjNo);
            else
              spent = true;
            if (CarriesItem(*shot) && hero) {
              if (const cItemData* def = GetPaletteItemData(shot->m_Shot.m_nItemPalette, shot->m_Shot.m_sItem)) {
                changed = true;
                if (const int result = ApplyPaletteItem(*def, hero)) return result;
              }
            }
            if (changed) {
              ++m_nHitGeneration;
              ++m_nShotEpoch;
              HitIndexOf(j, 1, true, nextTarget, &from);
              again = true;
              break;
            }
          }
        }
        if (spent && !shot->m_bFinished) EraseShot(shot);
        si = nextShot;
      }
    }
  }
  return 0;
}

// The sides with a character that takes part and acts on a touch, found once a generation: a pair
// of sides without one has no touch that does anything, and a character that does not act needs
// only the other side's characters that do.
const std::vector<char>& cScenePlay::TouchActors() {
  if (m_nTouchActorStamp == m_nHitGeneration) return m_vTouchActor;
  m_vTouchActor.assign(static_cast<size_t>(m_vSideChara.Size()), 0);
  for (int side = 0; side < m_vSideChara.Size(); ++side)
    for (const cCharaBase* c : m_vSideChara[side])
      if (BodyTarget(*c) && ActsOnTouch(*c)) {
        m_vTouchActor[static_cast<size_t>(side)] = 1;
        break;
      }
  m_nTouchActorStamp = m_nHitGeneration;
  return m_vTouchActor;
}

int cScenePlay::ResolveCharaHits() {
  ++m_nHitGeneration;
  const bool atOnce = HitTriggersAtOnceOn();
  std::vector<int>& candidates = m_vHitCandidates;
  for (int i = 0; i < m_vSideChara.Size(); ++i) {
    for (int j = i + 1; j < m_vSideChara.Size(); ++j) {
      if (m_vSideChara[i].empty() || m_vSideChara[j].empty()) continue;
      if (!TouchActors()[static_cast<size_t>(i)] && !TouchActors()[static_cast<size_t>(j)]) continue;
      for (auto ui = m_vSideChara[i].begin(); ui != m_vSideChara[i].end();) {
        cCharaBase* u = *ui;
        ++ui;
        int from = 0;
        for (bool again = true; again && BodyTarget(*u);) {
          again = false;
          if (!TouchActors()[static_cast<size_t>(j)] && !ActsOnTouch(*u)) break;
          cHitIndex& index = HitIndexOf(j, 0);
          const cHitRect& body = u->m_BodyRect;
          index.Collect(body.m_dLeft, body.m_dTop, body.m_dRight, body.m_dBottom, from, candidates);
          for (const int pos : candidates) {
            cCharaBase* w = index.At(pos).m_pObj;
            const auto nextW = std::next(index.At(pos).m_It);
            if (!HitRectsOverlap(u->m_BodyRect, w->m_BodyRect) || u->m_Chara.m_bBlockChara || w->m_Chara.m_bBlockChara ||
                !TakesPart(*u) || !TakesPart(*w))
              continue;
            const bool uImmune = u->IsImmuneTo(w->m_nObjNo), wImmune = w->IsImmuneTo(u->m_nObjNo);
            if (!uImmune) RaiseTouch(*u, *w);
            if (!wImmune) RaiseTouch(*w, *u);
            const bool uHit = !uImmune && Harms(*w), wHit = !wImmune && Harms(*u);
            int uDied = 0, wDied = 0, uDamage = 0, uImpact = 0, wDamage = 0, wImpact = 0;
            if (uHit) {
              uDied = u->TakeHit(*w, uDamage, uImpact);
              if (atOnce) u->RaiseHitTriggers(*w, uDamage, uImpact);
            }
            if (wHit) {
              wDied = w->TakeHit(*u, wDamage, wImpact);
              if (atOnce) w->RaiseHitTriggers(*u, wDamage, wImpact);
            }
            if (!atOnce) {
              if (uHit) u->RaiseHitTriggers(*w, uDamage, uImpact);
              if (wHit) w->RaiseHitTriggers(*u, wDamage, wImpact);
            }
            if (!uHit && !wHit) continue;
            PlaySystemSound(7);
            bool changed = false;
            for (auto [a, b, died] : {std::tuple{u, w, uDied}, std::tuple{w, u, wDied}}) {
              if (!died) {
                a->AddHitImmunity(b->m_nObjNo);
                continue;
              }
              if (!IsHeroObject(a)) PlaySystemSound(9);
              changed = true;
              if (const int result = KillObject(a)) return result;
            }
            if (changed) {
              ++m_nHitGeneration;
              ++m_nShotEpoch;
              HitIndexOf(j, 0, true, nextW, &from);
              again = true;
              break;
            }
          }
        }
      }
    }
  }
  return 0;
}

void cScenePlay::CancelShots() {
  // A pair acts only when one of its shots cancels; the pass removes shots and adds none, so a side
  // without a cancelling shot at the start has none later and a shot that does not cancel skips it.
  // Without a cancelling shot anywhere nothing happens.
  bool sideCancels[kSideCount + 1] = {};
  bool anyCancels = false;
  const int sides = m_vSideShot.Size();
  for (int j = 0; j < sides; ++j) {
    const bool cancels = SideShotView(j).m_bCancels;
    if (j <= kSideCount) sideCancels[j] = cancels;
    anyCancels = anyCancels || cancels;
  }
  if (!anyCancels) return;
  for (int i = 0; i < m_vSideShot.Size(); ++i) {
    for (auto ai = m_vSideShot[i].begin(); ai != m_vSideShot[i].end();) {
      cShot* a = *ai;
      ++ai;
      bool removeA = false;
      for (int j = i + 1; j < m_vSideShot.Size() && !removeA; ++j) {
        if (a->m_Shot.m_bShotVsShot == 0 && j <= kSideCount && !sideCancels[j]) continue;
        for (auto bi = m_vSideShot[j].begin(); bi != m_vSideShot[j].end();) {
          cShot* b = *bi;
          ++bi;
          const bool aCancels = a->m_Shot.m_bShotVsShot != 0, bCancels = b->m_Shot.m_bShotVsShot != 0;
          if ((!aCancels && !bCancels) || !BoxesOverlap(*a, *b)) continue;
          bool removeB = false;
          if (aCancels && bCancels) {
            const int sa = a->m_Shot.m_nVanish, sb = b->m_Shot.m_nVanish;
            removeB = sb <= sa;
            removeA = removeA || sb >= sa;
          } else {
            removeB = bCancels;
            removeA = removeA || aCancels;
          }
          if (removeB) EraseShot(b);
        }
      }
      if (removeA) EraseShot(a);
    }
  }
}

int cScenePlay::ResolveHits(cCheckedList<cChara>&) {
  m_bInHitPass = 1;
  // The shots have moved since the last pass.
  ++m_nShotEpoch;
  m_vShotView.resize(static_cast<size_t>(m_vSideShot.Size()));
  int result = 0;
  // An empty table tests shots in every sub-step.
  const bool shotsTested = m_vShotTestStep.empty() || m_nSubStep < 1 || m_nSubStep > m_vShotTestStep.Size() ||
                           m_vShotTestStep[m_nSubStep - 1] != 0;
  if (shotsTested) result = ResolveShotHits();
  if (result == 0) {
    if (!NoShotFinished()) {
      for (auto it = m_lShot.begin(); it != m_lShot.end();) {
        if (!it->m_bFinished) {
          ++it;
          continue;
        }
        ++m_nShotEpoch;
        it = RemoveShot(m_lShot, it);
      }
    }
    result = ResolveCharaHits();
  }
  if (result == 0) CancelShots();
  m_bInHitPass = 0;
  return result;
}
