/*
 * Runs the challenge stage-select menu as a three-state machine: Run reads input, and RunStates
 * calls the handler in kHandlers chosen by m_nState. Init restores the cursor row and scroll kept
 * in cApp, selects that stage and builds a 640 x 480 work page. DrawPage paints the heading, the
 * optional best total, up to ten rows of open stages with their clear mark and best value, and the
 * ranking panel. StateList moves the cursor, re-selects and redraws on every move. On accept it
 * loads the stage, records what the play scene and the return trip need, and switches to fade-out.
 */
#include "scenes/scenestage.h"

#include <algorithm>

#include "core/text.h"
#include "core/thread.h"
#include "gamedata/datapath.h"
#include "gamedata/panel.h"
#include "gamedata/ranking.h"
#include "gamedata/savedata.h"
#include "gamedata/systemdata.h"
#include "gamedata/systemswitches.h"
#include "gfx/blit.h"
#include "gfx/font.h"
#include "gfx/globals.h"
#include "gfx/surface.h"
#include "scenes/app.h"
#include "scenes/colorcycle.h"
#include "scenes/menucursor.h"
#include "scenes/menuscene.h"
#include "scenes/requests.h"
#include "scenes/surfacesets.h"
#include "sound/effects.h"
#include "stagedata/stageload.h"
#include "stagedata/stagedata.h"

namespace {

// Rows visible at once; with more open stages the list scrolls.
constexpr int kMaxRows = 10;
// Top y of the first row; rows are 32 pixels apart, so ten rows end exactly at y = 480.
constexpr int kListY = 160;


// The heading is the label of title command kind 2, so it follows whatever the title menu calls
// that command.
const std::string& HeadingLabel() { return CmdLabel(g_SystemData.m_vTitleCmd, 2); }

}  // namespace

// Stage numbers are 1-based and printed with at least two digits, e.g. n = 3 gives "<challenge
// folder>03-1.stg4"; from 100 on they take three.
std::string ChallengeStagePath(int n) {
  return StrPrintf("%s%02d-1.%s", g_DataPath[DATAPATH_CHALLENGE_STAGE], n, "stg4");
}

// Indexed by m_nState as the handlers set it: 0 fade-in, 1 list, 2 fade-out.
int (cSceneStageSelect::*const cSceneStageSelect::kHandlers[3])() = {
    &cSceneStageSelect::FadeIn, &cSceneStageSelect::StateList, &cSceneStageSelect::FadeOut};

cSceneStageSelect::cSceneStageSelect() { m_nState = -1; }

cSceneStageSelect::~cSceneStageSelect() {
  ReleaseSceneBitmaps({kAccessorySheet, kWindowSheet});
  DDReleaseSurfaceVector(m_vWorkSD);
}

void cSceneStageSelect::Run() {
  ReadMenuInput(15);
  RunStates(*this, kHandlers);
}

// Makes stage n current with no variable set; with ranking on it also loads that stage's ranking,
// so the panel follows the highlighted row.
void cSceneStageSelect::SelectStage(int n) {
  cSaveData& save = g_SaveData;
  save.SetStage(ChallengeStagePath(n).c_str(), 0, 0, 0);
  if (cApp::m_bRanking)
    g_RankingData.LoadFile(cApp::m_nGameType, save.m_strStage.c_str(), save.m_bVarSet, save.m_nVarIndex,
                           save.m_nVarValue);
}

void cSceneStageSelect::UpdateCounts() {
  // With every challenge opened by the system data all stages are listed, otherwise only as many
  // as the save has opened; a negative count becomes 0.
  m_nStageCount = g_SystemData.m_bChallengeAllOpen ? g_SystemData.m_nChallengeNum : g_SaveData.m_nChallengeOpen;
  m_nStageCount = std::max(m_nStageCount, 0);
  // Rows left from the scroll position, capped at ten, e.g. 14 open and scroll 8 give 6 rows, 30
  // open and scroll 0 give 10.
  m_nRows = std::clamp(m_nStageCount - m_nScroll, 0, kMaxRows);
}

void cSceneStageSelect::Init() {
  cApp::RequestBGM(g_SystemData.m_vMenuBgm.At(2), g_SystemData.m_vMenuBgmContinue.At(2), 2);
  ReloadSceneBitmaps({kAccessorySheet, kWindowSheet});
  g_MenuCursor.Reset();
  // Row and scroll come back from cApp, where StateList stores them on accept, so a return from
  // play lands on the stage last chosen.
  g_MenuCursor.m_pCur->m_nRow = cApp::m_nSelectCursor;
  m_nScroll = cApp::m_nSelectTop;
  // Cursor rows are 0-based, stage numbers 1-based.
  SelectStage(cApp::m_nSelectCursor + 1);
  BuildPage();
  m_nSubState = 0;
}

void cSceneStageSelect::BuildPage() {
  if (MakeWorkSurface(m_vWorkSD, m_vWorkBD, 640, 480, 0)) DrawPage(&m_vWorkSD.At(0));
}

void cSceneStageSelect::RedrawPage() {
  if (!m_vWorkSD.empty()) DrawPage(&m_vWorkSD.At(0));
}

void cSceneStageSelect::DrawPage(DDSURFACEDATA* surface) {
  const cSaveData& save = g_SaveData;
  Font& big = g_Font[2];
  g_Font[2].DrawWindow(surface, 1, 1, 638, 478);
  const std::string& heading = HeadingLabel();
  big.Printf(surface, 320 - SjisCharCount(heading) * 16, 32, "%s", heading.c_str());
  if (SelectShowTotalOn() && save.m_nBestTotal > 0) {
    const std::string& label = SystemText(4);
    g_Font[1].Printf(surface, 320 - LabelNumberWidth(label, save.m_nBestTotal) / 2, 88, "%s%d", label.c_str(),
                     save.m_nBestTotal);
  }
  // The best-value caption is shown only while the ranking panel is hidden.
  if (!save.m_bRankShow && SelectShowBestOn()) big.Printf(surface, 32, 128, "         %s", SystemText(3).c_str());
  // Recounted so that m_nRows matches the current save before the rows are drawn.
  UpdateCounts();
  const std::string& rowLabel = SystemText(0);
  // The mark column starts four character cells past the row label, e.g. a 3-character label gives
  // x = (3 + 4) * 32 = 224.
  const int markX = (SjisCharCount(rowLabel) + 4) * 32;
  for (int i = 0; i < m_nRows; ++i) {
    const int s = m_nScroll + i;
    const int y = kListY + 32 * i;
    big.Printf(surface, 64, y, "%s%d", rowLabel.c_str(), s + 1);
    // Stages past the save's record vector get their number only, with no mark and no best.
    if (s >= save.m_vChallenge.Size()) continue;
    const cIntPairRec& record = save.m_vChallenge.At(s);
    if (record.m_nFirst) DDBlt(surface, markX, y, 32, 32, &g_AppSurface[kAccessorySheet], 96, 0, 1);
    if (SelectShowBestOn()) big.Printf(surface, markX + 64, y, "%d", record.m_nSecond);
  }
  if (RankingOn(GAMETYPE_CHALLENGE) && save.m_bRankShow)
    DrawPanelLayout(surface, g_RankingData.GetTableLayout(292, 108, save.m_nRankTable, -1, cApp::m_nGameType),
                    g_Font[1], &g_AppSurface[kAccessorySheet]);
}

void cSceneStageSelect::Show() {
  ShowPage(m_vWorkSD, [this](DDSURFACEDATA* page) { DrawPage(page); });
}

int cSceneStageSelect::FadeIn() {
  // In 8-bit mode the page is repainted on each fade frame so it is drawn with the current
  // palette.
  if (DDScreenBpp == 8) RedrawPage();
  Show();
  if (MenuFadeInStep()) m_nState = 1;
  return 0;
}

int cSceneStageSelect::StateList() {
  cSaveData& save = g_SaveData;
  UpdateCounts();
  const uint16_t* dir = MenuDir();
  g_MenuCursor.MoveList(dir, 1, &m_nScroll, kListY, 32, 32, m_nRows, m_nStageCount, 1);
  DS_PlayCursorSound(dir, 3, 0);
  const int row = g_MenuCursor.m_pCur->m_nRow;
  // Any direction input re-selects the stage under the cursor and redraws, which keeps the ranking
  // panel on that stage.
  if (*dir) {
    SelectStage(row + 1);
    RedrawPage();
  }
  const uint16_t buttons = MenuButtons();
  if (buttons & kAccept) {
    const std::string path = ChallengeStagePath(row + 1);
    // On a failed load the scene stays in the list state; while the program is ending it returns
    // without the error sound and report.
    if (!LoadStageForPlay(path.c_str(), 1, &g_PlayStageData, &g_HeroCharaData)) {
      if (GameThreadMustEnd()) return 0;  // given up: the program is ending
      PlaySystemSound(3);
      ReportStageLoadFailure(path.c_str());
      return 0;
    }
    PlaySystemSound(1);
    // The save takes the path the loader recorded, not the one requested.
    save.SetStage(g_StageData.m_strPath.c_str(), 0, 0, 0);
    save.m_nPart = 1;
    save.m_nStageNo = row + 1;
    SetStartLives(GAMETYPE_CHALLENGE, false);
    save.m_bMultiPart = 1;
    // Kept in cApp for Init to restore when the scene is entered again.
    cApp::m_nSelectCursor = row;
    cApp::m_nSelectTop = m_nScroll;
    cApp::m_nNextScene = SCENE_PLAY;
    cApp::m_nPrevScene = SCENE_STAGESELECT;
    m_nState = 2;
    return 0;
  }
  if (buttons & kCancel) {
    PlaySystemSound(2);
    cApp::m_nNextScene = SCENE_TITLE;
    cApp::m_nPrevScene = SCENE_STAGESELECT;
    m_nState = 2;
    return 0;
  }
  // Without ranking the toggle only forces the show flag off, which also lets DrawPage show the
  // best-value caption again.
  const bool on = RankingOn(GAMETYPE_CHALLENGE) != 0;
  if (buttons & kRankToggle) {
    if (on) {
      PlaySystemSound(6);
      save.m_bRankShow = !save.m_bRankShow;
      RedrawPage();
    } else {
      save.m_bRankShow = 0;
    }
  } else if ((buttons & kRankTable) && on) {
    // The table cursor moves only with two or more tables; the page is redrawn in either case.
    if (g_SystemData.GetRankTableNum(cApp::m_nGameType) >= 2) {
      PlaySystemSound(6);
      save.MoveRankTableCursor(cApp::m_nGameType, 1);
    }
    RedrawPage();
  }
  Show();
  // The cursor cell is drawn after Show so it lies over the page.
  DrawAccessoryCell(0, 0, 32, g_MenuCursor.m_pCur->m_nX, g_MenuCursor.m_pCur->m_nY);
  return 0;
}

int cSceneStageSelect::FadeOut() {
  if (MenuFadeOutStep()) FinishMenuFadeOut(SCENE_STAGESELECT);
  return 0;
}
