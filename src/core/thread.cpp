#include "core/thread.h"

#include <string>
#include <utility>

#include "core/exitstatus.h"
#include "core/log.h"
#include "core/mainwnd.h"
#include "core/text.h"
#include "platform/time/clock.h"
#include "platform/win/messages.h"
#include "platform/win/winapp.h"

cThread thGame;
cThread thPause;
cThread thResult;
cThread thLoad;

namespace {

constexpr int kExitPolls = 200;
constexpr DWORD kFailed = static_cast<DWORD>(-1);

}  // namespace

bool GameThreadMustEnd() {
  MSG quit;
  return ModalLoopsMustEnd() || PeekMessage(&quit, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE);
}

bool WaitUnlessEnding(const std::function<bool()>& done) {
  for (;;) {
    if (done()) return true;
    if (GameThreadMustEnd()) return false;
    Sleep(1);
  }
}

void ReportUncaughtThreadErrors() {
  SetThreadFailureHandler([](const char* what) {
    const std::string text =
        StrPrintf("a thread ended on an error it did not catch: %s", what ? what : "an exception of unknown type");
    ReportLog("%s", text.c_str());
    TellFailure(text.c_str());
    CloseAfterFailure();
  });
}

cThread::~cThread() { Exit(); }

cThread::Held cThread::Hold() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  Held held;
  if (m_hThread && DuplicateHandle(m_hThread, &held.handle)) {
    held.start = m_nStarts;
    held.id = m_dwThreadId.load();
  }
  return held;
}

void cThread::Release(const Held& held) {
  HTHREAD thread = nullptr;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_nStarts == held.start) std::swap(thread, m_hThread);
  }
  if (thread) CloseHandle(thread);
  CloseHandle(held.handle);
}

int cThread::Start(ThreadProc proc, void* arg) {
  if (!proc) return 0;
  ReportUncaughtThreadErrors();
  // A thread that must end starts none. Its own quit message is looked for before the lock (the
  // look is a safe point, where the thread may be held suspended); the program's end is looked at
  // under it, as the close looks at the object after the end has begun.
  MSG quit;
  if (PeekMessage(&quit, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE)) return 0;
  std::lock_guard<std::mutex> lock(m_mutex);
  if (ModalLoopsMustEnd()) return 0;
  if (m_hThread) {
    // Never lose hold of a running thread: it could no longer be stopped.
    if (WaitForSingleObject(m_hThread, 0) == WAIT_TIMEOUT) return 0;
    CloseHandle(m_hThread);
    m_hThread = nullptr;
  }
  DWORD id = 0;
  HTHREAD h = BeginThread(proc, arg, &id);
  if (!h) return 0;
  ++m_nStarts;
  m_dwThreadId = id;
  m_hThread = h;
  return 1;
}

bool cThread::HeldByCaller(const Held& held) {
  if (held.id != GetCurrentThreadId()) return false;
  CloseHandle(held.handle);
  return true;
}

void cThread::Wait(bool (*quitWhen)()) {
  const Held held = Hold();
  if (!held.handle || HeldByCaller(held)) return;
  while (WaitForSingleObject(held.handle, 0) == WAIT_TIMEOUT) {
    if (quitWhen && quitWhen()) PostThreadMessage(held.id, WM_QUIT, 0, 0);
    Sleep(1);
  }
  Release(held);
}

bool cThread::Suspend() {
  return OnHeld(true, [](HTHREAD thread) { return SuspendThread(thread) != kFailed; });
}

bool cThread::Resume() {
  return OnHeld(true, [](HTHREAD thread) { return ResumeThread(thread) != kFailed; });
}

bool cThread::Holds() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_hThread != nullptr;
}

bool cThread::HasEnded(DWORD waitMs) const {
  return OnHeld(true, [waitMs](HTHREAD thread) { return WaitForSingleObject(thread, waitMs) != WAIT_TIMEOUT; });
}

bool cThread::Parked() const { return OnHeld(false, &ThreadParked); }

void cThread::Exit() {
  const Held held = Hold();
  if (!held.handle) return;
  if (HeldByCaller(held)) {
    // A thread that ends its own object (the display lost, noticed on it) cannot wait for its own
    // end: it is asked to quit, and its caller ends the program.
    PostThreadMessage(held.id, WM_QUIT, 0, 0);
    return;
  }
  // Clear every suspension, not only one, so that the thread can take the quit message.
  for (DWORD previous = ResumeThread(held.handle); previous != kFailed && previous > 1;)
    previous = ResumeThread(held.handle);
  DebugLog("Exit A");
  PostThreadMessage(held.id, WM_QUIT, 0, 0);
  DebugLog("Exit B");
  DebugLog("Exit C");
  for (int polls = 0; WaitForSingleObject(held.handle, 0) == WAIT_TIMEOUT;) {
    Sleep(1);
    PostThreadMessage(held.id, WM_QUIT, 0, 0);
    if (++polls >= kExitPolls) {
      AbandonThread(held.handle);
      DebugLog("Exit abandoned");
      break;
    }
  }
  DebugLog("Exit D");
  Release(held);
  DebugLog("Exit E");
}
