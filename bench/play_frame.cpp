// The logic of one play frame (input, timers and every sub-step: flows, moves, block collision, block
// characters, shots, hits), without its drawing.
// - BM_PlayFrame: the busy frame of a game. The game is started from a game folder on a stage of
//   two screens across with three tiers, and 200 characters of three sides in pens on them, in view
//   of the hero who stands among the middle tier, each running the demo's gunner flow: walk turning
//   at walls, then shots aimed at the hero with power 1. Shots of the hero's tier fly through the
//   crowd and hit characters of other sides; most of the others end in the floors. The characters
//   have 4 HP and play their death. Only the logic is timed; between the timed frames the scene's
//   drawing runs untimed as the game's frame runs it after the logic (animations advance, and a
//   character whose death has played out leaves the list), and each one that died is replaced by one
//   summoned on its tier, so that 200 live. Counters per frame: the HP lost (one a hit), the deaths,
//   the living characters, the shots in flight and the allocations; and the characters listed (the
//   dying included) at the end. Goal: a median of 0.8 ms a frame or less on one core.
// - BM_PlayFrameCrowd: collision level 10 on a 400 x 60 stage with floors every 6 rows and scattered
//   blocks on them; the characters of three sides walk along their floors, turning at the blocks, and
//   fire shots that fly for a second in the empty row above their heads, on a schedule that keeps a
//   set number of shots in flight. Characters from 50 to 6,400 and shots in flight from 0 to 4,000.
//   Goal: the time linear in each. Each case is timed at its own moment: at 3,200 and 6,400
//   characters the "shots: 0" figures come out above some with shots, so the cost of a shot is not
//   to be read off two cases of this benchmark, only off BM_PlayFrameCrowdShotCost. The cost of a
//   shot has no goal across crowd sizes: it grows with the crowd's memory traffic.
// - BM_PlayFrameCrowdShotCost: the same crowds with 4,000 shots, each frame with its shots followed
//   by one of the same crowd without them, so that both see the load of the same moment; the cost of
//   a shot is the median over the pairs (at 3,200 and 6,400 characters the two figures of the cases
//   above, taken at different moments, differ by more than the shots cost).
// Each run starts the same scene anew, plays a warm-up and then a fixed number of frames, so that its
// figures do not depend on how many iterations the library picks.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "alloccount.h"
#include "flow/exectable.h"
#include "flow/executors.h"
#include "flow/flowinst.h"
#include "gamedata/input.h"
#include "gamedata/systemdata.h"
#include "objects/objlists.h"
#include "objects/shot.h"
#include "scenes/app.h"
#include "scenes/sceneplay.h"
#include "stagedata/cmdtable.h"
#include "stagedata/mapcell.h"
#include "stagedata/stagedata.h"
#include "authoring/stageauthor.h"
#include "stagedata/edshot.h"
#include "startedgame.h"
#include "threadtime.h"

namespace {

constexpr int kStageW = 400;
constexpr int kStageH = 60;
constexpr int kFloorEvery = 6;      // a floor every 6 rows
constexpr int kShotLifeTenths = 10;  // a shot flies for a second
constexpr int kWarmUpFrames = 90;    // the shots in flight reach their number within the first second
constexpr int kFrames = 60;          // frames measured in each run

// The firing schedule: over each second, shot j (counted from the start) leaves at sub-step
// j * steps-per-second / shotsInFlight, fired by character j modulo the crowd.
struct Schedule {
  int charas = 0;
  int shotsInFlight = 0;  // 0: nobody fires
  long fired = 0;
} g_schedule;

cEdShot ShotRecord() {
  cEdShot rec;
  rec.SetDefaults();
  rec.m_sSpeed = 40;
  rec.m_bLifeOn = 1;
  rec.m_nPower = 0;  // overlaps are tested, nobody is hurt
  rec.m_nImpact = 0;
  return rec;
}

int64_t FloorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// How many shots of the schedule the character fires in the sub-step.
int ShotsDue(int index, int64_t step) {
  const Schedule& s = g_schedule;
  if (s.shotsInFlight <= 0 || s.charas <= 0) return 0;
  const int64_t perSecond = int64_t{60} * g_StageData.m_nStepsPerFrame * 10 / kShotLifeTenths;
  const int64_t from = step * s.shotsInFlight / perSecond, to = (step + 1) * s.shotsInFlight / perSecond;
  // The j in [from, to) with j = index (mod charas).
  return static_cast<int>(FloorDiv(to - 1 - index, s.charas) - FloorDiv(from - 1 - index, s.charas));
}

// The characters' one command: walk along the facing, turning at a block, and fire when due.
int WalkAndFire(cCharaBase* obj, cCmdInstance*) {
  if (obj->m_bContactLeft) obj->m_nFacing = 1;
  if (obj->m_bContactRight) obj->m_nFacing = 0;
  obj->m_dSpeedX = obj->m_nFacing ? 0.25 : -0.25;
  for (int n = ShotsDue(obj->m_nObjNo, g_pScenePlay->m_nStepCount); n > 0; --n) {
    static const cEdShot rec = ShotRecord();
    cShotLaunch l;
    l.m_dSpeed = 4;
    l.m_dVX = obj->m_nFacing ? 4 : -4;
    l.m_nLifetime = kShotLifeTenths;
    l.m_nX = static_cast<int>(obj->m_dX);
    l.m_nY = static_cast<int>(obj->m_dY) - 24;  // the row above the heads: no block, no character
    EmplaceShot(g_pScenePlay->m_lShot, 100000 + static_cast<int>(g_schedule.fired), obj, CMD_SHOT, rec, l);
    ++g_schedule.fired;
  }
  return 0;
}

class Stage {
 public:
  Stage(int charas, int shotsInFlight) {
    g_schedule = Schedule{charas, shotsInFlight, 0};
    g_SystemData = cSystemData();
    g_StageData = cStageData();
    g_StageData.SetCollisionLevel(10);
    g_StageData.m_dMaxSpeed = 100;
    cApp::m_nPlayMode = 3;
    g_vInput.assign(1, cInput());
    g_pScenePlay = &scene_;
    scene_.m_nState = PLAY_MAIN;
    scene_.m_bTimeStopped = 1;
    scene_.m_nStageTime = 999;
    // The shots fly their lifetime wherever they are.
    g_StageData.m_Area[AREA_COM_SHOT].Set(0, 0, 0, 0, 0, 0, 0, 0);
    // The map: whole floors (nobody falls to another band), and blocks scattered over them.
    scene_.m_ScrollX.SetGeometry(0, kStageW, kStageW * 32);
    scene_.m_ScrollY.SetGeometry(1, kStageH, kStageH * 32);
    for (cScrollAxis* a : {&scene_.m_ScrollX, &scene_.m_ScrollY}) {
      a->m_nMin = a->m_nStageMin;
      a->m_nMax = a->m_nStageMax;
      a->m_dPos = a->m_nStageMin;
    }
    cBlockData empty;
    empty.m_cHit = 0;
    cBlockData solid;
    solid.m_cHit = 1;
    const int stride = scene_.m_ScrollX.m_nRowStride;
    g_MapCells.assign((kStageH + 20) * stride, cMapCell(empty));
    for (int row = 0; row < kStageH + 20; ++row)
      for (int col = 0; col < kStageW + 20; ++col) {
        const bool margin = row < 10 || row >= kStageH + 10 || col < 10 || col >= kStageW + 10;
        const bool floor = (row - 10) % kFloorEvery == kFloorEvery - 1;
        const bool block = (row - 10) % kFloorEvery == kFloorEvery - 2 && (col * 7 + row * 3) % 23 == 0;
        if (margin || floor || block) g_MapCells[col + row * stride] = cMapCell(solid);
      }
    g_MapHits.Rebuild();
    // The hero stands still on the first floor, far from the characters; they walk on the floors.
    cFlowCmd walk;
    walk.m_nKind = CMD_MOVE_STRAIGHT;
    walk.m_sTime = 30000;
    walk.m_vParam.assign(32, 0);
    cFlow flow;
    flow.m_nTrigger = 0;
    flow.m_vCmd.push_back(walk);
    g_vHero.reserve(1);
    Place(g_vHero.emplace_back(), kHeroObjNo, 0, 12, 0);
    for (int i = 0; i < charas; ++i) {
      cChara& c = g_lstChara.emplace_back();
      c.m_Chara.m_vFlow.assign(1, flow);
      c.AddFlows(c.m_Chara.m_vFlow, 0, 0);
      // Active wherever the view is, so that every character runs its flow each sub-step.
      c.m_bIgnoreViewX = c.m_bIgnoreViewY = 1;
      c.m_bStarted = 1;
      c.m_nFacing = i % 2;
      Place(c, i, 1 + i % 3, 30 + (i * 173) % (kStageW - 40), (i % (kStageH / kFloorEvery)) * kFloorEvery);
    }
    g_CmdExecTable[CMD_MOVE_STRAIGHT] = &WalkAndFire;
  }
  ~Stage() {
    g_CmdExecTable = g_CmdExecDefaults;
    scene_.m_lShot.clear();
    g_lstChara.clear();
    g_vHero.clear();
    g_MapCells.clear();
    g_pScenePlay = nullptr;
  }
  int Frame() { return scene_.RunPlayLogic(); }
  cScenePlay& scene() { return scene_; }

 private:
  // A 16 x 24 walker of the side standing on the floor of the band (its top row), at the column.
  template <class T>
  void Place(T& c, int objNo, int side, int column, int bandTop) {
    c.m_nObjNo = objNo;
    c.m_nSide = side;
    c.m_Chara.m_cSide = static_cast<int8_t>(side);
    c.m_nOperation = objNo == kHeroObjNo ? 0 : 1;
    c.m_nHP = 1000;
    c.m_nLifeTime = INT_MAX;
    c.m_nHitW = c.m_nBaseHitW = 16;
    c.m_nHitH = c.m_nBaseHitH = 24;
    c.m_PicRect.m_nW = c.m_PicRect.m_nBaseW = 16;
    c.m_PicRect.m_nH = c.m_PicRect.m_nBaseH = 24;
    c.m_Chara.m_cScale = 1;
    c.m_bActive = 1;
    c.SetMoveMode(0);
    c.m_dX = (column + 10) * 32 + 8;
    c.m_dY = (bandTop + 10 + kFloorEvery - 1) * 32 - 24;
    c.CheckBoundsX(2);
    c.CheckBoundsY(2);
    scene_.m_vSideChara[side].push_back(&c);
  }

  cScenePlay scene_;
};

// Plays the warm-up, then the measured frames; the counters are those of the measured frames.
void RunFrames(benchmark::State& state, Stage& stage) {
  for (int i = 0; i < kWarmUpFrames; ++i) stage.Frame();
  const long firedBefore = g_schedule.fired;
  g_allocations = 0;
  long frames = 0, shots = 0;
  for (auto _ : state) {
    t_counting = true;
    if (!stage.Frame()) state.SkipWithError("the frame ended early");
    t_counting = false;
    ++frames;
    shots += static_cast<long>(stage.scene().m_lShot.size());
  }
  const double n = frames ? static_cast<double>(frames) : 1;
  state.counters["allocs_per_frame"] = static_cast<double>(g_allocations.exchange(0)) / n;
  state.counters["shots_fired_per_frame"] = static_cast<double>(g_schedule.fired - firedBefore) / n;
  state.counters["shots_in_flight"] = static_cast<double>(shots) / n;
  state.counters["charas"] = static_cast<double>(g_lstChara.size());
}

// ---- The busy frame of a game ----

constexpr int kBusyCharas = 200;
// The stage: the screen's 20 x 15 cells twice across, floors under three tiers of characters, pens
// with walls at these columns on each tier, in view of the hero in the middle.
constexpr int kBusyW = 40, kBusyH = 15;
constexpr int kPenLeft = 10, kPenRight = 29;
constexpr int16_t kTierRows[3] = {13, 9, 5};  // the row the characters stand in, on the floor below it
const char* const kBusyStagePath = "data\\stg4\\Busy.stg4_914";

// The demo's gunner, a little quicker: walks for 10 frames turning at walls, then fires a pair of
// shots aimed at the hero, 30 degrees apart, that fly 4 pixels a frame for at most 3 seconds.
cCharaData Gunner(int side) {
  cCharaData c;
  c.m_cSide = static_cast<int8_t>(side);
  c.m_nMaxHP = 4;
  cFlowCmd shot = MakeCommand(CMD_CATEGORY_OBJECT, CMD_SHOT, {}, 10);
  cEdShot& e = *shot.m_pEdShot;
  e.m_nCount = 2;
  e.m_sSpread = 30;
  e.m_bAim = 1;
  e.m_sSpeed = 40;
  e.m_sGraphic = 1;
  e.m_bLifeOn = 1;
  e.m_sLife = 30;
  e.m_nPower = 1;
  e.m_nVanish = 1;
  c.m_vFlow.push_back(
      MakeFlow(FLOW_TRIG_ALWAYS, {MakeCommand(CMD_CATEGORY_OBJECT, CMD_MOVE_GROUND_TURN, {}, 10), shot}));
  return c;
}

// Character i of the crowd: its side, tier and column.
int CrowdSide(int i) { return 1 + (i / 3) % 3; }
int CrowdTier(int i) { return i % 3; }
int CrowdColumn(int i) { return kPenLeft + 1 + (i / 9 * 5) % (kPenRight - kPenLeft - 1); }

cStageData BusyFrameStage() {
  cStageData s = EmptyStage("Busy", kBusyW, kBusyH);
  for (int16_t row = 0; row < kBusyH; ++row) {
    PlaceBlock(s, 0, row, 1);
    PlaceBlock(s, kBusyW - 1, row, 1);
  }
  for (const int16_t tier : kTierRows) {
    PlaceFloor(s, static_cast<int16_t>(tier + 1), 1, kBusyW - 2, 1);
    PlaceBlock(s, kPenLeft, tier, 4);
    PlaceBlock(s, kPenRight, tier, 4);
  }
  // The hero stands among the middle tier, passed through by the shots aimed at him.
  cCharaData& hero = PlaceHero(s, kBusyW / 2, kTierRows[1], 1);
  hero.m_cInvincible = 2;
  for (int i = 0; i < kBusyCharas; ++i) {
    cCharaData& c = PlaceComChara(s, static_cast<int16_t>(CrowdColumn(i)), kTierRows[CrowdTier(i)],
                                  static_cast<int16_t>(2 + CrowdSide(i) % 3));
    const cCharaData gunner = Gunner(CrowdSide(i));
    c.m_cSide = gunner.m_cSide;
    c.m_cFacing = static_cast<int8_t>(i / 9 % 2);
    c.m_nMaxHP = gunner.m_nMaxHP;
    c.m_vFlow = gunner.m_vFlow;
  }
  s.m_bTimeLimit = 1;
  s.m_nTimeLimit = 999;
  return s;
}

GameFolder BusyFrameGame() {
  GameFolder f = BasicGameFolder(kBusyStagePath);
  f.stages.clear();
  f.stages.emplace_back(kBusyStagePath, BusyFrameStage());
  return f;
}

// Summons a gunner for each one that died (and plays its death), on the tiers of those that died, so that each side keeps
// its number on each tier. Returns the characters summoned.
int ReplaceTheDead(cScenePlay& scene, int counts[4][3], long& summoned) {
  static const cFlowCmd summon = MakeCommand(CMD_CATEGORY_OBJECT, CMD_SUMMON_CHARA);
  // The map's cells start after its margins.
  const int left = scene.m_ScrollX.m_nStageMin, top = scene.m_ScrollY.m_nStageMin;
  int present[4][3] = {};
  for (const cChara& c : g_lstChara)
    for (int tier = 0; tier < 3; ++tier)
      if (!c.m_bDead && c.m_nSide >= 1 && c.m_nSide <= 3 && std::abs(c.m_dBottom - top - (kTierRows[tier] + 1) * 32) < 48)
        ++present[c.m_nSide][tier];
  int made = 0;
  for (int side = 1; side <= 3; ++side)
    for (int tier = 0; tier < 3; ++tier)
      for (int n = present[side][tier]; n < counts[side][tier]; ++n) {
        const cCharaData def = Gunner(side);
        const int column = CrowdColumn(static_cast<int>(summoned++));
        made += scene.SpawnBlockChara(g_lstChara, left + column * 32, top + kTierRows[tier] * 32, side, n % 2, summon, def,
                                      &scene.m_nNextCharaId, nullptr);
      }
  return made;
}

void BM_PlayFrame(benchmark::State& state) {
  StartedGame game("play_frame_bench", BusyFrameGame(), kBusyStagePath, 120);
  if (!game.ok()) {
    state.SkipWithError("the busy stage did not start");
    return;
  }
  cScenePlay& scene = *g_pScenePlay;
  int counts[4][3] = {};
  for (int i = 0; i < kBusyCharas; ++i) ++counts[CrowdSide(i)][CrowdTier(i)];
  long summoned = kBusyCharas;
  ReplaceTheDead(scene, counts, summoned);
  // The HP and the number of the living.
  const auto living = [](long& hp) {
    long n = 0;
    hp = 0;
    for (const cChara& c : g_lstChara)
      if (!c.m_bDead) {
        hp += std::max(c.m_nHP, 0);
        ++n;
      }
    return n;
  };
  g_allocations = 0;
  long frames = 0, shots = 0, charas = 0, hpLost = 0, deaths = 0;
  for (auto _ : state) {
    long hpBefore = 0, hpAfter = 0;
    const long before = living(hpBefore);
    t_counting = true;
    const int going = scene.RunPlayLogic();
    t_counting = false;
    if (!going || scene.m_nState != PLAY_MAIN) state.SkipWithError("the frame ended the play");
    state.PauseTiming();
    deaths += before - living(hpAfter);
    hpLost += hpBefore - hpAfter;
    charas += before;
    shots += static_cast<long>(scene.m_lShot.size());
    ++frames;
    // The rest of the game's frame: its drawing advances the animations and removes the characters
    // whose death has played out.
    scene.Draw(1, 0, 1, 1);
    ReplaceTheDead(scene, counts, summoned);
    state.ResumeTiming();
  }
  const double n = frames ? static_cast<double>(frames) : 1;
  state.counters["hp_lost_per_frame"] = static_cast<double>(hpLost) / n;
  state.counters["deaths_per_frame"] = static_cast<double>(deaths) / n;
  state.counters["charas_living"] = static_cast<double>(charas) / n;
  state.counters["charas_listed"] = static_cast<double>(g_lstChara.size());
  state.counters["shots_in_flight"] = static_cast<double>(shots) / n;
  state.counters["allocs_per_frame"] = static_cast<double>(g_allocations.exchange(0)) / n;
}
BENCHMARK(BM_PlayFrame)->Unit(benchmark::kMillisecond)->Iterations(120)->Repetitions(5)->ReportAggregatesOnly(true);

// ---- Crowds of every size ----

// Arguments: the characters and the shots kept in flight. Cases are not interleaved: compare a case
// with another only through BM_PlayFrameCrowdShotCost.
void BM_PlayFrameCrowd(benchmark::State& state) {
  Stage stage(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  RunFrames(state, stage);
}
BENCHMARK(BM_PlayFrameCrowd)
    ->ArgNames({"charas", "shots"})
    ->ArgsProduct({{50, 200, 800, 3200, 6400}, {0, 100, 400, 1000, 2000, 4000}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kFrames);

// The cost of a shot in one crowd, robust against the load of the moment: each iteration plays a
// frame of the crowd with its shots in flight and one with none, in turn, the shots of the second
// set aside (they neither fly nor age, and nobody fires) and put back after it. The counter
// "us_per_shot" is the median over the pairs of the difference of their processor times over the
// shots in flight; "ms_with" and "ms_without" are the medians of each kind of frame.
void BM_PlayFrameCrowdShotCost(benchmark::State& state) {
  const int shots = static_cast<int>(state.range(1));
  Stage stage(static_cast<int>(state.range(0)), shots);
  cScenePlay& scene = stage.scene();
  for (int i = 0; i < kWarmUpFrames; ++i) stage.Frame();
  cCheckedList<cShot> aside;
  std::vector<cCheckedList<cShot*>> asideBySide;
  std::vector<double> with, without, perShot;
  for (auto _ : state) {
    const double inFlight = static_cast<double>(scene.m_lShot.size());
    const int64_t t0 = ThreadNanoseconds();
    if (!stage.Frame()) state.SkipWithError("the frame ended early");
    const int64_t t1 = ThreadNanoseconds();
    // The same crowd without its shots.
    const auto setAside = [&] {
      aside.swap(scene.m_lShot);
      asideBySide.resize(static_cast<size_t>(scene.m_vSideShot.Size()));
      for (int side = 0; side < scene.m_vSideShot.Size(); ++side) asideBySide[side].swap(scene.m_vSideShot[side]);
      ++scene.m_nShotEpoch;
    };
    setAside();
    g_schedule.shotsInFlight = 0;
    const int64_t t2 = ThreadNanoseconds();
    if (!stage.Frame()) state.SkipWithError("the frame ended early");
    const int64_t t3 = ThreadNanoseconds();
    g_schedule.shotsInFlight = shots;
    setAside();
    with.push_back(static_cast<double>(t1 - t0) / 1e6);
    without.push_back(static_cast<double>(t3 - t2) / 1e6);
    perShot.push_back(inFlight > 0 ? static_cast<double>((t1 - t0) - (t3 - t2)) / 1e3 / inFlight : 0);
  }
  const auto median = [](std::vector<double>& v) {
    if (v.empty()) return 0.0;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
  };
  state.counters["us_per_shot"] = median(perShot);
  state.counters["ms_with"] = median(with);
  state.counters["ms_without"] = median(without);
  state.counters["shots_in_flight"] = static_cast<double>(scene.m_lShot.size());
}
BENCHMARK(BM_PlayFrameCrowdShotCost)
    ->ArgNames({"charas", "shots"})
    ->ArgsProduct({{200, 800, 3200, 6400}, {4000}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kFrames);

}  // namespace
