#include "platform/win/msgbox.h"

#include <SDL.h>
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <vector>

#include "platform/text/cp932.h"
#include "platform/win/winapp.h"

namespace {

struct BoxState {
  std::mutex mutex;
  bool headless = false;
  std::deque<int> answers;
  std::vector<MessageBoxRecord> records;
  std::function<int(HWND, const char*, const char*, UINT)> router;
};

std::atomic<int> g_systemBoxes{0};
std::atomic<msgbox::ModalNotice> g_modalNotice{nullptr};
pid_t g_boxParent = 0;
// Shared with the box's process: set there when the box ended without an answer because its window
// or its display failed (another program destroyed the window, the display went away).
std::atomic<bool>* g_boxLost = nullptr;

void BoxProcessLost() {
  if (g_boxLost) g_boxLost->store(true);
  _exit(EXIT_FAILURE);
}

// SDL shows a box of the system in a process of its own, forked from the thread that asks and waited
// for there. That process takes the session's signals as any process does (this program's handlers
// would only pass them on to this one), ends when this process ends (it would keep its window, and
// the game folder's lock, after the program), and ends at once when the program is closing already.
// When its window or display fails, the display library ends it through exit(), whose clean-up
// belongs to this program's threads, which it has not: it ends at once there, saying nothing.
void BoxProcessStarts() {
  if (g_systemBoxes.load() == 0) return;  // no box is being shown: not SDL's fork
  struct sigaction action{};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigset_t taken;
  sigemptyset(&taken);
  for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGUSR1}) {
    sigaction(sig, &action, nullptr);
    sigaddset(&taken, sig);
  }
  sigprocmask(SIG_UNBLOCK, &taken, nullptr);  // the asking thread had left them to others
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != g_boxParent || ModalLoopsMustEnd()) _exit(EXIT_FAILURE);
  const int quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (quiet >= 0) dup2(quiet, STDERR_FILENO);
  std::atexit(&BoxProcessLost);
}

// The processes this one started: only SDL's boxes, as the program starts none of its own.
std::vector<pid_t> ChildProcesses() {
  std::vector<pid_t> children;
  DIR* proc = opendir("/proc");
  if (!proc) return children;
  const pid_t self = getpid();
  while (const dirent* entry = readdir(proc)) {
    char* end = nullptr;
    const long pid = std::strtol(entry->d_name, &end, 10);
    if (pid <= 0 || *end) continue;
    const std::vector<std::string> fields = ProcessStatFields(static_cast<int>(pid));
    if (fields.size() > 1 && std::strtol(fields[1].c_str(), nullptr, 10) == self)  // the parent's pid
      children.push_back(static_cast<pid_t>(pid));
  }
  closedir(proc);
  return children;
}

BoxState& St() {
  static BoxState* s = new BoxState;
  return *s;
}

int FirstButton(UINT type) {
  switch (type & MB_TYPEMASK) {
    case MB_ABORTRETRYIGNORE: return IDABORT;
    case MB_YESNOCANCEL:
    case MB_YESNO: return IDYES;
    case MB_RETRYCANCEL: return IDRETRY;
    default: return IDOK;
  }
}

}  // namespace

namespace msgbox {

void SetHeadless(bool headless) {
  std::lock_guard<std::mutex> lock(St().mutex);
  St().headless = headless;
}

bool IsHeadless() {
  std::lock_guard<std::mutex> lock(St().mutex);
  return St().headless;
}

void PushAnswer(int answer) {
  std::lock_guard<std::mutex> lock(St().mutex);
  St().answers.push_back(answer);
}

std::vector<MessageBoxRecord> TakeRecords() {
  std::lock_guard<std::mutex> lock(St().mutex);
  std::vector<MessageBoxRecord> out;
  out.swap(St().records);
  return out;
}

void Reset() {
  std::lock_guard<std::mutex> lock(St().mutex);
  St().answers.clear();
  St().records.clear();
}

void SetRouter(std::function<int(HWND, const char*, const char*, UINT)> router) {
  std::lock_guard<std::mutex> lock(St().mutex);
  St().router = std::move(router);
}

int UnansweredResult(UINT type) {
  const UINT kind = type & MB_TYPEMASK;
  return kind == MB_YESNO || kind == MB_YESNOCANCEL ? IDNO : FirstButton(type);
}

void SetModalNotice(ModalNotice notice) { g_modalNotice.store(notice); }

void NoteModal(bool open, const char* kind, int id) {
  if (ModalNotice notice = g_modalNotice.load()) notice(open, kind, id);
}

bool SystemBoxOpen() { return g_systemBoxes.load() > 0; }

void EndSystemBoxes() {
  // A box about to open sees that the program is closing, in its process or before: only the open
  // ones are ended here.
  if (!SystemBoxOpen()) return;
  for (pid_t child : ChildProcesses()) kill(child, SIGTERM);
}

std::string WrapText(const std::string& text, int columns) {
  std::string out;
  int width = 0;       // columns of the current line so far
  size_t line = 0;     // where the current line starts in out
  size_t breakAt = 0;  // in out: after the last separator of the line, 0 for none
  for (size_t i = 0; i < text.size();) {
    const unsigned char b = static_cast<unsigned char>(text[i]);
    const bool pair = IsCp932LeadByte(b) && i + 1 < text.size();
    const size_t len = pair ? 2 : 1;
    if (b == '\n') {
      out += '\n';
      ++i;
      line = out.size();
      width = 0;
      breakAt = 0;
      continue;
    }
    const int w = pair ? 2 : 1;
    if (width + w > columns && width > 0) {
      // Break after the last separator when it leaves the line at least half full, else here.
      const size_t at = breakAt > line && 2 * static_cast<int>(breakAt - line) >= columns ? breakAt : out.size();
      out.insert(at, 1, '\n');
      line = at + 1;
      breakAt = 0;
      width = 0;
      for (size_t k = line; k < out.size();) {
        const bool p2 = IsCp932LeadByte(static_cast<unsigned char>(out[k])) && k + 1 < out.size();
        width += p2 ? 2 : 1;
        k += p2 ? 2 : 1;
      }
    }
    out.append(text, i, len);
    width += w;
    if (!pair && (b == '\\' || b == '/' || b == ' ')) breakAt = out.size();
    i += len;
  }
  return out;
}

int ShowDirect(HWND owner, const char* text, const char* caption, UINT type) {
  {
    std::lock_guard<std::mutex> lock(St().mutex);
    if (St().headless) {
      St().records.push_back({owner, text ? text : "", caption ? caption : "", type});
      if (St().answers.empty()) return FirstButton(type);
      int a = St().answers.front();
      St().answers.pop_front();
      return a;
    }
  }
  // Long lines (paths) are wrapped, so the box is no wider than the game's window.
  std::string utext = Cp932ToUtf8(WrapText(text ? text : ""));
  std::string ucap = Cp932ToUtf8(caption ? caption : "");
  struct Btn {
    int id;
    const char* label;
  };
  std::vector<Btn> btns;
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: btns = {{IDOK, "OK"}, {IDCANCEL, "Cancel"}}; break;
    case MB_ABORTRETRYIGNORE: btns = {{IDABORT, "Abort"}, {IDRETRY, "Retry"}, {IDIGNORE, "Ignore"}}; break;
    case MB_YESNOCANCEL: btns = {{IDYES, "Yes"}, {IDNO, "No"}, {IDCANCEL, "Cancel"}}; break;
    case MB_YESNO: btns = {{IDYES, "Yes"}, {IDNO, "No"}}; break;
    case MB_RETRYCANCEL: btns = {{IDRETRY, "Retry"}, {IDCANCEL, "Cancel"}}; break;
    default: btns = {{IDOK, "OK"}}; break;
  }
  std::vector<SDL_MessageBoxButtonData> data;
  int defIndex = (type & MB_DEFBUTTON2) && btns.size() > 1 ? 1 : 0;
  for (size_t i = 0; i < btns.size(); ++i) {
    Uint32 flags = 0;
    if ((int)i == defIndex) flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
    if (btns[i].id == IDCANCEL || btns[i].id == IDNO || btns.size() == 1)
      flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
    data.push_back({flags, btns[i].id, btns[i].label});
  }
  Uint32 kind = SDL_MESSAGEBOX_INFORMATION;
  UINT icon = type & MB_ICONMASK;
  if (icon == MB_ICONERROR) kind = SDL_MESSAGEBOX_ERROR;
  else if (icon == MB_ICONWARNING) kind = SDL_MESSAGEBOX_WARNING;
  SDL_MessageBoxData box{};
  box.flags = kind;
  box.window = nullptr;
  box.title = ucap.c_str();
  box.message = utext.c_str();
  box.numbuttons = static_cast<int>(data.size());
  box.buttons = data.data();
  static std::once_flag forks;
  std::call_once(forks, [] {
    g_boxParent = getpid();
    void* shared = mmap(nullptr, sizeof(std::atomic<bool>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared != MAP_FAILED) g_boxLost = new (shared) std::atomic<bool>(false);
    pthread_atfork(nullptr, nullptr, &BoxProcessStarts);
  });
  if (g_boxLost) g_boxLost->store(false);
  int pressed = -1;
  g_systemBoxes.fetch_add(1);
  // None opens once the program is closing; one that is open then is ended (EndSystemBoxes).
  int shown = -1;
  const bool asked = !ModalLoopsMustEnd();
  if (asked) WaitLeavingSignalsToOthers([&] { shown = SDL_ShowMessageBox(&box, &pressed); });
  g_systemBoxes.fetch_sub(1);
  if (asked) NoteModal(false, "system-box", 0);
  if (shown != 0 || pressed < 0) {
    // No way to show a box: tell the console, and take the first button; a question nobody saw is
    // answered No, so that nothing is done on an answer nobody gave. A box that showed, and that the
    // close or the loss of its window ended, is not told again.
    const bool showed = ModalLoopsMustEnd() || (g_boxLost && g_boxLost->load());
    if (!showed) std::fprintf(stderr, "%s: %s\n", ucap.c_str(), utext.c_str());
    return UnansweredResult(type);
  }
  return pressed;
}

}  // namespace msgbox

int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type) {
  std::function<int(HWND, const char*, const char*, UINT)> router;
  {
    std::lock_guard<std::mutex> lock(St().mutex);
    router = St().router;
  }
  if (router) return router(owner, text, caption, type);
  return msgbox::ShowDirect(owner, text, caption, type);
}
