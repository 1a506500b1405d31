#include "platform/win/winapp.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <map>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "platform/video/window.h"
#include "platform/video/x11refusal.h"
#include "platform/video/x11watch.h"
#include "platform/win/msgbox.h"

namespace {

thread_local DWORD t_lastError = 0;

std::mutex g_classMutex;
std::map<std::string, WNDPROC>& Classes() {
  static std::map<std::string, WNDPROC> classes;
  return classes;
}

std::atomic<void (*)()> g_pump{nullptr};

// Close requests: the signal handler only writes a byte into a pipe; a thread turns it into WM_CLOSE.
// The first signal is a later start's request; the session's ways of ending a program (kill and
// shutdown, Ctrl+C, the terminal closed) are close requests too, and a second one of those ends the
// process at once.
constexpr int kEndingSignals[] = {SIGUSR1, SIGTERM, SIGINT, SIGHUP};
constexpr int kCloseSignal = kEndingSignals[0];
constexpr auto kSessionSignals = std::span(kEndingSignals).subspan<1>();
// How long a close asked for by the session or by a later start may take before the process ends
// without it.
constexpr int kSessionCloseLimitMs = 15000;
// How long one call that waits on another program may hold its thread, once a close was asked for,
// before the process ends without the close: that program does not answer (a display that took the
// connection and says nothing, a window manager that is stopped). A start held so has nothing to
// save; later the close would have saved the window's place, which it cannot reach either. And how
// often the listener looks meanwhile.
constexpr int kHeldLimitMs = 2000;
constexpr int kHeldLookMs = 50;
// The calls that wait on another program, one a thread at most (the outermost of its waits), each
// numbered as it begins: a number that stays is one call that lasts, where calls that follow each
// other have numbers of their own. Each wait underway holds a slot of its own (its number, 0 for a
// free slot, and what it waits on), so that one thread's wait that ends leaves another's as it is; a
// thread that found none free would wait unwatched, but far fewer threads than slots ever wait at once.
struct OtherWaitSlot {
  std::atomic<uint64_t> number{0};
  std::atomic<const char*> what{""};
};
OtherWaitSlot g_otherWaits[16];
std::atomic<uint64_t> g_otherWaitsBegun{0};
thread_local int t_otherWaitDepth = 0;
thread_local OtherWaitSlot* t_otherWait = nullptr;  // the slot of the thread's wait underway

// The wait underway that began first (its number, 0 when none) and what it waits on.
uint64_t OldestOtherWait(const char** what) {
  uint64_t oldest = 0;
  for (OtherWaitSlot& slot : g_otherWaits) {
    const uint64_t number = slot.number.load();
    if (number != 0 && (oldest == 0 || number < oldest)) {
      oldest = number;
      *what = slot.what.load();
    }
  }
  return oldest;
}
std::atomic<int> g_requestPipe{-1};
std::atomic<bool> g_closeRequested{false};
std::atomic<bool> g_sessionEnding{false};  // the session or a later start asked the program to end
std::mutex g_listenMutex;
HWND g_listenWindow = nullptr;
bool g_requestWaiting = false;
std::thread g_listener;
int g_pipe[2] = {-1, -1};

void OnCloseSignal(int) {
  const int saved = errno;
  const int fd = g_requestPipe.load();
  const char c = 'c';
  if (fd >= 0) {
    [[maybe_unused]] const ssize_t written = write(fd, &c, 1);  // a full pipe holds requests enough
  }
  errno = saved;
}

void OnSessionSignal(int) {
  const int saved = errno;
  struct sigaction action{};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  for (int sig : kSessionSignals) sigaction(sig, &action, nullptr);
  const int fd = g_requestPipe.load();
  const char c = 't';
  if (fd >= 0) {
    [[maybe_unused]] const ssize_t written = write(fd, &c, 1);
  }
  errno = saved;
}

void SetSessionSignals(void (*handler)(int)) {
  struct sigaction action{};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int sig : kSessionSignals) sigaction(sig, &action, nullptr);
}

// The process ends without the close, which did not come in time or cannot come, with a line that says
// why and `status`. The statics stay, as other threads may still use them.
std::atomic<void (*)()> g_endWithoutClose{nullptr};

[[noreturn]] void EndWithoutClose(const std::string& why, int status) {
  if (void (*handler)() = g_endWithoutClose.load()) handler();
  std::fflush(nullptr);
  // Standard error may be held aside while SDL reaches for the display.
  const std::string line = "player: " + why + "\n";
  [[maybe_unused]] const ssize_t written = write(x11refusal::StandardErrorAsGiven(), line.data(), line.size());
  std::_Exit(status);
}

void ServeCloseRequests(int fd) {
  using Clock = std::chrono::steady_clock;
  char c;
  // Since the last close asked for: when it came, and the wait on another program seen holding its
  // thread, since when.
  Clock::time_point askedAt;
  uint64_t heldBy = 0;
  Clock::time_point heldSince;
  for (;;) {
    // Waited for in poll, which a sanitizer counts as a blocking call, so that a signal taken by this
    // thread has its handler run at once there too.
    pollfd p{fd, POLLIN, 0};
    const int ready = poll(&p, 1, g_sessionEnding ? kHeldLookMs : -1);
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) {
      const Clock::time_point now = Clock::now();
      if (now - askedAt >= std::chrono::milliseconds(kSessionCloseLimitMs))
        EndWithoutClose("the close that was asked for did not end the program in time", EXIT_FAILURE);
      // The oldest wait underway: one that lasts stays the oldest until it ends.
      const char* what = "";
      const uint64_t wait = OldestOtherWait(&what);
      if (wait == 0 || wait != heldBy) {
        heldBy = wait;
        heldSince = now;
      } else if (now - heldSince >= std::chrono::milliseconds(kHeldLimitMs)) {
        // Another program holds a thread in a call that does not return, and the close cannot come: the
        // process ends as that close would have ended it.
        EndWithoutClose(std::string(what) + " does not answer: the program ends as asked, without its close",
                        EXIT_SUCCESS);
      }
      continue;
    }
    askedAt = Clock::now();
    ssize_t n = read(fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || c == 'q') return;
    // A request of the session or of a later start ends the program as its close button would, and
    // what it shows: the modal loops end (a box that the window thread waits on would hold the close
    // until it was answered), and a box of the system is ended unanswered.
    if (!g_sessionEnding) {
      g_sessionEnding = true;
      msgbox::EndSystemBoxes();
    }
    g_closeRequested = true;
    std::lock_guard<std::mutex> lock(g_listenMutex);
    if (g_listenWindow) PostMessage(g_listenWindow, WM_CLOSE, 0, 0);
    else g_requestWaiting = true;
  }
}

}  // namespace

void SetEndWithoutCloseHandler(void (*handler)()) { g_endWithoutClose.store(handler); }

WaitOnAnotherProgram::WaitOnAnotherProgram(const char* what) {
  if (t_otherWaitDepth++ > 0) return;
  const uint64_t number = ++g_otherWaitsBegun;
  for (OtherWaitSlot& slot : g_otherWaits) {
    uint64_t free = 0;
    // The slot is taken first and named after: a look between the two sees the wait by another's name
    // for that moment, and the same number stays the same wait.
    if (slot.number.compare_exchange_strong(free, number)) {
      slot.what.store(what);
      t_otherWait = &slot;
      return;
    }
  }
}

WaitOnAnotherProgram::~WaitOnAnotherProgram() {
  if (--t_otherWaitDepth > 0 || !t_otherWait) return;
  t_otherWait->number.store(0);
  t_otherWait = nullptr;
}

ATOM RegisterClassExA(const WNDCLASSEXA* wc) {
  if (!wc || !wc->lpszClassName || !*wc->lpszClassName || !wc->lpfnWndProc) {
    SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
    return 0;
  }
  std::lock_guard<std::mutex> lock(g_classMutex);
  auto& classes = Classes();
  if (classes.count(wc->lpszClassName)) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  classes[wc->lpszClassName] = wc->lpfnWndProc;
  return static_cast<ATOM>(classes.size());
}

void UnregisterClassesStandIn() {
  std::lock_guard<std::mutex> lock(g_classMutex);
  Classes().clear();
}

HWND CreateWindowExA(DWORD, const char* className, const char*, DWORD style, int x, int y, int width,
                     int height, HWND, HANDLE, HINSTANCE, void*) {
  WNDPROC proc = nullptr;
  {
    std::lock_guard<std::mutex> lock(g_classMutex);
    auto it = Classes().find(className ? className : "");
    if (it != Classes().end()) proc = it->second;
  }
  if (!proc) {
    SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
    return nullptr;
  }
  HWND hwnd = CreateWindowStandIn(className);
  // The window has no frame of its own: its outer size is its client area.
  video::SetWindowClient(hwnd, x, y, width, height);
  SetWindowLongA(hwnd, GWL_STYLE, static_cast<LONG>(style));
  SetWindowProcStandIn(hwnd, proc);
  if (proc(hwnd, WM_CREATE, 0, 0) == -1) {
    DestroyWindowStandIn(hwnd);
    return nullptr;
  }
  return hwnd;
}

BOOL DestroyWindow(HWND hwnd) {
  if (!IsWindow(hwnd)) return FALSE;
  if (WNDPROC proc = GetWindowProcStandIn(hwnd)) proc(hwnd, WM_DESTROY, 0, 0);
  DestroyWindowStandIn(hwnd);
  return TRUE;
}

LRESULT DispatchMessageA(const MSG* msg) {
  if (!msg || !msg->hwnd) return 0;
  WNDPROC proc = GetWindowProcStandIn(msg->hwnd);
  return proc ? proc(msg->hwnd, msg->message, msg->wParam, msg->lParam) : 0;
}

BOOL TranslateMessage(const MSG* msg) { return msg != nullptr; }

LRESULT DefWindowProcA(HWND, UINT, WPARAM, LPARAM) { return 0; }

void PostQuitMessage(int exitCode) {
  PostThreadMessage(GetCurrentThreadId(), WM_QUIT, static_cast<WPARAM>(exitCode), 0);
}

void SetWindowPumpHook(void (*pump)()) { g_pump.store(pump); }

void RunWindowPumpHook() {
  if (auto pump = g_pump.load()) pump();
}

BOOL WaitMessage() {
  MSG m;
  for (;;) {
    RunWindowPumpHook();
    if (PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE)) return TRUE;
    // Short waits, so that the display's events are turned into messages while nothing else comes.
    WaitMessageTimeout(g_pump.load() ? 10 : ~0u);
  }
}

DWORD GetLastError() { return t_lastError; }
void SetLastError(DWORD error) { t_lastError = error; }

void IgnoreFileSizeLimitSignal() { signal(SIGXFSZ, SIG_IGN); }

void ListenForCloseRequests(HWND hwnd) {
  std::lock_guard<std::mutex> lock(g_listenMutex);
  g_listenWindow = hwnd;
  if (hwnd && g_requestWaiting) {
    g_requestWaiting = false;
    PostMessage(hwnd, WM_CLOSE, 0, 0);
  }
  if (g_listener.joinable()) return;
  if (pipe2(g_pipe, O_CLOEXEC) != 0) return;
  fcntl(g_pipe[1], F_SETFL, O_NONBLOCK);
  g_closeRequested = false;
  g_requestPipe = g_pipe[1];
  struct sigaction action{};
  action.sa_handler = &OnCloseSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(kCloseSignal, &action, nullptr);
  g_sessionEnding = false;
  SetSessionSignals(&OnSessionSignal);
  g_listener = std::thread(&ServeCloseRequests, g_pipe[0]);
}

std::vector<std::string> ProcessStatFields(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  std::getline(in, stat);
  // The name in parentheses may hold spaces and parentheses: the fields go on after the last one.
  const size_t close = stat.rfind(')');
  std::vector<std::string> fields;
  if (close == std::string::npos) return fields;
  std::istringstream rest(stat.substr(close + 1));
  for (std::string field; rest >> field;) fields.push_back(field);
  return fields;
}

void WaitLeavingSignalsToOthers(const std::function<void()>& wait) {
  sigset_t served, before;
  sigemptyset(&served);
  if (g_requestPipe.load() >= 0)
    for (int sig : kEndingSignals) sigaddset(&served, sig);
  pthread_sigmask(SIG_BLOCK, &served, &before);
  wait();
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

void StopCloseRequests() {
  std::thread listener;
  {
    std::lock_guard<std::mutex> lock(g_listenMutex);
    g_listenWindow = nullptr;
    g_requestWaiting = false;
    if (!g_listener.joinable()) return;
    // A late request is ignored rather than ending the process as the signal would by default.
    signal(kCloseSignal, SIG_IGN);
    // The session's signals end the process as they do by default: nothing is left to close.
    SetSessionSignals(SIG_DFL);
    g_requestPipe = -1;
    const char q = 'q';
    [[maybe_unused]] const ssize_t written = write(g_pipe[1], &q, 1);
    listener = std::move(g_listener);
  }
  listener.join();
  close(g_pipe[0]);
  close(g_pipe[1]);
  g_pipe[0] = g_pipe[1] = -1;
}

int CloseRequestSignal() { return kCloseSignal; }

std::span<const int> EndingSignals() { return kEndingSignals; }

bool CloseWasRequested() { return g_closeRequested; }

bool SessionEndRequested() { return g_sessionEnding; }

bool ModalLoopsMustEnd() { return ShutdownBegun() || g_sessionEnding || x11watch::WindowDestroyed(); }
