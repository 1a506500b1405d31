#include "platform/win/winapp.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <map>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "platform/video/window.h"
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

struct MutexFile {
  int fd = -1;
  bool owned = false;
  dev_t dev = 0;
  ino_t ino = 0;
};

// The processes holding a whole-file lock on the file, from the kernel's own list of locks.
std::vector<pid_t> LockHolders(const MutexFile& m) {
  std::vector<pid_t> holders;
  std::ifstream locks("/proc/locks");
  char want[64];
  std::snprintf(want, sizeof want, "%02x:%02x:%llu", major(m.dev), minor(m.dev),
                static_cast<unsigned long long>(m.ino));
  std::string line;
  while (std::getline(locks, line)) {
    // "1: FLOCK  ADVISORY  WRITE 4242 08:01:1234 0 EOF"; waiters are marked "->" and hold nothing.
    char kind[16] = {}, dev[64] = {};
    int pid = 0;
    if (line.find("->") != std::string::npos) continue;
    if (std::sscanf(line.c_str(), "%*d: %15s %*s %*s %d %63s", kind, &pid, dev) != 3) continue;
    if (std::strcmp(kind, "FLOCK") == 0 && std::strcmp(dev, want) == 0 && pid > 0) holders.push_back(pid);
  }
  return holders;
}

// The record a holder of the lock keeps inside the folder it has locked, so that any copy of this
// program, wherever it was installed, can be told from another program holding the lock: the holder's
// process id and the start time the kernel gives that process. It is believed only of a process that
// holds the lock now, started at that time and runs this program, so a stale, copied or planted record
// names nobody.
constexpr const char* kHolderRecord = ".player-lock-holder";
constexpr const char* kHolderRecordTemp = ".player-lock-holder.new";
constexpr size_t kHolderRecordMax = 128;

// The kernel's start time of the process, in clock ticks since boot; 0 when it has none.
unsigned long long ProcessStartTime(pid_t pid) {
  const std::vector<std::string> fields = ProcessStatFields(pid);
  constexpr size_t kStartTime = 22 - 3;  // the stat's 22nd field
  return fields.size() > kStartTime ? std::strtoull(fields[kStartTime].c_str(), nullptr, 10) : 0;
}

std::string HolderRecordText(pid_t pid) {
  char text[kHolderRecordMax];
  std::snprintf(text, sizeof text, "player lock holder\npid %d\nstart %llu\n", static_cast<int>(pid),
                ProcessStartTime(pid));
  return text;
}

// Written beside the record and renamed over it: a link, a second name of another file or a pipe
// planted at the record's name is replaced, never written through.
void WriteHolderRecord(const MutexFile& m) {
  unlinkat(m.fd, kHolderRecordTemp, 0);
  const int fd = openat(m.fd, kHolderRecordTemp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return;  // a read-only folder: the holder plays, but a later start cannot ask it to close
  const std::string text = HolderRecordText(getpid());
  const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(fd);
  if (!written || renameat(m.fd, kHolderRecordTemp, m.fd, kHolderRecord) != 0) unlinkat(m.fd, kHolderRecordTemp, 0);
}

void RemoveHolderRecord(const MutexFile& m) {
  // Only a regular file that is this process's record: while the lock is held nobody else writes one.
  const int fd = openat(m.fd, kHolderRecord, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  char buf[kHolderRecordMax];
  struct stat st{};
  const ssize_t n = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? read(fd, buf, sizeof buf) : -1;
  close(fd);
  if (n > 0 && std::string(buf, static_cast<size_t>(n)) == HolderRecordText(getpid())) unlinkat(m.fd, kHolderRecord, 0);
}

// Whether two open files hold the same bytes.
bool SameBytes(int a, int b) {
  std::vector<char> x(1 << 16), y(1 << 16);
  for (off_t at = 0;;) {
    const ssize_t n = pread(a, x.data(), x.size(), at);
    if (n < 0 || pread(b, y.data(), static_cast<size_t>(n), at) != n) return false;
    if (n == 0) return true;
    if (std::memcmp(x.data(), y.data(), static_cast<size_t>(n)) != 0) return false;
    at += n;
  }
}

// Whether the process runs this program: its executable is the file this process runs, or a copy of
// that file byte for byte (the player installed in another place). A record can name any process
// that holds the folder's lock (flock(1), a backup tool, ...), and only a copy of this program takes
// the close request as one: to any other program it is a signal that ends it. The executable of a
// process of another user cannot be opened, so such a process is never taken for a copy.
bool RunsThisProgram(pid_t pid) {
  const int theirs = open(("/proc/" + std::to_string(pid) + "/exe").c_str(), O_RDONLY | O_CLOEXEC);
  const int ours = open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
  struct stat a{}, b{};
  const bool same = theirs >= 0 && ours >= 0 && fstat(theirs, &a) == 0 && fstat(ours, &b) == 0 &&
                    S_ISREG(a.st_mode) && S_ISREG(b.st_mode) &&
                    ((a.st_dev == b.st_dev && a.st_ino == b.st_ino) ||
                     (a.st_size == b.st_size && SameBytes(theirs, ours)));
  if (theirs >= 0) close(theirs);
  if (ours >= 0) close(ours);
  return same;
}

// The process that the folder's record names, when it holds the lock now, is the process that wrote
// the record and runs this program; 0 otherwise.
pid_t RecordedHolder(const MutexFile& m, const std::vector<pid_t>& holders) {
  const int fd = openat(m.fd, kHolderRecord, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return 0;
  char buf[kHolderRecordMax];
  struct stat st{};
  const ssize_t n = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? read(fd, buf, sizeof buf - 1) : -1;
  close(fd);
  if (n <= 0) return 0;
  buf[n] = 0;
  int pid = 0;
  unsigned long long start = 0;
  if (std::sscanf(buf, "player lock holder\npid %d\nstart %llu\n", &pid, &start) != 2 || pid <= 0 || start == 0)
    return 0;
  for (pid_t holder : holders)
    if (holder == pid && ProcessStartTime(pid) == start && RunsThisProgram(pid)) return pid;
  return 0;
}

// Close requests: the signal handler only writes a byte into a pipe; a thread turns it into WM_CLOSE.
// The first signal is a later start's request; the session's ways of ending a program (kill and
// shutdown, Ctrl+C, the terminal closed) are close requests too, and a second one of those ends the
// process at once.
constexpr int kEndingSignals[] = {SIGUSR1, SIGTERM, SIGINT, SIGHUP};
constexpr int kCloseSignal = kEndingSignals[0];
constexpr auto kSessionSignals = std::span(kEndingSignals).subspan<1>();
// How long a close asked for by the session may take before the process ends without it.
constexpr int kSessionCloseLimitMs = 15000;
std::atomic<int> g_requestPipe{-1};
std::atomic<bool> g_closeRequested{false};
std::atomic<bool> g_sessionEnding{false};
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

// The process ends without the close, which did not come in time. The statics stay, as other threads
// may still use them.
[[noreturn]] void EndWithoutClose(const char* why) {
  std::fprintf(stderr, "player: %s\n", why);
  std::fflush(nullptr);
  std::_Exit(EXIT_FAILURE);
}

void ServeCloseRequests(int fd) {
  char c;
  for (;;) {
    // Waited for in poll, which a sanitizer counts as a blocking call, so that a signal taken by this
    // thread has its handler run at once there too.
    pollfd p{fd, POLLIN, 0};
    const int ready = poll(&p, 1, g_sessionEnding ? kSessionCloseLimitMs : -1);
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) EndWithoutClose("the close asked for by the session did not end the program in time");
    ssize_t n = read(fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || c == 'q') return;
    if (c == 't' && !g_sessionEnding) {
      g_sessionEnding = true;
      // A box of the system holds the window thread until it is answered: it is ended unanswered.
      msgbox::EndSystemBoxes();
    }
    g_closeRequested = true;
    std::lock_guard<std::mutex> lock(g_listenMutex);
    if (g_listenWindow) PostMessage(g_listenWindow, WM_CLOSE, 0, 0);
    else g_requestWaiting = true;
  }
}

}  // namespace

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

HANDLE CreateMutexA(void*, BOOL, const char*) {
  // The lock is taken on the game folder itself, opened as a folder: there is no file that could be
  // planted, linked or shared in its place, and two paths to one folder meet at one lock.
  int fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  struct stat st{};
  if (fd < 0 || fstat(fd, &st) != 0) {
    const int saved = errno;
    if (fd >= 0) close(fd);
    errno = saved;
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  auto* m = new MutexFile{fd, false, st.st_dev, st.st_ino};
  if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
    m->owned = true;
    WriteHolderRecord(*m);
    SetLastError(0);
    return m;
  }
  if (errno == EWOULDBLOCK) {
    SetLastError(ERROR_ALREADY_EXISTS);
    return m;
  }
  // The folder's file system takes no such lock (some network file systems): no lock can be had.
  const int saved = errno;
  close(fd);
  delete m;
  errno = saved;
  SetLastError(ERROR_ACCESS_DENIED);
  return nullptr;
}

BOOL ReleaseMutex(HANDLE mutex) {
  auto* m = static_cast<MutexFile*>(mutex);
  if (!m || !m->owned) return FALSE;
  RemoveHolderRecord(*m);
  flock(m->fd, LOCK_UN);
  m->owned = false;
  return TRUE;
}

BOOL CloseMutexHandle(HANDLE mutex) {
  auto* m = static_cast<MutexFile*>(mutex);
  if (!m) return FALSE;
  if (m->owned) RemoveHolderRecord(*m);
  close(m->fd);  // also lets go of a lock still held
  delete m;
  return TRUE;
}

DWORD MutexOwnerProcessId(HANDLE mutex) {
  auto* m = static_cast<MutexFile*>(mutex);
  if (!m || m->owned) return 0;
  const pid_t pid = RecordedHolder(*m, LockHolders(*m));
  return pid != getpid() ? static_cast<DWORD>(pid) : 0;
}

BOOL CloseMutexOwner(HANDLE mutex, DWORD pid, DWORD waitMs) {
  auto* m = static_cast<MutexFile*>(mutex);
  if (!m || pid == 0) return FALSE;
  // The process is held by a descriptor, then asked again whether it is the copy that holds the
  // folder, and the request goes through that descriptor: it reaches the process found now, never one
  // that took the number after it ended. (A kernel without such descriptors gets the number.)
  const int process = static_cast<int>(syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
  if (process < 0 && errno != ENOSYS) return FALSE;
  const bool asked = MutexOwnerProcessId(mutex) == pid &&
                     (process >= 0 ? syscall(SYS_pidfd_send_signal, process, kCloseSignal, nullptr, 0) == 0
                                   : kill(static_cast<pid_t>(pid), kCloseSignal) == 0);
  if (process >= 0) close(process);
  if (!asked) return FALSE;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  for (;;) {
    if (flock(m->fd, LOCK_EX | LOCK_NB) == 0) {
      m->owned = true;
      WriteHolderRecord(*m);
      return TRUE;
    }
    if (std::chrono::steady_clock::now() >= end) return FALSE;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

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

std::span<const int> EndingSignals() { return kEndingSignals; }

bool CloseWasRequested() { return g_closeRequested; }

bool SessionEndRequested() { return g_sessionEnding; }

bool ModalLoopsMustEnd() { return ShutdownBegun() || g_sessionEnding || x11watch::WindowDestroyed(); }
