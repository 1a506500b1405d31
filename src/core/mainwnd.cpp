#include "core/mainwnd.h"

#include <atomic>

#include "core/exitstatus.h"
#include "platform/win/messages.h"

HWND g_hMainWnd = nullptr;

namespace {
std::atomic<bool> g_runFailed{false};
}

void MarkRunFailed() { g_runFailed.store(true); }
bool RunFailed() { return g_runFailed.load(); }
void ResetRunFailed() { g_runFailed.store(false); }

void CloseAfterFailure() {
  MarkRunFailed();
  PostMessage(g_hMainWnd, WM_CLOSE, 0, 0);
}
