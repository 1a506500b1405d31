// A game started from a game folder for a benchmark, as the program starts it: in a temporary folder
// of its own, headless, on a fake clock, with one stage loaded for free play and played until its
// main state. Everything is undone when it goes. Include it in one file of a benchmark program.
#pragma once
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "authoring/stageauthor.h"
#include "core/mainwnd.h"
#include "core/timing.h"
#include "gamedata/input.h"
#include "gamedata/savedata.h"
#include "gamedata/systemdata.h"
#include "gamedata/systemini.h"
#include "gamefolder/gamefolder.h"
#include "objects/objlists.h"
#include "platform/audio/mixer.h"
#include "platform/time/clock.h"
#include "platform/video/display.h"
#include "platform/video/window.h"
#include "platform/win/messages.h"
#include "platform/win/msgbox.h"
#include "scenes/app.h"
#include "scenes/colorcycle.h"
#include "scenes/sceneplay.h"
#include "shell/appinit.h"
#include "shell/globals.h"
#include "stagedata/mapcell.h"

namespace {

LRESULT IgnoreRequests(HWND, UINT, WPARAM, LPARAM) { return 0; }

// A stage of the name and size with nothing placed yet.
cStageData EmptyStage(const char* name, int width, int height) {
  cStageData s;
  s.Reset();
  s.m_vVarName.clear();
  s.m_strName = name;
  SetStageSize(s, width, height);
  return s;
}

class StartedGame {
 public:
  // Writes `folder` (and what `moreFiles` writes) into a folder of its own, starts the game there and
  // plays `stagePath` until its main state, then `frames` frames more.
  StartedGame(const char* name, GameFolder folder, const char* stagePath, int frames,
              const std::function<bool()>& moreFiles = {}) {
    dir_ = std::filesystem::temp_directory_path() / (std::string(name) + "_" + std::to_string(getpid()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    oldCwd_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
    video::test::ResetMachine();
    video::test::ResetWindows();
    clock_ = std::make_unique<FakeClock>(0);
    msgbox::SetHeadless(true);
    audio::Configure(audio::Backend::Null, 22050);
    g_hMainWnd = CreateWindowStandIn(name);
    SetWindowProcStandIn(g_hMainWnd, &IgnoreRequests);
    ResetGame();
    BuildGlobalTables();
    ok_ = WriteGameFolder(folder) && (!moreFiles || moreFiles()) && AppInit("", SW_SHOWNORMAL);
    started_ = true;
    if (!ok_) return;
    g_bFreeStagePlay = 1;
    ok_ = LoadStageAndPlay(stagePath, 1, StageFileOwner::Game) != 0;
    if (!ok_) return;
    g_SaveData.m_bMultiPart = 0;
    cApp::m_nGameType = 2;
    cApp::m_nPlayMode = 3;
    cApp::m_nScene = SCENE_PLAY;
    cApp::m_nPrevScene = 0;
    for (int i = 0; i < 600 && ok_; ++i) {
      ok_ = cApp::Frame() != 0;
      if (g_pScenePlay && g_pScenePlay->m_nState == PLAY_MAIN) break;
    }
    for (int i = 0; i < frames && ok_; ++i) ok_ = cApp::Frame() != 0;
    ok_ = ok_ && g_pScenePlay && g_pScenePlay->m_nState == PLAY_MAIN;
  }
  ~StartedGame() {
    if (started_) AppExit();
    ResetGame();
    DestroyWindowStandIn(g_hMainWnd);
    g_hMainWnd = nullptr;
    clock_.reset();
    video::test::ResetMachine();
    video::test::ResetWindows();
    std::filesystem::current_path(oldCwd_);
    std::filesystem::remove_all(dir_);
  }
  StartedGame(const StartedGame&) = delete;
  StartedGame& operator=(const StartedGame&) = delete;
  bool ok() const { return ok_; }

 private:
  static void ResetGame() {
    cApp::ResetForTest();
    g_pScenePlay = nullptr;
    g_bFreeStagePlay = 0;
    g_bFreeStageTitle = 0;
    ResetTimingForTest();
    g_vInput.assign(1, cInput());
    ResetColorCycle();
    g_lstChara.clear();
    g_lstItem.clear();
    g_vHero.clear();
    g_MapCells.clear();
    g_SystemData = cSystemData();
    g_SystemIni = cSystemIni();
    g_StageData = cStageData();
    g_PlayStageData = cStageData();
    g_SaveData = cSaveData();
  }

  std::filesystem::path dir_, oldCwd_;
  std::unique_ptr<FakeClock> clock_;
  bool ok_ = false;
  bool started_ = false;
};

}  // namespace
