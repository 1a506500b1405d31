/*
 * Passes the game thread's sound, music and file requests to the main window through
 * SendToMainWindow. The file requests first clear a done flag, then block in WaitUnlessEnding
 * until the window thread sets that flag.
 */
#include "scenes/requests.h"

#include "gamedata/replay.h"
#include "gamedata/systemswitches.h"
#include "platform/time/clock.h"
#include "platform/win/keys.h"
#include "platform/win/messages.h"
#include "scenes/app.h"
#include "core/mainwnd.h"
#include "core/thread.h"

bool SendToMainWindow(UINT msg, WPARAM wParam, LPARAM lParam) {
  return !GameThreadMustEnd() && TrySendMessage(g_hMainWnd, msg, wParam, lParam, nullptr);
}

int g_nStageBgm = 0;
int g_bStageBgmLoop = 0;

void PlaySystemSound(int sound) { SendToMainWindow(WMU_PLAYSOUND, static_cast<WPARAM>(sound)); }

void PlayDataSound(int16_t sound) {
  if (sound == 0) return;
  SendToMainWindow(WMU_PLAYSOUND, static_cast<WPARAM>(sound + 16));
}

void RequestStageBgm(int music, int loop) {
  g_bStageBgmLoop = loop;
  SendToMainWindow(WMU_CHANGEBGM, 4, static_cast<LPARAM>(music));
}

std::atomic<int> g_bRequestDone{0};
std::atomic<int> g_bRequestResult{0};
std::atomic<int> g_bNameEntryDone{0};
int g_nReplayKeyWait = 0;

int CheckReplaySaveKey() {
  if (cApp::m_nPlayMode == 4 || !ReplayRecordingOn()) return 0;
  // The wait counts down only on calls that get past the first test, so the 60-frame gap is
  // measured in such calls.
  if (g_nReplayKeyWait > 0) --g_nReplayKeyWait;
  int request;
  const cReplayData* record;
  // F1 is tested first, so holding both keys saves the current recording.
  if (GetAsyncKeyState(VK_F1) & 0x8000) {
    request = 0;
    record = &g_ReplayData;
  } else if (GetAsyncKeyState(VK_F2) & 0x8000) {
    request = 1;
    record = &g_PrevReplayData;
  } else {
    return 0;
  }
  // An empty recording refuses the save and plays the refusal sound at most once every 60 calls,
  // however long the key is held.
  if (record->m_vDir.empty()) {
    if (g_nReplayKeyWait <= 0) {
      PlaySystemSound(3);
      g_nReplayKeyWait = 60;
    }
    return 0;
  }
  PlaySystemSound(1);
  SendRequestAndWait(WMU_SAVEREPLAY, g_bRequestDone, static_cast<WPARAM>(request));
  return 1;
}

bool SendRequestAndWait(UINT msg, std::atomic<int>& done, WPARAM wParam) {
  // Cleared before sending, so a flag left set by an earlier request cannot end this wait at once.
  done = 0;
  if (!SendToMainWindow(msg, wParam)) return false;
  return WaitUnlessEnding([&done] { return done != 0; });
}

int RequestReplayLoad() {
  // Cleared first, so a request that is never served reads as nothing loaded.
  g_bRequestResult = 0;
  if (!SendRequestAndWait(WMU_OPENREPLAY, g_bRequestDone)) return 0;
  return g_bRequestResult != 0;
}
