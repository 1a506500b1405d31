/*
 * Helpers shared by the menu scenes, all reading only the first player's input record and the
 * application's globals. The input helpers read `g_vInput` entry 0 and tolerate an empty input
 * list: nothing is latched, the direction reads as zero and the buttons as 0. A scene's work
 * surface is rebuilt by `MakeWorkSurface` and shown each frame by `ShowPage`, which redraws its
 * contents only after a loss. `FinishMenuFadeOut` expects `cApp::m_nNextScene` to be set before
 * the fade ends, since it makes that the current scene.
 */
#include "scenes/menuscene.h"

#include <string>

#include "core/log.h"
#include "core/mainwnd.h"
#include "core/text.h"
#include "gamedata/input.h"
#include "gamedata/savedata.h"
#include "gamedata/systemdata.h"
#include "gfx/blit.h"
#include "gfx/fill.h"
#include "gfx/globals.h"
#include "gfx/screenfx.h"
#include "gfx/surface.h"
#include "platform/win/messages.h"
#include "scenes/app.h"
#include "scenes/colorcycle.h"
#include "scenes/menucursor.h"
#include "scenes/surfacesets.h"

namespace {
// A zero direction word whose address `MenuDir` hands out when no input record exists, so callers
// can always dereference the result.
uint16_t g_NoInput = 0;
}

// With no input record this returns before touching anything; repeat is applied before the mask's
// buttons are latched.
void ReadMenuInput(int mask) {
  if (g_vInput.empty()) return;
  cInput& in = g_vInput.At(0);
  in.ApplyRepeat();
  in.LatchButtons(mask);
}

const uint16_t* MenuDir() { return g_vInput.empty() ? &g_NoInput : &g_vInput.At(0).m_wDir; }
uint16_t MenuButtons() { return g_vInput.empty() ? 0 : g_vInput.At(0).m_wButton; }

int MenuFadeInStep() { return DDFadeIn(DDWorkPalette, 0, 255, 0, 0, 0, cApp::m_nFadeSpeed, DDPalette, 0); }
int MenuFadeOutStep() { return DDFadeOut(DDWorkPalette, 0, 255, 0, 0, 0, cApp::m_nFadeSpeed, DDPalette, 0); }

// `m_nNextScene` must already hold the target scene; `prevScene` is recorded before the switch so
// the next scene can tell where it came from.
void FinishMenuFadeOut(int prevScene, bool resetCursor) {
  DDFillSurface(&BackBuffer, 16);
  if (resetCursor) g_MenuCursor.Reset();
  cApp::m_nPrevScene = prevScene;
  cApp::m_nScene = cApp::m_nNextScene;
}

// The old surfaces are released before both vectors are emptied, so nothing is left unreleased
// when a scene remakes its page.
bool MakeWorkSurface(cCheckedVector<DDSURFACEDATA>& surfaces, cCheckedVector<DDBITMAPDATA>& bitmaps, int width,
                     int height, int colorKey) {
  DDReleaseSurfaceVector(surfaces);
  surfaces.clear();
  bitmaps.clear();
  if (DDAddSurface(surfaces, bitmaps, width, height, colorKey, 1, 0, nullptr)) return true;
  CloseAfterFailure("a menu's work surface could not be made");
  return false;
}

// Only the first surface is used and an empty vector draws nothing; `bLost` works as a redraw
// flag, so `draw` runs once after each loss and the kept pixels are blitted unkeyed (flag 0) on
// every other frame.
void ShowPage(cCheckedVector<DDSURFACEDATA>& surfaces, const std::function<void(DDSURFACEDATA*)>& draw) {
  if (surfaces.empty()) return;
  DDSURFACEDATA* page = &surfaces.At(0);
  if (page->bLost) {
    draw(page);
    page->bLost = 0;
  }
  DDBlt(&BackBuffer, 0, 0, 640, 480, page, 0, 0, 0);
  StepColorCycle();
}

// At most 8 entries are passed on and any beyond are dropped, so a list of 10 reloads only its
// first 8.
void ReloadSceneBitmaps(std::initializer_list<int> entries) {
  int indexes[8];
  int n = 0;
  for (int e : entries)
    if (n < 8) indexes[n++] = e;
  if (!DDReloadBitmaps(g_AppSurface, indexes, n)) CloseAfterFailure();
}

void ReleaseSceneBitmaps(std::initializer_list<int> entries) {
  for (int e : entries) DDReleaseSurface(&g_AppSurface[e]);
}

void DrawAccessoryCell(int sx, int sy, int size, int x, int y) {
  DDBlt(&BackBuffer, x, y, size, size, &g_AppSurface[kAccessorySheet], sx, sy, 1);
}

// A game type beyond either list counts as limited with start life 0, so `m_nLife` becomes -1; a
// start life of 3 gives `m_nStartLife` 3 and `m_nLife` 2.
void SetStartLives(int gameType, bool unlimited) {
  cSaveData& save = g_SaveData;
  const cCheckedVector<int32_t>& unlimitedList = g_SystemData.m_vLifeUnlimited;
  if (unlimited || (gameType < unlimitedList.Size() && unlimitedList.At(gameType))) {
    save.m_nStartLife = save.m_nLife = kUnlimitedLife;
    return;
  }
  const cCheckedVector<int32_t>& start = g_SystemData.m_vStartLife;
  save.m_nStartLife = gameType < start.Size() ? start.At(gameType) : 0;
  save.m_nLife = save.m_nStartLife - 1;
}

void ReportStageLoadFailure(const char* path) { ErrorBoxF("ステージファイル %s が読み込めません！", path); }

int RankingOn(int gameType) {
  const auto& settings = g_SystemData.m_vRankSetting;
  return gameType >= 0 && gameType < settings.Size() ? settings.At(gameType).m_bOn : 0;
}

// Each SJIS character and each digit counts as one 16-pixel cell, so a 4-character label with a
// 2-digit number is 96 pixels wide.
int LabelNumberWidth(const std::string& label, int number) {
  return (SjisCharCount(label) + CountDigits(number)) * 16;
}

// Out-of-range indexes get a reference to a function-static empty string, so the returned
// reference never dangles.
const std::string& SystemText(int index) {
  static const std::string kEmpty;
  const auto& texts = g_SystemData.m_vText;
  return index >= 0 && index < texts.Size() ? texts.At(index) : kEmpty;
}

// The fallback kind 0 is added even when the list itself is empty, so callers can always read the
// first entry.
std::vector<int> EnabledKinds(const cCmdList& list) {
  std::vector<int> kinds;
  for (int i = 0; i < list.Size(); ++i)
    if (list.At(i).m_bEnable) kinds.push_back(i);
  if (kinds.empty()) kinds.push_back(0);
  return kinds;
}

const std::string& CmdLabel(const cCmdList& list, int kind) {
  static const std::string kEmpty;
  return kind >= 0 && kind < list.Size() ? list.At(kind).m_strLabel : kEmpty;
}
