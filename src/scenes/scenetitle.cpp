/*
 * Runs the title screen as a five-state machine (fade-in, command menu, new-game slots, continue
 * slots, fade-out) driven through kHandlers by m_nState. Init lists the enabled command kinds in
 * m_vEntry, puts the cursor on the mode last played and builds a menu surface drawn either as
 * picture strips or as labels in a window. Draw lays it over the title picture each frame and
 * repaints it when its surface is lost. Accepting a command sets the game type, ranking and next
 * scene and moves to fade-out, or opens the slot list, which starts or loads story progress.
 * StartNewGame and LoadStageAndPlay prepare the save for play.
 */
#include "scenes/scenetitle.h"

#include <algorithm>
#include <string>

#include "core/mainwnd.h"
#include "core/paths.h"
#include "core/text.h"
#include "gamedata/savedata.h"
#include "gamedata/saveslot.h"
#include "gamedata/systemdata.h"
#include "gamedata/systemswitches.h"
#include "gamedata/worldmap.h"
#include "gfx/blit.h"
#include "gfx/fill.h"
#include "gfx/font.h"
#include "gfx/globals.h"
#include "gfx/screenfx.h"
#include "gfx/surface.h"
#include "core/mainwnd.h"
#include "platform/win/messages.h"
#include "scenes/app.h"
#include "scenes/colorcycle.h"
#include "scenes/menucursor.h"
#include "scenes/menuscene.h"
#include "scenes/requests.h"
#include "scenes/sceneplay.h"
#include "scenes/surfacesets.h"
#include "sound/effects.h"
#include "stagedata/stageload.h"

namespace {

constexpr int kTitlePicture = 48;   // "bmp\Title.bmp"
constexpr int kGameModeSheet = 49;  // "bmp\GameMode.bmp": one 32-pixel strip per command kind
// Top-left of the save-slot list; slot rows are 16 pixels high.
constexpr int kTitleSlotListX = 160;
constexpr int kTitleSlotListY = 160;
// At most ten slot rows are shown; longer lists scroll.
constexpr int kTitleMaxSlotRows = 10;

const std::string& TitleLabel(int kind) { return CmdLabel(g_SystemData.m_vTitleCmd, kind); }

}  // namespace

// Indexed by m_nState: 0 fade-in, 1 menu, 2 new-game slots, 3 continue slots, 4 fade-out.
int (cSceneTitle::*const cSceneTitle::kHandlers[5])() = {
    &cSceneTitle::FadeIn, &cSceneTitle::StateMenu, &cSceneTitle::StateNewGame, &cSceneTitle::StateContinue,
    &cSceneTitle::FadeOut};

cSceneTitle::cSceneTitle() { m_nState = -1; }

cSceneTitle::~cSceneTitle() {
  ReleaseSceneBitmaps({kTitlePicture, kGameModeSheet, kAccessorySheet, kWindowSheet});
  DDReleaseSurfaceVector(m_vWorkSD);
}

void cSceneTitle::Run() {
  ReadMenuInput(3);
  RunStates(*this, kHandlers);
}

void cSceneTitle::Init() {
  cApp::RequestBGM(g_SystemData.m_vMenuBgm.At(0), g_SystemData.m_vMenuBgmContinue.At(0), 0);
  ReloadSceneBitmaps({kTitlePicture, kGameModeSheet, kAccessorySheet, kWindowSheet});
  g_MenuCursor.Reset();
  // m_vEntry maps each menu row to a command kind; every row lookup goes through it.
  m_vEntry = EnabledKinds(g_SystemData.m_vTitleCmd);
  int row;
  if (g_bFreeStageTitle) {
    // A stage named at start-up has been played: the menu starts at the top.
    row = 0;
    g_bFreeStageTitle = 0;
    g_bFreeStagePlay = 0;
  } else {
    // The cursor returns to the row of the mode last chosen, e.g. entries {0, 2, 5} and play mode
    // 5 give row 2.
    auto it = std::find(m_vEntry.begin(), m_vEntry.end(), cApp::m_nPlayMode);
    // Without an entry of that kind the row is the kind itself; the menu's wrap corrects it.
    row = it != m_vEntry.end() ? static_cast<int>(it - m_vEntry.begin()) : cApp::m_nPlayMode;
  }
  g_MenuCursor.m_pCur->m_nRow = row;
  m_nMenuX = 192;
  // The picture menu is centred on x = 288, e.g. a 256-pixel-wide sheet gives x = 160.
  if (TitlePictureMenuOn()) m_nMenuX = 288 - g_AppSurface[kGameModeSheet].nWidth / 2;
  BuildMenu();
  m_nSubState = 0;
}

void cSceneTitle::BuildMenu() {
  int width;
  if (TitlePictureMenuOn()) {
    // The extra 32 pixels on the left leave room for the cursor cell, since strips are drawn from
    // x = 32.
    width = g_AppSurface[kGameModeSheet].nWidth + 32;
  } else {
    int widest = 0;
    for (int kind : m_vEntry) widest = std::max(widest, SjisCharCount(TitleLabel(kind)));
    // 32 pixels per character plus the 32-pixel cursor margin and a 1-pixel frame on each side,
    // e.g. 5 characters give 194.
    width = widest * 32 + 34;
  }
  // One 32-pixel row per entry plus the two frame pixels, e.g. 6 entries give 194.
  const int height = static_cast<int>(m_vEntry.size()) * 32 + 2;
  if (MakeWorkSurface(m_vWorkSD, m_vWorkBD, width, height, 1)) DrawMenu();
}

void cSceneTitle::DrawMenu() {
  if (m_vWorkSD.empty()) return;
  DDSURFACEDATA* menu = &m_vWorkSD.At(0);
  if (TitlePictureMenuOn()) {
    DDFillSurface(menu, 0);
    const int stripWidth = g_AppSurface[kGameModeSheet].nWidth;
    for (size_t i = 0; i < m_vEntry.size(); ++i)
      DDBlt(menu, 32, static_cast<int>(i) * 32, stripWidth, 32, &g_AppSurface[kGameModeSheet], 0, m_vEntry[i] * 32, 1);
    return;
  }
  DDBltWithFrame(menu, 1, 1, menu->nWidth - 2, menu->nHeight - 2, &g_AppSurface[kWindowSheet], 1, 240);
  for (size_t i = 0; i < m_vEntry.size(); ++i)
    g_Font[2].DrawText(menu, 32, static_cast<int>(i) * 32, TitleLabel(m_vEntry[i]).c_str());
}

void cSceneTitle::Draw() {
  DDBlt(&BackBuffer, 0, 0, 640, 480, &g_AppSurface[kTitlePicture], 0, 0, 0);
  if (!m_vWorkSD.empty()) {
    DDSURFACEDATA* menu = &m_vWorkSD.At(0);
    // A lost surface has lost its picture, so the menu is repainted before it is shown.
    if (menu->bLost) {
      DrawMenu();
      menu->bLost = 0;
    }
    DDBlt(&BackBuffer, m_nMenuX, m_nMenuY, menu->nWidth, menu->nHeight, menu, 0, 0, 1);
  }
  StepColorCycle();
}

int cSceneTitle::FadeIn() {
  if (DDScreenBpp == 8) DrawMenu();  // the palette may have changed
  Draw();
  if (MenuFadeInStep()) m_nState = 1;
  return 0;
}

int cSceneTitle::StateMenu() {
  const uint16_t* dir = MenuDir();
  const int rows = static_cast<int>(m_vEntry.size());
  // One column with a row per entry.
  g_MenuCursor.MoveGrid(dir, m_nMenuX, m_nMenuY, 0, 32, 1, rows);
  DS_PlayCursorSound(dir, 2, 0);
  // Until accept, the frame only draws the title and the cursor.
  if (!(MenuButtons() & kAccept)) {
    Draw();
    DrawAccessoryCell(0, 0, 32, g_MenuCursor.m_pCur->m_nX, g_MenuCursor.m_pCur->m_nY);
    return 0;
  }
  PlaySystemSound(1);
  // The row is mapped back to its command kind through m_vEntry.
  const int kind = m_vEntry[g_MenuCursor.m_pCur->m_nRow];
  cApp::m_nPlayMode = kind;
  switch (kind) {
    case TITLE_NEWGAME:
    case TITLE_CONTINUE:
      cApp::m_nGameType = GAMETYPE_STORY;
      cApp::m_bRanking = RankingOn(GAMETYPE_STORY);
      // The title's cursor is pushed so that cancelling the slot list restores it with Pop.
      g_MenuCursor.Push(0);
      m_nSubState = 0;
      m_nState = kind == TITLE_NEWGAME ? 2 : 3;
      break;
    case TITLE_CHALLENGE:
      cApp::m_nGameType = GAMETYPE_CHALLENGE;
      cApp::m_bRanking = RankingOn(GAMETYPE_CHALLENGE);
      // If the challenge progress cannot be loaded, a fresh one sized for all challenges is made.
      if (!g_SaveData.LoadChallenge()) g_SaveData.Reset(g_SystemData.m_nChallengeNum);
      cApp::m_nNextScene = SCENE_STAGESELECT;
      m_nState = 4;
      break;
    case TITLE_FREE:
      cApp::m_nGameType = GAMETYPE_FREE;
      cApp::m_bRanking = RankingOn(GAMETYPE_FREE);
      // Free play leaves the title only when the open request succeeds; otherwise the menu stays.
      if (OpenStageFile()) {
        cApp::m_nNextScene = SCENE_PLAY;
        m_nState = 4;
      }
      break;
    case TITLE_REPLAY:
      cApp::m_nGameType = 3;
      cApp::m_bRanking = RankingOn(3);
      // As with free play, the scene changes only when the replay request succeeds.
      if (RequestReplayLoad()) {
        cApp::m_nNextScene = SCENE_PLAY;
        m_nState = 4;
      }
      break;
    case TITLE_OPTION:
      cApp::m_nNextScene = SCENE_OPTION;
      m_nState = 4;
      break;
    case TITLE_QUIT:
      // A quit the player chose: the program closes as Esc closes it, not as a failure.
      PostMessage(g_hMainWnd, WM_CLOSE, 0, 0);
      break;
    default:  // a command the title does not know
      break;
  }
  return 0;
}

int cSceneTitle::StateNewGame() { return StateSlots(true); }
int cSceneTitle::StateContinue() { return StateSlots(false); }

int cSceneTitle::StateSlots(bool newGame) {
  // Sub-state 0 prepares the list once; without save slots a new game starts at once and goes to
  // the world map.
  if (m_nSubState == 0) {
    if (newGame && !SaveSlotsOn()) {
      StartNewGame();
      cApp::m_nNextScene = SCENE_WORLDMAP;
      m_nState = 4;
      return 0;
    }
    LoadSaveSlotList(g_SaveSlotList);
    *g_MenuCursor.m_pCur = cMenuCursorState();
    m_nSlotScroll = 0;
    m_nSubState = 1;
  }
  const int slots = g_SaveSlotList.Size();
  // E.g. 25 slots give 10 visible rows, 4 slots give 4.
  m_nSlotRows = std::min(slots, kTitleMaxSlotRows);
  const uint16_t* dir = MenuDir();
  g_MenuCursor.MoveList(dir, 1, &m_nSlotScroll, kTitleSlotListY, 16, kTitleSlotListX, m_nSlotRows, slots, 1);
  DS_PlayCursorSound(dir, 3, 0);
  const uint16_t buttons = MenuButtons();
  const int slot = g_MenuCursor.m_pCur->m_nRow;
  if (buttons & kAccept) {
    // A row past the end of the list counts as unused.
    const bool used = slot < slots && g_SaveSlotList.At(slot).m_bUsed;
    // A new game takes an empty slot and a continue a used one; a continue whose file cannot be
    // read is refused too, so that the game never goes on with a stale progress.
    if (used == newGame || (!newGame && !g_SaveData.LoadStory(slot))) {
      PlaySystemSound(3);
      return 0;
    }
    PlaySystemSound(1);
    if (newGame) {
      StartNewGame();
      // Auto-save is switched on only for a new game started in a slot.
      g_SaveData.m_bAutoSave = 1;
    }
    g_SaveData.m_nSlot = slot;
    cApp::m_nNextScene = SCENE_WORLDMAP;
    m_nState = 4;
    return 0;
  }
  if (buttons & kCancel) {
    PlaySystemSound(2);
    // Restores the pushed title cursor; sub-state 0 makes the next visit reload the slot list.
    g_MenuCursor.Pop(1);
    m_nState = 1;
    m_nSubState = 0;
    return 0;
  }
  // The slot list is drawn straight into the back buffer each frame, over the title picture.
  DDBlt(&BackBuffer, 0, 0, 640, 480, &g_AppSurface[kTitlePicture], 0, 0, 0);
  StepColorCycle();
  DrawSaveSlotList(&BackBuffer, kTitleSlotListX, kTitleSlotListY, g_SaveSlotList, m_nSlotScroll, m_nSlotRows);
  DrawAccessoryCell(64, 0, 16, g_MenuCursor.m_pCur->m_nX, g_MenuCursor.m_pCur->m_nY);
  return 0;
}

int cSceneTitle::FadeOut() {
  if (MenuFadeOutStep()) FinishMenuFadeOut(SCENE_TITLE);
  return 0;
}

bool cSceneTitle::OpenStageFile() {
  // Cleared first so a result left by an earlier request cannot count as a chosen file.
  g_bRequestResult = 0;
  return SendRequestAndWait(WMU_OPENSTAGE, g_bRequestDone) && g_bRequestResult != 0;
}

// Resets progress for a new story: challenge records sized from the system data, map position at
// the world map's start, lap 0 and the starting lives.
void StartNewGame() {
  cSaveData& save = g_SaveData;
  save.Reset(g_SystemData.m_nChallengeNum);
  save.m_nMapX = g_WorldMapData.m_nStartX;
  save.m_nMapY = g_WorldMapData.m_nStartY;
  save.m_nLap = 0;
  SetStartLives(GAMETYPE_STORY, false);
}

// Returns 1 when the stage is loaded; a null path is taken as empty, and the save is already reset
// when loading fails.
int LoadStageAndPlay(const char* path, int mode, StageFileOwner owner) {
  std::string file = path ? path : "";
  // The stage is recorded relative to the game folder; loading it under that name too keeps a file
  // chosen in the dialog inside the folder that stage paths may name.
  PathToRelative(file);
  g_SaveData.Reset(g_SystemData.m_nChallengeNum);
  if (!LoadStageForPlay(file.c_str(), mode, &g_PlayStageData, &g_HeroCharaData, owner)) return 0;
  // A free stage is played alone, as stage 1 part 1; its lives also depend on g_bFreeStagePlay.
  g_SaveData.m_nStageNo = 1;
  g_SaveData.m_nPart = 1;
  SetStartLives(GAMETYPE_FREE, g_bFreeStagePlay != 0);
  g_SaveData.SetStage(file.c_str(), 0, 0, 0);
  return 1;
}
