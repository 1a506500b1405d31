#include "stagedata/stageload.h"

#include <atomic>
#include <memory>
#include <string>
#include <utility>

#include "core/datafile.h"
#include "core/log.h"
#include "core/mainwnd.h"
#include "core/paths.h"
#include "core/thread.h"
#include "platform/win/messages.h"
#include "platform/win/winapp.h"
#include "stagedata/loaderror.h"

cCharaData g_HeroCharaData;

namespace {

// Stage names come from the game's data and the player's files: they stay inside the game folder.
constexpr PathOrigin kStageOrigin = PathOrigin::Data;

// The stage that the last stage read whole displaced from g_StageData, kept until the load is
// over: a load that then fails puts it back. Set by the loading thread, used after it ended.
std::unique_ptr<cStageData> s_pDisplacedStage;
// Why the loading thread's last read failed, as it met it: the failure's box gives it once the thread
// has ended.
std::string s_strLoadFailure;

std::atomic<void (*)()> s_readerHook{nullptr};
std::atomic<void (*)()> s_loaderWaitHook{nullptr};

// After a failed load g_StageData holds the stage it held before; only the loading members tell of
// the attempt.
void PutBackStage() {
  if (!s_pDisplacedStage) return;
  cStageData& stage = g_StageData;
  std::string path = std::move(stage.m_strPath);
  const int32_t findNumbered = stage.m_bFindNumbered;
  const int32_t loadDone = stage.m_bLoadDone;
  std::swap(stage, *s_pDisplacedStage);
  s_pDisplacedStage.reset();
  stage.m_strPath = std::move(path);
  stage.m_bFindNumbered = findNumbered;
  stage.m_bLoadDone = loadDone;
}

// Runs the loading thread until it ends: 0 when the calling thread must end first (a quit message
// reached it, or the program is ending): the loading thread is then stopped as well, and what it
// read is not wanted. Other messages stay queued for the thread's own loop: the game thread owns no
// window whose messages would need serving here.
int WaitForLoadingThread() {
  for (;;) {
    MSG msg;
    if (PeekMessage(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
      DebugLog("msg.message == WM_QUIT");
      thLoad.Exit();
      return 0;
    }
    if (ModalLoopsMustEnd()) {
      thLoad.Exit();
      return 0;
    }
    if (auto hook = s_loaderWaitHook.load()) hook();
    if (thLoad.HasEnded(1)) break;
  }
  thLoad.Exit();
  return 1;
}

}  // namespace

int CheckStageFile(const char* path, StageFileOwner owner) {
  // Only the version and the trailer are read, whatever the file's size. A file too large to be a
  // stage is left to the load, which refuses it before reading it and says why.
  cDataFile* file = DataFileOpenRead(path, UINT64_MAX, kStageOrigin);
  if (!file) return 1;
  if (g_nFileDataVersion < 174 || file->Size() > kMaxGameDataFileBytes) {
    DataFileClose(file);
    return 1;
  }
  // A file too short to hold a version and a trailer is damaged too.
  int32_t trailer = 0;
  const bool whole = file->Size() >= 8 && file->Seek(file->Size() - 4) && file->ReadValue(trailer) &&
                     trailer == kStageTrailer;
  DataFileClose(file);
  if (whole) return 1;
  ErrorBoxF("ステージファイル %s が破損しています！", path ? path : "");
  if (owner == StageFileOwner::Game) CloseAfterFailure();
  return 0;
}

void SetStageReaderHook(void (*hook)()) { s_readerHook.store(hook); }

void SetStageLoaderWaitHook(void (*hook)()) { s_loaderWaitHook.store(hook); }

unsigned LoadStageProc(void* /*unused*/) {
  if (auto hook = s_readerHook.load()) hook();
  // The file is read into a new stage, so that what an older file does not store takes the
  // defaults, never the previous stage's values, and so that a failed read leaves g_StageData as
  // it was. The new stage takes g_StageData's place only when it read whole.
  auto loaded = std::make_unique<cStageData>();
  s_strLoadFailure.clear();
  {
    cStageReadQuitScope readScope(*loaded);
    if (!loaded->Load(g_StageData.m_strPath.c_str(), kStageOrigin)) {
      s_strLoadFailure = ReadFailureReason(g_StageData.m_strPath);
      return 0;
    }
    if (!loaded->HasUsableMapSize()) {
      // The load failure's box follows; the run log says what is wrong with the file.
      if (loaded->m_nWidth < 0 || loaded->m_nHeight < 0)
        ReportLog("ステージファイル %s の大きさ %d × %d マスは正しい大きさではありません",
                  g_StageData.m_strPath.c_str(), loaded->m_nWidth, loaded->m_nHeight);
      else
        ReportLog("ステージファイル %s の大きさ %d × %d マスは大きすぎます（周りの余白と合わせて %lld マスまで）",
                  g_StageData.m_strPath.c_str(), loaded->m_nWidth, loaded->m_nHeight,
                  static_cast<long long>(cStageData::kMaxGridCells));
      s_strLoadFailure = ReadFailureReason(g_StageData.m_strPath);
      return 0;
    }
  }
  loaded->m_strPath = std::move(g_StageData.m_strPath);
  loaded->m_bFindNumbered = g_StageData.m_bFindNumbered;
  loaded->m_bLoadDone = 1;
  std::swap(g_StageData, *loaded);
  s_pDisplacedStage = std::move(loaded);
  return 0;
}

int LoadStageForPlay(const char* name, int findNumbered, cStageData* settingsOut, cCharaData* heroOut,
                     StageFileOwner owner) {
  // A thread that must end starts no reader: the close that ends it may have stopped the readers
  // already. Nothing was attempted, nothing is told.
  if (GameThreadMustEnd()) return 0;
  cStageData& stage = g_StageData;
  stage.m_bFindNumbered = findNumbered;
  std::string path = name ? name : "";
  if (findNumbered) {
    std::string found;
    if (!FindLastNumberedFile(found, path, "stg4", kStageOrigin)) return 0;
    path = found;
  }
  stage.m_strPath = path;
  PathToRelative(stage.m_strPath);
  if (!CheckStageFile(stage.m_strPath.c_str(), owner)) return 0;

  s_pDisplacedStage.reset();
  stage.m_bLoadDone = 0;
  s_strLoadFailure = "no thread could be started to read it";
  if (thLoad.Start(&LoadStageProc, nullptr)) {
    const int abandoned = AbandonedThreadCount();
    if (!WaitForLoadingThread()) {
      // A loading thread that did not stop may still write the stage: leave it alone then.
      if (AbandonedThreadCount() == abandoned) PutBackStage();
      return 0;
    }
  } else if (GameThreadMustEnd()) {
    return 0;  // told to end since the look above: no reader was started
  }
  if (!stage.m_bLoadDone) {
    // A close that began while the file was read stops the reader, which then fails its read: the
    // load is given up, as when the close is seen first, and nothing is told.
    if (GameThreadMustEnd()) {
      PutBackStage();
      return 0;
    }
    if (g_bDataFileTooNew)
      ShowLoadError(stage.m_strPath);
    else
      ErrorBoxF("ステージファイル %s の読み込みに失敗しました！\n(%s)", stage.m_strPath.c_str(),
                s_strLoadFailure.c_str());
    PutBackStage();
    return 0;
  }
  const int hero = stage.FindHero();
  if (hero == -1) {
    ErrorBox("主人公が配置されていないのでプレイできません！");
    if (owner == StageFileOwner::Game) CloseAfterFailure();
    PutBackStage();
    return 0;
  }

  if (settingsOut && settingsOut != &stage) {
    settingsOut->CopyPlaySettings(stage);
    settingsOut->ClearObjects();
  }
  if (heroOut) *heroOut = stage.m_vChara.At(hero);
  s_pDisplacedStage.reset();
  return 1;
}
