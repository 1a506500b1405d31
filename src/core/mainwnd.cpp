/*
 * Keeps two flags shared by all threads, whether the run failed and whether a failure was already
 * told on standard error, and writes failure text there as one line. CloseAfterFailure marks the
 * run failed and posts WM_CLOSE to g_hMainWnd; a text it is given is written only if no failure
 * was told before.
 */
#include "core/mainwnd.h"

#include <atomic>
#include <cstdio>
#include <string>

#include "core/exitstatus.h"
#include "platform/win/messages.h"

HWND g_hMainWnd = nullptr;

namespace {
std::atomic<bool> g_runFailed{false};
std::atomic<bool> g_failureTold{false};

// A box's text of several lines goes on one: each break between lines, however many lines it ends,
// becomes a space.
void WriteFailureLine(const char* text) {
  std::string line;
  bool broken = false;
  for (const char* c = text ? text : ""; *c; ++c) {
    if (*c == '\n' || *c == '\r') {
      broken = true;
      continue;
    }
    // "a\r\nb" gives "a b"; breaks before any text add no space, and a space already there is not
    // doubled.
    if (broken && !line.empty() && line.back() != ' ') line += ' ';
    broken = false;
    line += *c;
  }
  std::fprintf(stderr, "player: %s\n", line.c_str());
  std::fflush(stderr);
}
}  // namespace

void MarkRunFailed() { g_runFailed.store(true); }
bool RunFailed() { return g_runFailed.load(); }
void ResetRunFailed() {
  g_runFailed.store(false);
  g_failureTold.store(false);
}

void TellFailure(const char* text) {
  g_failureTold.store(true);
  WriteFailureLine(text);
}

void TellFailureOnce(const char* text) {
  if (!g_failureTold.exchange(true)) WriteFailureLine(text);
}

bool FailureTold() { return g_failureTold.load(); }

void GameWentOn() {
  // A failed run stays told, so later failures do not print again through TellFailureOnce.
  if (!g_runFailed.load()) g_failureTold.store(false);
}

void CloseAfterFailure(const char* what) {
  if (what) TellFailureOnce(what);
  MarkRunFailed();
  PostMessage(g_hMainWnd, WM_CLOSE, 0, 0);
}
