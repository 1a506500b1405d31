#include "platform/video/x11watch.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>
#include <poll.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace x11watch {
namespace {

#if defined(SDL_VIDEO_DRIVER_X11)

std::atomic<unsigned long> g_window{0};
std::atomic<Display*> g_display{nullptr};
std::atomic<void (*)()> g_lost{nullptr};
std::atomic<bool> g_destroyed{false};
std::atomic<bool> g_otherErrorTold{false};
std::atomic<void (*)()> g_forkFailed{nullptr};

// Runs inside the library, which must not be called from here. A failed request that names the
// window, after another program destroyed it, tells that; so does every request that follows while
// the program closes. Any other failed request is told once and left: the connection still serves.
// In a forked process every failed request ends it.
int OnRequestFailed(Display*, XErrorEvent* e) {
  if (auto failed = g_forkFailed.load()) failed();
  const unsigned long window = g_window.load();
  if (window != 0 && e->resourceid == window && (e->error_code == BadWindow || e->error_code == BadDrawable))
    g_destroyed.store(true);
  if (g_destroyed.load()) return 0;
  if (!g_otherErrorTold.exchange(true))
    std::fprintf(stderr, "player: the display refused a request (error %d, request %d.%d); the game goes on\n",
                 e->error_code, e->request_code, e->minor_code);
  return 0;
}

[[noreturn]] int OnConnectionLost(Display*) {
  if (auto failed = g_forkFailed.load()) failed();
  g_lost.load()();
  std::abort();  // not reached: the handler ends the process
}

template <typename T>
T Symbol(void* library, const char* name) {
  return reinterpret_cast<T>(dlsym(library, name));
}

#endif

}  // namespace

void Watch(SDL_Window* window, void (*lost)()) {
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
  if (!x11) return;
  typedef int (*IoErrorHandler)(Display*);
  typedef int (*ErrorHandler)(Display*, XErrorEvent*);
  g_lost.store(lost);
  if (auto set = Symbol<IoErrorHandler (*)(IoErrorHandler)>(x11, "XSetIOErrorHandler")) set(&OnConnectionLost);
  if (auto set = Symbol<ErrorHandler (*)(ErrorHandler)>(x11, "XSetErrorHandler")) set(&OnRequestFailed);
  dlclose(x11);  // SDL keeps its own hold on the library
  g_destroyed.store(false);
  g_otherErrorTold.store(false);
  g_window.store(info.info.x11.window);
  g_display.store(info.info.x11.display);
  // The window's DestroyNotify reaches the program only as a system event.
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
#else
  (void)window;
  (void)lost;
#endif
}

void Forget() {
#if defined(SDL_VIDEO_DRIVER_X11)
  const unsigned long window = g_window.exchange(0);
  Display* display = g_display.load();
  if (!window || !display || !g_destroyed.load()) return;
  // SDL's close hides the window first and, when the window looks mapped, waits for its unmap. A
  // window another program destroyed sends none, and its look is whatever a refused query left behind:
  // the close would wait for ever. The unmap it waits for is put in the queue for it.
  void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
  if (!x11) return;
  if (auto putBack = Symbol<int (*)(Display*, XEvent*)>(x11, "XPutBackEvent")) {
    XEvent unmap{};
    unmap.xunmap.type = UnmapNotify;
    unmap.xunmap.display = display;
    unmap.xunmap.event = window;
    unmap.xunmap.window = window;
    putBack(display, &unmap);
  }
  dlclose(x11);
#endif
}

void Settle() {
#if defined(SDL_VIDEO_DRIVER_X11)
  Display* display = g_display.exchange(nullptr);
  if (!display || !g_destroyed.load()) return;
  void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
  if (!x11) return;
  if (auto sync = Symbol<int (*)(Display*, int)>(x11, "XSync")) sync(display, 0);
  dlclose(x11);
#endif
}

void NoteEvent(const SDL_Event& e) {
#if defined(SDL_VIDEO_DRIVER_X11)
  if (e.type != SDL_SYSWMEVENT || !e.syswm.msg || e.syswm.msg->subsystem != SDL_SYSWM_X11) return;
  const XEvent& x = e.syswm.msg->msg.x11.event;
  const unsigned long window = g_window.load();
  if (x.type == DestroyNotify && window != 0 && x.xdestroywindow.window == window) g_destroyed.store(true);
#else
  (void)e;
#endif
}

void InForkedProcess(void (*failed)()) {
#if defined(SDL_VIDEO_DRIVER_X11)
  g_forkFailed.store(failed);
#else
  (void)failed;
#endif
}

void TakeFocus(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (window && SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11) {
    if (void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD)) {
      auto set = Symbol<int (*)(Display*, Window, int, Time)>(x11, "XSetInputFocus");
      auto flush = Symbol<int (*)(Display*)>(x11, "XFlush");
      if (set && flush) {
        set(info.info.x11.display, info.info.x11.window, RevertToPointerRoot, CurrentTime);
        flush(info.info.x11.display);
      }
      dlclose(x11);
      if (set && flush) return;
    }
  }
#endif
  SDL_SetWindowInputFocus(window);
}

bool WindowDestroyed() {
#if defined(SDL_VIDEO_DRIVER_X11)
  return g_destroyed.load();
#else
  return false;
#endif
}

bool WaitForEvents(int wakeFd, int ms) {
#if defined(SDL_VIDEO_DRIVER_X11)
  Display* display = g_display.load();
  if (!display || !g_window.load()) return false;
  using Queued = int (*)(Display*, int);
  static const Queued queued = [] {
    void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    if (!x11) return Queued{nullptr};
    const auto symbol = Symbol<Queued>(x11, "XEventsQueued");
    dlclose(x11);  // SDL keeps its own hold on the library
    return symbol;
  }();
  if (!queued) return false;
  // Events that an earlier call read from the connection wait in the library, not on the connection.
  if (queued(display, QueuedAfterFlush) > 0) return true;
  pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {wakeFd, POLLIN, 0}};
  poll(fds, wakeFd >= 0 ? 2 : 1, ms);
  return true;
#else
  (void)wakeFd;
  (void)ms;
  return false;
#endif
}

}  // namespace x11watch
