/*
 * Holds a player's progress: map position, lap, lives, scores, flags, common variables, stage
 * bests, challenge results and carried character parameters. RegisterFields picks the plain fields
 * by file version, and Read fills in defaults for whatever an older file lacks, then Normalize
 * fits positions and the challenge list to the current world map and system data. Story slots and
 * the challenge file go through LoadProgress and SaveProgress, and the lives rule is applied after
 * each load. Around a stage play, SnapshotVars saves the variables and result counters that
 * RestoreVars later puts back. Carry-over groups copy chosen character members between a
 * definition and a saved copy, gated by system settings and by the per-group switches.
 */
#include "gamedata/savedata.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <type_traits>

#include "core/log.h"
#include "core/membercopy.h"
#include "core/text.h"
#include "gamedata/datapath.h"
#include "gamedata/ranking.h"
#include "gamedata/systemdata.h"
#include "gamedata/worldmap.h"
#include "stagedata/charadata.h"
#include "stagedata/stagedata.h"

cSaveData g_SaveData;
cSaveData g_ReplaySaveData;
cSaveData g_PrevReplaySaveData;

cSaveData::cSaveData() {
  RegisterFields(g_nDataVersion);
  Reset(0);
}

// The add lambda registers a member only when v is at least the version it names. For example,
// with v = 700, m_bNextStart (678) is registered but the three variable fields (758) are not.
// m_strStageKey follows the same rule from 724.
void cSaveData::RegisterFields(int v) {
  ClearFields();
  const auto add = [&](int32_t& member, int from) {
    if (v >= from) AddField32(&member);
  };
  add(m_bCarryOver, 0);
  add(m_nMapX, 0);
  add(m_nMapY, 0);
  add(m_nEnteredNode, 0);
  add(m_nLap, 0);
  add(m_bVarSet, 758);
  add(m_nVarIndex, 758);
  add(m_nVarValue, 758);
  add(m_nStageNo, 0);
  add(m_nPart, 0);
  add(m_nStartLife, 0);
  add(m_nLife, 0);
  add(m_nScore, 0);
  add(m_nTotalScore, 0);
  add(m_nBestTotal, 0);
  add(m_nTotalTimeLeft, 0);
  add(m_nTotalPlayTime, 0);
  add(m_nTotalHP, 182);
  add(m_nTotalSP, 182);
  add(m_bMultiPart, 0);
  add(m_nStageBgm, 0);
  add(m_bStageBgmLoop, 166);
  add(m_nMapDir, 194);
  add(m_bMapReturn, 190);
  add(m_nMapPrevX, 191);
  add(m_nMapPrevY, 191);
  add(m_nChallengeOpen, 0);
  add(m_nSlot, 0);
  add(m_bAutoSave, 169);
  add(m_bRankShow, 0);
  add(m_nRankTable, 0);
  add(m_bNextStart, 678);
  add(m_nNextStartX, 678);
  add(m_nNextStartY, 678);
  add(m_nNextStartDir, 679);
  AddString(&m_strStage);
  if (v >= 724) AddString(&m_strStageKey);
  AddString(&m_strName);
}

// A negative challengeCount gives an empty challenge list instead of a huge size. Flag 0 starts
// set, and slot -1 means no story slot yet.
void cSaveData::Reset(int challengeCount) {
  Clear();
  m_vCarrySwitch.assign(kCarryGroupCount, 0);
  m_vCharaSave.assign(1, cCharaSaveData());
  m_vFlag.assign(kStageFlagCount, 0);
  m_vFlag.At(0) = 1;
  m_vCommonVar.assign(kCommonVarCount, 0);
  m_vStageBest.clear();
  m_vChallenge.assign(static_cast<size_t>(std::max(challengeCount, 0)), cIntPairRec());
  m_nChallengeOpen = 1;
  m_nSlot = -1;
  m_strName = "aaa";
}

namespace {

// A list that indexes need to reach: grown with zeros, never shortened.
void GrowTo(cCheckedVector<int32_t>& list, int size) {
  // Only grows: a list of 600 reaching for a size of 1000 gains 400 zeros, while a longer list
  // keeps all its entries.
  if (list.Size() < size) list.resize(static_cast<size_t>(size), 0);
}

}  // namespace

// The parts are read in the order Write stores them, and the carry switches appear only after
// version 500. Any failed part returns 0 at once and leaves the members already read in place.
int cSaveData::Read(cDataFile& f) {
  const uint32_t v = g_nFileDataVersion;
  if (!cDataRecord::Read(f) || !f.ReadValue(m_SaveTime)) return 0;
  if (v > 500 && !ReadValueVectorKeptWhenEmpty(m_vCarrySwitch, f)) return 0;
  if (!ReadRecordVector(m_vCharaSave, f) || !ReadRecordVector(m_vStageBest, f) ||
      !ReadRecordVector(m_vChallenge, f))
    return 0;
  if (!ReadValueVectorKeptWhenEmpty(m_vFlag, f) || !ReadValueVectorKeptWhenEmpty(m_vCommonVar, f)) return 0;

  // Fields that RegisterFields skipped for an older file would keep their previous values, so each
  // gets its default. For example, a version 180 file gets bgm loop 1, autosave 0, and hit and
  // skill totals of 0.
  if (v < 166) m_bStageBgmLoop = 1;
  if (v < 169) m_bAutoSave = 0;
  if (v < 182) m_nTotalHP = m_nTotalSP = 0;
  if (v < 190) m_bMapReturn = 0;
  if (v < 191) m_nMapPrevX = m_nMapPrevY = 0;
  if (v < 194) m_nMapDir = 0;
  // Files up to version 500 store no switches, so every carry-over group counts as set.
  if (v <= 500) m_vCarrySwitch.assign(kCarryGroupCount, 1);
  // Variable numbers reach 1000 whatever the file's version, so no variable a file holds is dropped
  // and a short list grows to the full count.
  GrowTo(m_vCommonVar, kCommonVarCount);
  // This runs after the list has grown, so the zeroed backup has the full variable count.
  if (v < 754) m_vCommonVarBackup.assign(m_vCommonVar.size(), 0);
  // Files before 804 may have flag 0 clear; it is forced on as Reset and NextLap do.
  if (v < 804) m_vFlag.At(0) = 1;
  // Every carry-over group is looked up, whatever count the file stored.
  GrowTo(m_vCarrySwitch, kCarryGroupCount);
  Normalize();
  return 1;
}

// Normalize runs first, so the file holds a map position and challenge count valid for the current
// data. The carry switches are always written, because current readers expect them.
int cSaveData::Write(cDataFile& f) {
  Normalize();
  cDataRecord::Write(f);
  f.WriteValue(m_SaveTime);
  WriteValueVector(m_vCarrySwitch, f);
  WriteRecordVector(m_vCharaSave, f);
  WriteRecordVector(m_vStageBest, f);
  WriteRecordVector(m_vChallenge, f);
  WriteValueVector(m_vFlag, f);
  WriteValueVector(m_vCommonVar, f);
  return f.Failed() ? 0 : 1;
}

// A negative challenge count in the system data counts as zero. Newly added challenge entries take
// defaults, and the open count is capped, so a count of 3 with 5 open becomes 3.
void cSaveData::Normalize() {
  // A position off the map, negative ones included, would index outside the map's cells.
  if (m_nMapX < 0 || m_nMapX >= g_WorldMapData.m_nWidth) m_nMapX = g_WorldMapData.m_nStartX;
  if (m_nMapY < 0 || m_nMapY >= g_WorldMapData.m_nHeight) m_nMapY = g_WorldMapData.m_nStartY;
  const int count = std::max(g_SystemData.m_nChallengeNum, 0);
  m_vChallenge.resize(static_cast<size_t>(count), cIntPairRec());
  if (m_nChallengeOpen > count) m_nChallengeOpen = count;
}

// Lives rule after a load: unlimited lives when the game type has them, else a stored unlimited
// count becomes the game type's start lives.
void cSaveData::ApplyLivesRule(int gameType) {
  if (g_SystemData.m_vLifeUnlimited.At(gameType)) {
    m_nStartLife = m_nLife = kUnlimitedLife;
  } else if (m_nLife == kUnlimitedLife) {
    m_nLife = g_SystemData.m_vStartLife.At(gameType);
  }
}

// The lives rule is applied only after a load succeeds.
int cSaveData::LoadProgress(const char* path, int gameType) {
  if (!LoadRecordKeepingOnFailure(*this, path)) {
    ReportLog("%s の読み込みに失敗しました！", path);
    return 0;
  }
  ApplyLivesRule(gameType);
  return 1;
}

int cSaveData::SaveProgress(const char* path) {
  if (SaveRecordKeepingNewerFile(*this, path)) return 1;
  ReportLogBox("%s の保存に失敗しました！\n(%s)", path, SaveFailureReason().c_str());
  return 0;
}

// Slot numbers outside the list go to CheckedAccessFailed and return 0. The save time is stamped
// before writing, so the file and the slot entry share it. The entry changes only after a
// successful save.
int cSaveData::SaveStory(int slot) {
  if (slot < 0 || slot >= g_SaveSlotList.Size()) {
    CheckedAccessFailed('V', slot, g_SaveSlotList.Size(), static_cast<int>(sizeof(cSaveSlotEntry)));
    return 0;
  }
  GetLocalTime(&m_SaveTime);
  if (!SaveProgress(GetStoryPath(slot).c_str())) return 0;
  g_SaveSlotList.At(slot).Set(*this);
  return 1;
}

int cSaveData::LoadStory(int slot) { return LoadProgress(GetStoryPath(slot).c_str(), GAMETYPE_STORY); }

int cSaveData::LoadChallenge() { return LoadProgress(g_DataPath[DATAPATH_CHALLENGE], GAMETYPE_CHALLENGE); }

int cSaveData::SaveChallenge() { return SaveProgress(g_DataPath[DATAPATH_CHALLENGE]); }

// Slot 0 is numbered 1 in the file name.
std::string GetStoryPath(int slot) {
  std::string number;
  FormatNumber(number, slot + 1, 2, 1, 0);
  return StrPrintf("%s%s.dat", g_DataPath[DATAPATH_STORY], number.c_str());
}

// The stage name is cut back to its dot. For example, "forest-1.stg" becomes "forest." and is
// marked multi-part, and "cave.stg" becomes "cave.". A name with neither "-1" nor a dot stays as
// it is.
void cSaveData::SetStage(const char* stageFile, int varSet, int varIndex, int varValue) {
  m_strStage = stageFile ? stageFile : "";
  m_bVarSet = varSet;
  m_nVarIndex = varIndex;
  m_nVarValue = varValue;
  m_bMultiPart = 0;
  // Neither '-', '1' nor '.' can be the second byte of a two-byte character, so a byte search is safe.
  size_t part = m_strStage.rfind("-1");
  if (part != std::string::npos) {
    m_bMultiPart = 1;
    m_strStage.resize(part);
    m_strStage += '.';
  } else {
    size_t dot = m_strStage.rfind('.');
    if (dot != std::string::npos) m_strStage.resize(dot + 1);
  }
  m_strStageKey = m_strStage;
  if (m_bVarSet) AppendVarKey(m_strStageKey, 1, varIndex, varValue);
}

// A trailing dot is moved to after the suffix, so "forest." with value 2 becomes "forest_c" plus
// the formatted index plus "_2.". With varSet zero the name is left untouched.
void AppendVarKey(std::string& name, int varSet, int varIndex, int varValue) {
  if (!varSet) return;
  StrCutAtNul(name);
  const bool dot = !name.empty() && name.back() == '.';
  if (dot) name.pop_back();
  std::string index;
  FormatNumber(index, varIndex, 3, 1, 0);
  StrAppendF(name, "_c%s_%d", index.c_str(), varValue);
  if (dot) name += '.';
}

// Entries are matched by key. A new key adds its whole value to the best total. An existing key is
// raised only by a higher value, and the total grows by the difference: a best of 300 beaten by
// 450 adds 150. A lower value changes nothing.
void cSaveData::SetStageBest(const std::string& stage, const std::string& key, int varSet, int varIndex, int varValue,
                             int value) {
  auto it = std::find_if(m_vStageBest.begin(), m_vStageBest.end(),
                         [&](const cStageBestData& e) { return e.m_strKey == key; });
  if (it == m_vStageBest.end()) {
    cStageBestData entry;
    entry.Set(value, stage, key, varSet, varIndex, varValue);
    m_vStageBest.push_back(entry);
    m_nBestTotal += value;
  } else if (it->m_nBest < value) {
    m_nBestTotal += value - it->m_nBest;
    it->m_nBest = value;
  }
}

// A key that is not present reads as 0.
int cSaveData::GetStageBest(const std::string& key) const {
  for (const cStageBestData& e : m_vStageBest)
    if (e.m_strKey == key) return e.m_nBest;
  return 0;
}

// Recomputes the total from scratch, counting only the stages the current world map holds.
void cSaveData::UpdateTotal() {
  m_nBestTotal = 0;
  for (const cStageBestData& e : m_vStageBest)
    if (g_WorldMapData.IsStageOnMap(e.m_strStage, e.m_bVarSet, e.m_nVarIndex, e.m_nVarValue)) m_nBestTotal += e.m_nBest;
}

namespace {

// The result counters in ranking order.
constexpr int32_t cSaveData::*kResultCounters[] = {&cSaveData::m_nTotalScore, &cSaveData::m_nTotalTimeLeft,
                                                   &cSaveData::m_nTotalPlayTime, &cSaveData::m_nTotalHP,
                                                   &cSaveData::m_nTotalSP};
// Keeps the backup array and the counter list the same length, which SnapshotVars and RestoreVars
// index in parallel.
static_assert(std::size(kResultCounters) == std::extent_v<decltype(cSaveData::m_nResultBackup)>);

}  // namespace

void cSaveData::SnapshotVars() {
  m_vCommonVarBackup = m_vCommonVar;
  m_nLifeBackup = m_nLife;
  for (size_t i = 0; i < std::size(kResultCounters); ++i) m_nResultBackup[i] = this->*kResultCounters[i];
}

void cSaveData::ClearResultCounters() {
  for (int32_t cSaveData::*counter : kResultCounters) this->*counter = 0;
}

// With force set, the variables and lives come back unconditionally. Otherwise the system setting
// for the play kind decides for the variables only, and lives stay. An unknown game type restores.
// The result counters are always restored, and the returned value is the restored total score.
int cSaveData::RestoreVars(int force, int gameType, int startStagePlay) {
  if (force) {
    m_vCommonVar = m_vCommonVarBackup;
    m_nLife = m_nLifeBackup;
  } else {
    int restore = 1;
    if (startStagePlay) restore = g_SystemData.m_bRestoreVarsStartStage;
    else if (gameType == GAMETYPE_STORY) restore = g_SystemData.m_bRestoreVarsStory;
    else if (gameType == GAMETYPE_CHALLENGE) restore = g_SystemData.m_bRestoreVarsChallenge;
    else if (gameType == GAMETYPE_FREE) restore = g_SystemData.m_bRestoreVarsFree;
    if (restore) m_vCommonVar = m_vCommonVarBackup;
  }
  for (size_t i = 0; i < std::size(kResultCounters); ++i) this->*kResultCounters[i] = m_nResultBackup[i];
  return m_nTotalScore;
}

namespace {

// The members of each carry-over group in the definition; the groups whose values do not live in the
// definition (hit and skill points, time left, lives, music) copy nothing.
using C = cCharaData;
// Indexed by group number, and the order must match the cases in StoreCharaParams and
// ApplyCharaParams. Groups 11 and 12 (hit and skill points), 22 (time left), 23 (lives) and 24
// (music) copy no members; their values are handled in those switches.
constexpr cGroupCopy<C> kCarryGroups[] = {
    CopyMembers<C, &C::m_cGraphicKind, &C::m_sGraphic, &C::m_sGraphicSub>,
    CopyMembers<C, &C::m_sAnimeSet>,
    CopyMembers<C, &C::m_cLayer>,
    CopyMembers<C, &C::m_bHiddenStatus>,
    CopyMembers<C, &C::m_sStartEffect, &C::m_cStartEffectType, &C::m_bStartEffectLoop>,
    CopyMembers<C, &C::m_bFacingLock>,
    CopyMembers<C, &C::m_cMoveMode>,
    CopyMembers<C, &C::m_cInvincible>,
    CopyMembers<C, &C::m_cScale>,
    CopyMembers<C, &C::m_bScrollSync>,
    CopyMembers<C, &C::m_cSightMode, &C::m_cSight>,
    CopyMembers<C>,
    CopyMembers<C>,
    CopyMembers<C, &C::m_nMaxHP>,
    CopyMembers<C, &C::m_nMaxSP>,
    CopyMembers<C, &C::m_cBoxChoice>,
    CopyMembers<C, &C::m_nPower>,
    CopyMembers<C, &C::m_cImpact>,
    CopyMembers<C, &C::m_nDefence>,
    CopyMembers<C, &C::m_cImpactResist>,
    CopyMembers<C, &C::m_sFriction>,
    CopyMembers<C, &C::m_vFlow>,
    CopyMembers<C>,
    CopyMembers<C>,
    CopyMembers<C>,
};
static_assert(std::size(kCarryGroups) == kCarryGroupCount);

}  // namespace

// Only groups enabled in the system's carry-over list are stored. Group 4 first copies the
// definition's start effect and then overwrites it with v4a to v4c. Each stored group's switch
// becomes 1. m_bCarryOver is set even when no group is enabled.
void cSaveData::StoreCharaParams(int set, const cCharaData& chara, int hp, int sp, int v4a, int v4b, int v4c,
                                 int timeLeft, int lives, int bgm) {
  m_bCarryOver = 1;
  cCharaSaveData& save = m_vCharaSave.At(set);
  for (int g = 0; g < kCarryGroupCount; ++g) {
    if (!g_SystemData.m_vCarryOver.At(g)) continue;
    kCarryGroups[g](save.m_Chara, chara);
    switch (g) {
      case 4:
        save.m_Chara.m_sStartEffect = static_cast<int16_t>(v4a);
        save.m_Chara.m_cStartEffectType = static_cast<int8_t>(v4b);
        save.m_Chara.m_bStartEffectLoop = static_cast<int8_t>(v4c);
        break;
      case 11: save.m_nHP = hp; break;
      case 12: save.m_nSP = sp; break;
      case 22: save.m_nTimeLeft = timeLeft; break;
      case 23: save.m_nLife = lives; break;
      case 24: save.m_nBgm = bgm; break;
      default: break;
    }
    m_vCarrySwitch.At(g) = 1;
  }
}

// Groups 11 and 12 are skipped here because GetCarriedHpSp supplies them. A group applies only
// when its switch is exactly 1. In group 0, a stored graphic of 0 becomes 1 in the definition.
void cSaveData::ApplyCharaParams(int set, cCharaData& chara, cStageData& stage) {
  if (!m_bCarryOver) return;
  const cCharaSaveData& save = m_vCharaSave.At(set);
  for (int g = 0; g < kCarryGroupCount; ++g) {
    if (g == 11 || g == 12 || m_vCarrySwitch.At(g) != 1) continue;
    kCarryGroups[g](chara, save.m_Chara);
    switch (g) {
      case 0:
        if (save.m_Chara.m_sGraphic == 0) chara.m_sGraphic = 1;
        break;
      case 22: stage.m_nTimeLimit = save.m_nTimeLeft; break;
      case 23: m_nLife = save.m_nLife; break;
      case 24: stage.m_nBgm = save.m_nBgm; break;
      default: break;
    }
  }
}

// hp and sp are left untouched when not carried, so callers pass in their defaults. Both the
// system setting and the switch must be on.
void cSaveData::GetCarriedHpSp(int set, int* hp, int* sp) const {
  if (!m_bCarryOver) return;
  const cCharaSaveData& save = m_vCharaSave.At(set);
  if (g_SystemData.m_vCarryOver.At(11) && m_vCarrySwitch.At(11)) *hp = save.m_nHP;
  if (g_SystemData.m_vCarryOver.At(12) && m_vCarrySwitch.At(12)) *sp = save.m_nSP;
}

// Only the groups flagged for reset in the system data lose their switch. Their saved values stay.
void cSaveData::ClearCarryOver() {
  for (int g = 0; g < kCarryGroupCount; ++g)
    if (g_SystemData.m_vCarryReset.At(g)) m_vCarrySwitch.At(g) = 0;
}

// Every flag is cleared except flag 0, which stays on, and the map position returns to the start.
// Scores, variables and the other fields are kept.
void cSaveData::NextLap() {
  ++m_nLap;
  m_vFlag.Fill(0);
  m_vFlag.At(0) = 1;
  m_nMapX = g_WorldMapData.m_nStartX;
  m_nMapY = g_WorldMapData.m_nStartY;
}

// A table is offered when it is in range and its show entry is nonzero, and the cursor only ever
// lands on offered tables. For example, if tables 0 and 2 are offered and the cursor is at 0, one
// step passes 1 and stops at 2. With steps 0, the cursor moves forward to the nearest offered
// table only if it is not on one already. The loops end because at least one table is offered and
// stepping wraps through every index.
void cSaveData::MoveRankTableCursor(int gameType, int steps) {
  const cCheckedVector<uint8_t>& show = g_SystemData.m_vRankSetting.At(gameType).m_vShow;
  const auto offered = [&](int t) { return t >= 0 && t < kRankTableCount && t < show.Size() && show[t] != 0; };
  bool any = false;
  for (int t = 0; t < kRankTableCount; ++t) any = any || offered(t);
  if (!any) return;
  const int dir = steps < 0 ? -1 : 1;
  // A table number from a damaged file may lie anywhere in the int range: the step is taken in a
  // wider type, so that it wraps at the ends of that range too.
  const auto step = [&] {
    const int64_t next = int64_t{m_nRankTable} + dir;
    m_nRankTable = next < 0 ? kRankTableCount - 1 : next >= kRankTableCount ? 0 : static_cast<int>(next);
  };

  if (steps == 0) {
    while (!offered(m_nRankTable)) step();
    return;
  }
  // The count's magnitude is taken in 64 bits, so negating INT_MIN cannot overflow.
  for (int64_t n = steps < 0 ? -static_cast<int64_t>(steps) : steps; n > 0; --n) {
    do step();
    while (!offered(m_nRankTable));
  }
}
