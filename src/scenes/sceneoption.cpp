/*
 * Runs the options menu: it lists the option kinds the system data enables, draws them with their
 * current values on a 640x480 work page, and lets the player pick a row and change its value. The
 * scene steps through kHandlers by m_nState: fade-in, the option menu, then fade-out. Inside the
 * menu state, m_nSubState 0 resets the cursor once, 1 chooses a row, and 2 edits the chosen
 * number. Palette and volume changes take effect while editing, and cancel restores the value
 * saved on entry. The music switch and the file save happen only after the fade-out finishes.
 */
#include "scenes/sceneoption.h"

#include "core/text.h"
#include "gamedata/cmd.h"
#include "gamedata/datapath.h"
#include "gamedata/option.h"
#include "gamedata/systemdata.h"
#include "gamedata/systemini.h"
#include "gamedata/systemswitches.h"
#include "gfx/blit.h"
#include "gfx/font.h"
#include "gfx/globals.h"
#include "gfx/surface.h"
#include "platform/win/types.h"
#include "scenes/app.h"
#include "scenes/colorcycle.h"
#include "scenes/menucursor.h"
#include "scenes/menuscene.h"
#include "scenes/requests.h"
#include "scenes/surfacesets.h"
#include "sound/bgmplayer.h"
#include "sound/bgmslots.h"
#include "sound/effects.h"

namespace {

// The cursor grid's origin; rows lie 16 pixels apart, so row 2 sits at y 128.
constexpr int kRowX = 48;
constexpr int kRowY = 96;

// The value an editable kind changes and its range.
struct cOptionRange {
  // A pointer to a member of cOptionData; Choose applies it to g_OptionData to reach the live
  // value.
  int32_t cOptionData::*member;
  int min, max;
};

// Null for the kinds that edit no number (the name, leaving) and for unknown kinds.
const cOptionRange* EditRange(int kind) {
  // Ranges are inclusive, and Edit wraps at both ends: palette 23 plus one gives 0.
  static constexpr cOptionRange kBgm{&cOptionData::m_bBgm, 0, 1}, kVolume{&cOptionData::m_nVolume, 0, 10},
      kRankMode{&cOptionData::m_nRankMode, 0, 3}, kPalette{&cOptionData::m_nPalette, 0, 23};
  switch (kind) {
    case OPTION_BGM: return &kBgm;
    case OPTION_VOLUME: return &kVolume;
    case OPTION_RANKMODE: return &kRankMode;
    case OPTION_PALETTE: return &kPalette;
    default: return nullptr;
  }
}

}  // namespace

void ApplySoundVolume(int step) {
  // The menu step is converted to a buffer volume by OptionSoundVolume before it is applied.
  const int volume = OptionSoundVolume(step);
  // Every buffer of a sound, its duplicates too: overlapping plays sound at the chosen volume at once.
  for (DSSOUNDDATA& sound : g_vSound)
    for (int i = 0; i < static_cast<int>(sound.vBuffer.size()); ++i) DS_SetVolume(&sound, i, volume, 0);
}

// The index is m_nState: FadeIn moves to 1 and Choose moves to 2.
int (cSceneOption::*const cSceneOption::kHandlers[3])() = {&cSceneOption::FadeIn, &cSceneOption::StateOptions,
                                                            &cSceneOption::FadeOut};

cSceneOption::cSceneOption() { m_nState = -1; }

cSceneOption::~cSceneOption() {
  // Releases the sheets that Init reloaded and the work page made by BuildPage.
  ReleaseSceneBitmaps({kAccessorySheet, kWindowSheet});
  DDReleaseSurfaceVector(m_vWorkSD);
}

void cSceneOption::Run() {
  ReadMenuInput(3);
  RunStates(*this, kHandlers);
}

void cSceneOption::Init() {
  cApp::RequestBGM(g_SystemData.m_vMenuBgm.At(3), g_SystemData.m_vMenuBgmContinue.At(3), 3);
  ReloadSceneBitmaps({kAccessorySheet, kWindowSheet});
  g_MenuCursor.Reset();
  // Must run before BuildPage, because DrawPage draws one row per entry.
  m_vEntry = EnabledKinds(g_SystemData.m_vOptionCmd);
  BuildPage();
  m_nSubState = 0;
}

void cSceneOption::BuildPage() {
  // When the surface cannot be made, m_vWorkSD stays empty and RedrawPage does nothing.
  if (MakeWorkSurface(m_vWorkSD, m_vWorkBD, 640, 480, 0)) DrawPage(&m_vWorkSD.At(0));
}

void cSceneOption::RedrawPage() {
  if (!m_vWorkSD.empty()) DrawPage(&m_vWorkSD.At(0));
}

void cSceneOption::DrawPage(DDSURFACEDATA* surface) {
  const cOptionData& option = g_OptionData;
  Font& font = g_Font[1];
  font.DrawWindow(surface, 1, 1, 638, 478);
  const std::string& heading = CmdLabel(g_SystemData.m_vTitleCmd, 5);
  // Centres the heading on x 320, taking each counted character as 32 pixels wide: 10 characters
  // start at x 160.
  g_Font[2].Printf(surface, 320 - SjisCharCount(heading) * 16, 32, "%s", heading.c_str());
  for (size_t i = 0; i < m_vEntry.size(); ++i) {
    const int kind = m_vEntry[i];
    const int y = kRowY + 16 * static_cast<int>(i);
    font.Printf(surface, 64, y, "%s", CmdLabel(g_SystemData.m_vOptionCmd, kind).c_str());
    switch (kind) {
      case OPTION_PALETTE: font.Printf(surface, 208, y, "%d", option.m_nPalette); break;
      case OPTION_BGM: font.Printf(surface, 208, y, "%s", option.m_bBgm ? "ON" : "OFF"); break;
      case OPTION_VOLUME: font.Printf(surface, 208, y, "%d", option.m_nVolume); break;
      case OPTION_RANKMODE: {
        const auto& names = g_SystemData.m_vRankRegText;
        const int mode = option.m_nRankMode;
        // A rank mode with no matching text leaves the value column blank.
        if (mode >= 0 && mode < names.Size()) font.Printf(surface, 208, y, "%s", names.At(mode).c_str());
        break;
      }
      case OPTION_RANKNAME: {
        // The name's lower-case letters are letters here, not icons.
        const int32_t icons = font.m_bIcon;
        if (IconLettersOn()) font.m_bIcon = 0;
        font.Printf(surface, 208, y, "%s", option.m_strRankName.c_str());
        font.m_bIcon = icons;
        break;
      }
      default: break;
    }
  }
}

void cSceneOption::Show() {
  ShowPage(m_vWorkSD, [this](DDSURFACEDATA* page) { DrawPage(page); });
}

int cSceneOption::FadeIn() {
  if (DDScreenBpp == 8) RedrawPage();
  Show();
  // The menu state begins once the fade step reports it has finished.
  if (MenuFadeInStep()) m_nState = 1;
  return 0;
}

int cSceneOption::StateOptions() {
  if (m_nSubState == 0) {
    *g_MenuCursor.m_pCur = cMenuCursorState();
    m_nSubState = 1;
  }
  if (m_nSubState == 1) Choose();
  else Edit();
  return 0;
}

void cSceneOption::Choose() {
  const uint16_t* dir = MenuDir();
  // One column with as many rows as entries, so the cursor row indexes m_vEntry directly.
  g_MenuCursor.MoveGrid(dir, kRowX, kRowY, 0, 16, 1, static_cast<int>(m_vEntry.size()));
  DS_PlayCursorSound(dir, 2, 0);
  const uint16_t buttons = MenuButtons();
  if (buttons & kAccept) {
    PlaySystemSound(1);
    m_nEditKind = m_vEntry[g_MenuCursor.m_pCur->m_nRow];
    if (m_nEditKind == OPTION_RANKNAME) {
      // Blocks until name entry sets g_bNameEntryDone, then redraws so the new name appears.
      SendRequestAndWait(WMU_NAMEENTRY, g_bNameEntryDone);
      RedrawPage();
      Show();
      DrawAccessoryCell(64, 0, 16, g_MenuCursor.m_pCur->m_nX, g_MenuCursor.m_pCur->m_nY);
    } else if (m_nEditKind == OPTION_LEAVE) {
      cApp::m_nNextScene = SCENE_TITLE;
      m_nSubState = 0;
      m_nState = 2;
    } else if (const cOptionRange* range = EditRange(m_nEditKind)) {
      m_pValue = &(g_OptionData.*range->member);
      m_nMin = range->min;
      m_nMax = range->max;
      // Kept so that cancel in Edit can put the value back; Push nests a cursor whose parent marks
      // the chosen row.
      m_nSavedValue = *m_pValue;
      g_MenuCursor.Push(0);
      m_nSubState = 2;
    }
    // A kind the page does not know does nothing.
    return;
  }
  if (buttons & kCancel) {
    PlaySystemSound(2);
    cApp::m_nNextScene = SCENE_TITLE;
    m_nSubState = 0;
    m_nState = 2;
    return;
  }
  Show();
  DrawAccessoryCell(64, 0, 16, g_MenuCursor.m_pCur->m_nX, g_MenuCursor.m_pCur->m_nY);
}

void cSceneOption::ApplyEffect() {
  // Only palette and volume act immediately; the music switch waits for FadeOut, and the rank mode
  // is only shown.
  if (m_nEditKind == OPTION_PALETTE) LoadHbtPalette(*m_pValue);
  else if (m_nEditKind == OPTION_VOLUME) ApplySoundVolume(*m_pValue);
}

void cSceneOption::Edit() {
  const uint16_t* dir = MenuDir();
  // Bit 4 adds one and bit 8 subtracts one; both can apply in the same frame. Volume 10 plus one
  // wraps to 0.
  for (uint16_t bit : {uint16_t{4}, uint16_t{8}}) {
    if (!(*dir & bit)) continue;
    *m_pValue += bit == 4 ? 1 : -1;
    if (*m_pValue > m_nMax) *m_pValue = m_nMin;
    if (*m_pValue < m_nMin) *m_pValue = m_nMax;
    ApplyEffect();
    RedrawPage();
  }
  DS_PlayCursorSound(dir, 2, 0);
  const uint16_t buttons = MenuButtons();
  if (buttons & kAccept) {
    PlaySystemSound(1);
    // Returns to the row cursor and keeps the new value.
    g_MenuCursor.Pop(1);
    m_nSubState = 1;
    return;
  }
  if (buttons & kCancel) {
    PlaySystemSound(2);
    *m_pValue = m_nSavedValue;
    ApplyEffect();
    g_MenuCursor.Pop(1);
    m_nSubState = 1;
    RedrawPage();
    return;
  }
  Show();
  const cMenuCursorState* parent = g_MenuCursor.m_pPrev;
  // One marker sits on the row and one at x 192, just left of the value column at 208.
  DrawAccessoryCell(80, 0, 16, parent->m_nX, parent->m_nY);
  DrawAccessoryCell(64, 0, 16, 192, parent->m_nY);
}

void cSceneOption::ApplyBgmSwitch() {
  const bool init = g_Bgm.IsInit();
  // When the music state already matches the option, nothing changes and m_nCurBgm keeps its
  // value.
  if (init && !g_OptionData.m_bBgm) {
    g_Bgm.Release();
  } else if (!init && g_OptionData.m_bBgm) {
    g_Bgm.Release();
    g_Bgm.Init(1, g_BgmOggSlots, g_BgmMidiSlots, kBgmSlots, g_SystemIni.Midi_DirectMusic);
  } else {
    return;
  }
  // The next music request plays even when it names the music last requested.
  cApp::m_nCurBgm = 0;
}

int cSceneOption::FadeOut() {
  // Returns 0 until the fade finishes; only then are the switch, the save and the scene change
  // done.
  if (!MenuFadeOutStep()) return 0;
  ApplyBgmSwitch();
  g_OptionData.Save(g_DataPath[DATAPATH_OPTION]);
  FinishMenuFadeOut(SCENE_OPTION);
  return 0;
}
