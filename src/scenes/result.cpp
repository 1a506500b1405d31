// The end of a cleared stage: the totals and extra lives, the ranking places and the registration
// of a new record, the result panel, and the scene that follows.
#include <algorithm>
#include <string>

#include "core/mainwnd.h"
#include "core/text.h"
#include "core/thread.h"
#include "gamedata/datapath.h"
#include "gamedata/option.h"
#include "gamedata/ranking.h"
#include "gamedata/savedata.h"
#include "gamedata/systemdata.h"
#include "gamedata/worldmap.h"
#include "objects/meswindow.h"
#include "objects/objlists.h"
#include "objects/shot.h"
#include "platform/time/clock.h"
#include "platform/win/keys.h"
#include "platform/win/messages.h"
#include "scenes/app.h"
#include "scenes/requests.h"
#include "scenes/result.h"
#include "scenes/sceneplay.h"
#include "scenes/surfacesets.h"
#include "gfx/blit.h"
#include "gfx/font.h"
#include "core/paths.h"
#include "stagedata/flow.h"
#include "stagedata/stagedata.h"
#include "stagedata/stageload.h"

namespace {

// Upper bound for lives gained through score extends; lives already above it are not lowered.
constexpr int kMaxLives = 99;

// The ranking tables of a game type that has them; null for a game type without a setting.
bool HasRankSetting(int gameType) { return gameType >= 0 && gameType < g_SystemData.m_vRankSetting.Size(); }

// The action of the world-map node the stage was entered from.
int EnteredNodeAction() {
  // An unknown map place or a node index outside the place's list yields MAPCLEAR_NONE, which
  // NextSceneAfterClear treats like its default case.
  const cMapPlace* place = g_WorldMapData.FindPlace(g_SaveData.m_nMapX, g_SaveData.m_nMapY);
  const int node = g_SaveData.m_nEnteredNode;
  if (!place || node < 0 || node >= place->m_vNode.Size()) return MAPCLEAR_NONE;
  return place->m_vNode[node].m_nAfterClear;
}

// The stage's map of bests and clear flags: the stage is cleared and its best recorded.
void RecordStoryClear() {
  cSaveData& save = g_SaveData;
  // The clear flag is written only when the stage number indexes the flag list; the best is
  // recorded either way.
  if (save.m_nStageNo >= 0 && save.m_nStageNo < save.m_vFlag.Size()) save.m_vFlag[save.m_nStageNo] = 1;
  save.SetStageBest(save.m_strStage, save.m_strStageKey, save.m_bVarSet, save.m_nVarIndex, save.m_nVarValue,
                    save.m_nTotalScore);
}

}  // namespace

// Adds the stage's score, time, HP and SP to the run totals, then grants one life for each
// multiple of the extend step that the total crossed. Example: step 10000, old total 9500, stage
// score 21000 gives a new total of 30500 and 3 - 0 = 3 lives, each shown in its own 30-frame modal
// wait.
void cScenePlay::AddStageTotals() {
  cSaveData& save = g_SaveData;
  const int old = save.m_nTotalScore;
  save.m_nTotalScore += save.m_nScore;
  // Time left counts only when the stage timer was not stopped.
  if (!m_bTimeStopped) save.m_nTotalTimeLeft += m_nStageTime;
  save.m_nTotalPlayTime += m_nPlayTime;
  if (const cCharaBase* hero = GetHero()) {
    save.m_nTotalHP += hero->m_nHP;
    save.m_nTotalSP += hero->m_nSP;
  }
  const int step = g_SystemData.m_nScoreExtendStep;
  // A zero step returns before the divisions below; unlimited lives or extends switched off also
  // grant nothing.
  if (save.m_nLife == kUnlimitedLife || !g_SystemData.m_bScoreExtend || step == 0) return;
  const int gained = save.m_nTotalScore / step - old / step;
  for (int i = 0; i < gained; ++i) {
    // Lives above the most a life can bring are kept as they are.
    if (save.m_nLife < kMaxLives) ++save.m_nLife;
    PlaySystemSound(15);
    // The extra-life mark over the hero for 30 frames, shown by the modal wait and removed after it.
    const cCharaBase* hero = GetHero();
    m_lMesWindow.emplace_back(MESWIN_FIXED_ICON, std::string(), 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 1, MESTIME_BY_TIME, 30,
                              0, hero ? hero->m_nObjNo : 0, 0, 0, 0, 0, 0, 0, 0);
    const cMesWindow* popup = &m_lMesWindow.back();
    SetDisplayWait(&m_Wait, 4, 0, 30, 0);
    RunModalLoop(&cScenePlay::WaitKeyLoop);
    // Removed by identity; a finished mark the wait left for it goes too, as its address may be reused.
    std::erase(m_vFinishedDisplay, static_cast<const void*>(popup));
    for (auto it = m_lMesWindow.begin(); it != m_lMesWindow.end(); ++it) {
      if (&*it == popup) {
        m_lMesWindow.erase(it);
        break;
      }
    }
    // A quit during the wait closes the window and drops the lives not yet granted.
    if (m_bQuit) {
      PostMessage(g_hMainWnd, WM_CLOSE, 0, 0);
      return;
    }
    // Waits until the application is active again before granting the next life; if the thread
    // must end, the remaining lives are dropped.
    if (!WaitUnlessEnding([] { return g_bAppActive != 0; })) return;
  }
}

// Ranking values are gathered only in free stage play, or with ranking on when no further part
// follows. Places are computed only outside the editor for a game type with a setting; otherwise
// every entry in m_vRankPos stays -1.
void cScenePlay::FinishStage() {
  PlaySystemSound(14);
  AddStageTotals();
  m_bRankEntered = 0;
  m_bNewRecord = 0;
  m_vRankPos.assign(kRankRows, -1);
  if (!g_bFreeStagePlay && !(cApp::m_bRanking && IsLastStage(m_nNextStage))) return;
  m_vRankValue.assign(kRankRows, 0);
  for (int i = 0; i < kRankRows; ++i) m_vRankValue[i] = GetRankValue(g_SaveData, i);
  if (g_bEditorLaunched || !HasRankSetting(cApp::m_nGameType)) return;
  int places[kRankTableCount];
  m_bNewRecord = g_RankingData.FindResultPlaces(g_SaveData, cApp::m_nGameType, g_StageData, places);
  for (int i = 0; i < kRankRows; ++i) m_vRankPos[i] = places[i];
}

// Builds the next part's base name and lets FindLastNumberedFile fill name; 1 only when it reports
// a file. With an explicit next stage, its last character is dropped and the extension appended.
// Otherwise the current stage's last character is dropped and "-part" is added, so stage "abc1"
// with part 2 gives "abc-2.".
int cScenePlay::MakeNextStagePath(std::string* name, int part) {
  name->clear();
  if (!g_SaveData.m_bMultiPart || m_nNextStage == 0) return 0;
  const char* ext = g_FileExt[1];
  std::string base;
  if (!m_strNextStage.empty()) {
    base = StrPrintf("%s.%s", m_strNextStage.substr(0, m_strNextStage.size() - 1).c_str(), ext);
  } else {
    const std::string& stage = g_SaveData.m_strStage;
    if (stage.empty()) return 0;
    base = StrPrintf("%s-%d.%s", stage.substr(0, stage.size() - 1).c_str(), part, ext);
  }
  // The next stage's name comes from the stage's data: it stays inside the game folder.
  return FindLastNumberedFile(*name, base, ext, PathOrigin::Data) ? 1 : 0;
}

// The stage counts as last when no path for the given part can be built.
int cScenePlay::IsLastStage(int part) {
  std::string name;
  return MakeNextStagePath(&name, part) ? 0 : 1;
}

// Registers at most once per stage and only after FinishStage found a new record. Modes 0 and 2
// ask through the name dialog, starting from the last name used; other modes take the name stored
// in the options.
void cScenePlay::EnterRanking() {
  if (!cApp::m_bRanking || !m_bNewRecord || m_bRankEntered || !HasRankSetting(cApp::m_nGameType)) return;
  const std::string last = g_SaveData.m_strName;
  const int mode = g_OptionData.m_nRankMode;
  if (mode == 0 || mode == 2) {
    m_strRankName = last;
    SendRequestAndWait(WMU_NAMEENTRY, g_bNameEntryDone);
  } else {
    m_strRankName = g_OptionData.m_strRankName;
  }
  // A box that the program's end closed took no name: nothing is registered.
  if (GameThreadMustEnd()) return;
  PlaySystemSound(16);
  int places[kRankTableCount];
  g_RankingData.RegisterResult(g_SaveData, cApp::m_nGameType, g_StageData, m_strRankName, places);
  // An empty name leaves the last name for the next entry.
  if (m_strRankName.empty()) g_SaveData.m_strName = last;
  m_bRankEntered = 1;
  RunModalLoop(&cScenePlay::RankingLoop);
}

// Stores the heroes' carried state if the stage asks for it, then chooses the next scene code by
// play mode. 4 means the next part was loaded or play goes on; 0, 1 and 3 are the mode-specific
// exits.
int cScenePlay::NextSceneAfterClear() {
  cSaveData& save = g_SaveData;
  if (g_StageData.m_bCarryStore) {
    for (int i = 0; i < g_vHero.Size() && i < save.m_vCharaSave.Size(); ++i) {
      const cHero& hero = g_vHero[i];
      const cCharaEffectState& fx = hero.m_CharaEffect;
      save.StoreCharaParams(i, hero.m_Chara, hero.m_nHP, hero.m_nSP, fx.m_nIndex, fx.m_nStartType, fx.m_bLoop,
                            m_nStageTime, save.m_nLife, g_nStageBgm);
    }
  }
  const int savedPart = save.m_nPart;
  // The next part of a stage made of several files, loaded for play.
  auto loadNext = [&] {
    if (!save.m_bMultiPart || m_nNextStage == 0) return false;
    // The part number is changed before the path is tried, so the callers put savedPart back on
    // the paths that leave this stage.
    save.m_nPart = m_nNextStage;
    std::string path;
    if (!MakeNextStagePath(&path, m_nNextStage)) return false;
    if (!LoadStageForPlay(path.c_str(), 0, &g_PlayStageData, &g_HeroCharaData)) return false;
    // Only after a successful load are the characters, side lists and shots cleared for the new
    // part.
    g_lstChara.clear();
    for (auto& list : m_vSideChara) list.clear();
    ClearSideShots(m_vSideShot, m_lShot);
    return true;
  };
  switch (cApp::m_nPlayMode) {
    case 0:
    case 1: {
      if (loadNext()) return 4;
      RecordStoryClear();
      switch (EnteredNodeAction()) {
        case MAPCLEAR_NEXT_LAP:
          save.NextLap();
          save.m_nPart = savedPart;
          return 1;
        case MAPCLEAR_TITLE:
          return 0;
        default:
          save.m_nPart = savedPart;
          return 1;
      }
    }
    case 2: {
      if (loadNext()) return 4;
      // Challenge records are indexed from zero while stage numbers start at one.
      const int record = save.m_nStageNo - 1;
      if (!save.m_vChallenge.empty() && record >= 0 && record < save.m_vChallenge.Size()) {
        cIntPairRec& rec = save.m_vChallenge[record];
        rec.m_nFirst = 1;
        // The best total grows only by the improvement: a record of 800 beaten with 1000 adds 200.
        if (save.m_nTotalScore > rec.m_nSecond) {
          save.m_nBestTotal += save.m_nTotalScore - rec.m_nSecond;
          rec.m_nSecond = save.m_nTotalScore;
        }
        // Opens the following challenge, never beyond the number of challenges.
        if (save.m_nChallengeOpen <= save.m_nStageNo)
          save.m_nChallengeOpen = std::min(save.m_nStageNo + 1, g_SystemData.m_nChallengeNum);
      }
      save.SaveChallenge();
      save.m_nPart = savedPart;
      return 3;
    }
    case 3:
      if (!save.m_bMultiPart || g_bFreeStagePlay) {
        // Single-part stages and free play restart the same stage with the next-start flag
        // cleared.
        save.m_bNextStart = 0;
        return 4;
      }
      if (loadNext()) return 4;
      save.m_nPart = savedPart;
      return 0;
    case 4:
      // A replay restores the saved variables and plays again from its start.
      save.RestoreVars(1, cApp::m_nGameType, g_bFreeStagePlay);
      return 4;
    default:
      return 3;
  }
}

// Keeps the rows the stage shows that are also offered by the game type's setting, or all staged
// rows in free play. Widths count 16-pixel characters: labels 10 and values 8 give a window
// (10+8+3)*16 = 336 wide, with values starting at x+(10+1)*16+16 = x+192.
cResultPanel LayoutResultPanel(int x, int y, const cCheckedVector<int32_t>& places) {
  cResultPanel panel;
  const cSaveData& save = g_SaveData;
  const int gameType = cApp::m_nGameType;
  const cRankSetting* setting = HasRankSetting(gameType) ? &g_SystemData.m_vRankSetting[gameType] : nullptr;
  std::vector<int> rows;
  for (int i = 0; i < kRankRows; ++i) {
    const bool staged = i < g_StageData.m_vResultLine.Size() && g_StageData.m_vResultLine[i];
    const bool offered = setting && i < setting->m_vShow.Size() && setting->m_vShow[i];
    if (staged && (g_bFreeStagePlay || offered)) rows.push_back(i);
  }
  if (rows.empty()) return panel;
  std::vector<std::string> labels, values;
  int labelWidth = 1, valueWidth = 1;
  for (int row : rows) {
    const int text = 5 + row;
    // Row labels are system texts 5 onward; a missing text gives an empty label.
    labels.push_back(text < g_SystemData.m_vText.Size() ? g_SystemData.m_vText[text] : std::string());
    labelWidth = std::max(labelWidth, SjisCharCount(labels.back()));
    if (row == kRankTablePlayTime) {
      std::string time;
      FormatRankTime(time, save.m_nTotalPlayTime);
      values.push_back(time);
      // The formatted play time is given a fixed width of 8 characters.
      valueWidth = std::max(valueWidth, 8);
    } else {
      values.push_back(StrPrintf("%d", GetRankValue(save, row)));
      valueWidth = std::max(valueWidth, static_cast<int>(values.back().size()));
    }
  }
  panel.m_bShown = true;
  panel.m_Window = {x, y, (labelWidth + valueWidth + 3) * 16, static_cast<int>(rows.size()) * 16};
  for (size_t r = 0; r < rows.size(); ++r) {
    const int rowY = y + 16 * static_cast<int>(r);
    panel.m_vText.push_back({x + 16, rowY, labels[r], false});
    panel.m_vText.push_back({x + (labelWidth + 1) * 16 + 16, rowY, values[r], false});
  }
  int markY = y;
  // One mark for each table that placed the result, stacked from the panel's top in 16-pixel
  // steps.
  for (int i = 0; i < places.Size(); ++i) {
    if (places[i] == -1) continue;
    panel.m_vMarkY.push_back(markY);
    markY += 16;
  }
  return panel;
}

// Nothing is drawn when no row is shown; otherwise the window, then the texts, then each 16x16
// mark taken from the accessory sheet at (16, 48).
void cScenePlay::DrawResultPanel(DDSURFACEDATA* target, int x, int y, const cCheckedVector<int32_t>& places) {
  const cResultPanel panel = LayoutResultPanel(x, y, places);
  if (!panel.m_bShown) return;
  Font& font = g_Font[1];
  font.DrawWindow(target, panel.m_Window.m_nX, panel.m_Window.m_nY, panel.m_Window.m_nW, panel.m_Window.m_nH);
  for (const cPanelText& t : panel.m_vText) font.Printf(target, t.m_nX, t.m_nY, "%s", t.m_strText.c_str());
  for (int markY : panel.m_vMarkY) DDBlt(target, x, markY, 16, 16, &g_AppSurface[kAccessorySheet], 16, 48, 1);
}
