#include "platform/video/sdl_presenter.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/video/x11watch.h"

namespace video {

struct SdlPresenter::Impl {
  mutable std::mutex mutex;
  // Handed over by any thread, taken by Pump, which swaps it with the frame it showed last: the two
  // frames' storage serves every frame.
  Frame pending;
  bool hasPending = false;
  bool wantFullScreen = false;
  bool wantMinimized = false;
  bool wantCursor = true;
  bool wantVisible = false;
  bool visibilityChanged = false;
  int wantZoom = 100;
  bool wantRect = false;
  SDL_Rect pendingRect{0, 0, 0, 0};
  std::string wantTitle;
  bool titleChanged = false;
  bool changed = false;
  bool wakePosted = false;
  bool capture = false;
  Frame captured;
  uint32_t wakeType = static_cast<uint32_t>(-1);
  std::atomic<bool> open{false};
  std::atomic<uint64_t> shown{0};

  // Owned by the opening thread.
  std::thread::id owner;
  Frame showing;
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  int textureWidth = 0;
  int textureHeight = 0;
  int pictureWidth = 0;
  int pictureHeight = 0;
  bool fullScreen = false;
  bool minimized = false;
  int zoom = 100;
  bool hasRect = false;  // placed holds the window's place in a window
  SDL_Rect placed{0, 0, 0, 0};
  // Moves still expected from a window manager that frames a newly shown window: it puts the frame,
  // not the picture, at the place asked for while the window was hidden. Taken as such for a short
  // time after the window shows; a move after that is the user's.
  int settling = 0;
  uint32_t shownAt = 0;
  // The display lost the window's picture: the texture, which holds the last frame, is shown again.
  bool exposed = false;

  // Called with the mutex held.
  void Wake() {
    if (!open || wakePosted || wakeType == static_cast<uint32_t>(-1)) return;
    SDL_Event e{};
    e.type = wakeType;
    if (SDL_PushEvent(&e) == 1) wakePosted = true;
  }
};

SdlPresenter::SdlPresenter() : impl_(std::make_unique<Impl>()) {}

SdlPresenter::~SdlPresenter() { Close(); }

namespace {

// Drivers that draw into memory only. SDL falls back to them when no display answers; unless one is
// asked for by name (SDL_VIDEODRIVER), a window there would run unseen.
bool ShowsNoWindow(const char* driver) {
  return driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0 ||
                    std::strcmp(driver, "evdev") == 0);
}

// Whether a Wayland display can be reached at all: its library finds a display named by a relative
// name (WAYLAND_DISPLAY, else "wayland-0") only in XDG_RUNTIME_DIR.
bool WaylandReachable() {
  const char* wayland = SDL_getenv("WAYLAND_DISPLAY");
  if (wayland && wayland[0] == '/') return true;
  const char* runtime = SDL_getenv("XDG_RUNTIME_DIR");
  return runtime && *runtime;
}

}  // namespace

bool StartSdlVideo(bool* noDisplay) {
  if (noDisplay) *noDisplay = false;
  const char* asked = SDL_getenv("SDL_VIDEODRIVER");
  const bool choose = !(asked && *asked);
  const char* x = SDL_getenv("DISPLAY");
  const char* wayland = SDL_getenv("WAYLAND_DISPLAY");
  const auto none = [&] {
    if (noDisplay) *noDisplay = true;
    SDL_SetError("no display answers (DISPLAY=%s, WAYLAND_DISPLAY=%s)", x ? x : "", wayland ? wayland : "");
    return false;
  };
  // Wayland's library, asked for a display it cannot reach, writes its own line on standard error:
  // it is not asked then.
  if (choose && !WaylandReachable()) {
    if (!(x && *x)) return none();
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
  }
  const int started = SDL_InitSubSystem(SDL_INIT_VIDEO);
  if (choose) SDL_SetHint(SDL_HINT_VIDEODRIVER, "");
  if (started != 0) return choose ? none() : false;
  if (choose && ShowsNoWindow(SDL_GetCurrentVideoDriver())) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return none();
  }
  return true;
}

bool SdlPresenter::Open(const std::string& titleUtf8, int width, int height, int zoomPercent) {
  noDisplay_ = false;
  if (impl_->open || width <= 0 || height <= 0) return false;
  if (!StartSdlVideo(&noDisplay_)) return false;
  Impl& m = *impl_;
  m.zoom = zoomPercent > 0 ? zoomPercent : 100;
  m.pictureWidth = width;
  m.pictureHeight = height;
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  // The close button is one close: SDL would follow its window event with a quit event of its own,
  // and the program would be asked twice.
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  // The frames are finished on the CPU; showing one is a copy and a nearest-neighbour scale. SDL
  // would put even a software window behind an OpenGL texture, and on a display without a GPU driver
  // (Xvfb, a remote X server) that loads the driver's shader compiler: some 90 MB resident for a
  // copy. The window's own framebuffer and the software renderer need none of it; where the video
  // driver has no such framebuffer (Wayland), the accelerated renderer stands in.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  m.window = SDL_CreateWindow(titleUtf8.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                              width * m.zoom / 100, height * m.zoom / 100, SDL_WINDOW_HIDDEN);
  if (!m.window) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return false;
  }
  m.renderer = SDL_CreateRenderer(m.window, -1, SDL_RENDERER_SOFTWARE);
  if (!m.renderer) m.renderer = SDL_CreateRenderer(m.window, -1, SDL_RENDERER_ACCELERATED);
  if (!m.renderer) {
    SDL_DestroyWindow(m.window);
    m.window = nullptr;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return false;
  }
  SDL_RenderSetLogicalSize(m.renderer, width, height);
  m.owner = std::this_thread::get_id();
  std::lock_guard<std::mutex> lock(m.mutex);
  m.wantZoom = m.zoom;
  m.wakeType = SDL_RegisterEvents(1);
  m.wakePosted = false;
  m.open = true;
  return true;
}

void SdlPresenter::Close() {
  Impl& m = *impl_;
  if (!m.open) return;
  {
    std::lock_guard<std::mutex> lock(m.mutex);
    m.open = false;
  }
  if (m.texture) SDL_DestroyTexture(m.texture);
  SDL_DestroyRenderer(m.renderer);
  SDL_DestroyWindow(m.window);
  x11watch::Settle();
  m.texture = nullptr;
  m.renderer = nullptr;
  m.window = nullptr;
  m.textureWidth = m.textureHeight = 0;
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool SdlPresenter::IsOpen() const { return impl_->open; }

void SdlPresenter::Present(Frame frame) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->pending = std::move(frame);
  impl_->hasPending = true;
  impl_->Wake();
}

void SdlPresenter::PresentPixels(const PixelBuffer& pixels, const PALETTEENTRY* palette) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  ConvertInto(impl_->pending, pixels, palette);
  impl_->hasPending = true;
  impl_->Wake();
}

void SdlPresenter::SetFullScreen(bool on) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->wantFullScreen = on;
  impl_->changed = true;
  impl_->Wake();
}

void SdlPresenter::SetMinimized(bool on) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->wantMinimized = on;
  impl_->changed = true;
  impl_->Wake();
}

void SdlPresenter::SetCursorVisible(bool on) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->wantCursor = on;
  impl_->changed = true;
  impl_->Wake();
}

void SdlPresenter::SetVisible(bool on) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->wantVisible = on;
  impl_->visibilityChanged = true;
  impl_->changed = true;
  impl_->Wake();
}

bool SdlPresenter::IsShown() const {
  return impl_->window && (SDL_GetWindowFlags(impl_->window) & SDL_WINDOW_SHOWN) != 0;
}

void SdlPresenter::SetZoom(int percent) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  if (percent > 0) impl_->wantZoom = percent;
  impl_->changed = true;
  impl_->Wake();
}

void SdlPresenter::SetWindowRect(int x, int y, int width, int height) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  if (width <= 0 || height <= 0) return;
  impl_->pendingRect = SDL_Rect{x, y, width, height};
  impl_->wantRect = true;
  impl_->changed = true;
  impl_->Wake();
}

bool SdlPresenter::IsFullScreen() const { return impl_->fullScreen; }

void SdlPresenter::Exposed() { impl_->exposed = true; }

bool SdlPresenter::SettleMove(int x, int y) {
  Impl& m = *impl_;
  constexpr uint32_t kSettleMs = 2000;
  if (m.settling > 0 && SDL_GetTicks() - m.shownAt > kSettleMs) m.settling = 0;
  if (m.settling <= 0 || !m.hasRect || m.fullScreen) return false;
  if (x == m.placed.x && y == m.placed.y) {
    m.settling = 0;
    return false;
  }
  // The manager puts the frame's top-left where the picture was asked for: the picture then lies the
  // frame's left and top edges off that place. Any other move is the user's, even this soon.
  int top = 0, left = 0;
  if (SDL_GetWindowBordersSize(m.window, &top, &left, nullptr, nullptr) != 0 || (left == 0 && top == 0) ||
      x != m.placed.x + left || y != m.placed.y + top) {
    m.settling = 0;
    return false;
  }
  --m.settling;
  // The frame is known now: the picture goes where it was asked for.
  SDL_SetWindowPosition(m.window, m.placed.x, m.placed.y);
  return true;
}

void SdlPresenter::SetTitle(const std::string& titleUtf8) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->wantTitle = titleUtf8;
  impl_->titleChanged = true;
  impl_->changed = true;
  impl_->Wake();
}

uint32_t SdlPresenter::WakeEventType() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->wakeType;
}

bool SdlPresenter::Pump() {
  Impl& m = *impl_;
  if (!m.open || std::this_thread::get_id() != m.owner) return false;
  bool hasFrame, changed, wantFull, wantMin, wantCursor, wantVisible, visibilityChanged, capture;
  int wantZoom;
  bool wantRect;
  SDL_Rect rect;
  std::string title;
  bool titleChanged;
  {
    std::lock_guard<std::mutex> lock(m.mutex);
    hasFrame = m.hasPending;
    if (hasFrame) std::swap(m.showing, m.pending);
    m.hasPending = false;
    changed = m.changed;
    m.changed = false;
    m.wakePosted = false;
    wantFull = m.wantFullScreen;
    wantMin = m.wantMinimized;
    wantCursor = m.wantCursor;
    wantVisible = m.wantVisible;
    visibilityChanged = m.visibilityChanged;
    m.visibilityChanged = false;
    wantZoom = m.wantZoom;
    wantRect = m.wantRect;
    m.wantRect = false;
    rect = m.pendingRect;
    capture = m.capture;
    titleChanged = m.titleChanged;
    m.titleChanged = false;
    if (titleChanged) title = m.wantTitle;
  }
  // A window that another program destroyed takes no more changes: the display would never answer
  // its showing or hiding.
  if (changed && !x11watch::WindowDestroyed()) {
    // Only a request changes the visibility: a dialog may show the hidden window for its own time.
    if (visibilityChanged) {
      if (wantVisible) {
        if (!(SDL_GetWindowFlags(m.window) & SDL_WINDOW_SHOWN)) {
          m.settling = 3;
          m.shownAt = SDL_GetTicks();
        }
        SDL_ShowWindow(m.window);
      } else {
        SDL_HideWindow(m.window);
      }
    }
    if (wantFull != m.fullScreen) {
      if (wantFull) {
        // Leaving full screen comes back to where the window stands now, which the user may have
        // moved it to since the program last placed it.
        if (!m.minimized) {
          SDL_GetWindowPosition(m.window, &m.placed.x, &m.placed.y);
          m.hasRect = true;
        }
        // The window first covers the display itself: a desktop without a window manager takes no
        // full-screen request, and the picture must fill what is really shown.
        SDL_Rect bounds{};
        if (SDL_GetDisplayBounds(std::max(SDL_GetWindowDisplayIndex(m.window), 0), &bounds) == 0) {
          SDL_SetWindowBordered(m.window, SDL_FALSE);
          SDL_SetWindowPosition(m.window, bounds.x, bounds.y);
          SDL_SetWindowSize(m.window, bounds.w, bounds.h);
        }
        SDL_SetWindowFullscreen(m.window, SDL_WINDOW_FULLSCREEN_DESKTOP);
      } else {
        SDL_SetWindowFullscreen(m.window, 0);
        SDL_SetWindowBordered(m.window, SDL_TRUE);
        SDL_SetWindowSize(m.window, m.pictureWidth * m.zoom / 100, m.pictureHeight * m.zoom / 100);
        if (m.hasRect) SDL_SetWindowPosition(m.window, m.placed.x, m.placed.y);
        // The frame comes back: a window manager may place it, not the picture, there.
        m.settling = 3;
        m.shownAt = SDL_GetTicks();
      }
      m.fullScreen = wantFull;
    }
    if (wantRect) {
      m.hasRect = true;
      m.placed = rect;
      if (m.pictureWidth > 0) wantZoom = rect.w * 100 / m.pictureWidth;
      {
        std::lock_guard<std::mutex> lock(m.mutex);
        m.wantZoom = wantZoom;
      }
      if (!m.fullScreen) {
        SDL_SetWindowPosition(m.window, rect.x, rect.y);
        SDL_SetWindowSize(m.window, rect.w, rect.h);
        m.zoom = wantZoom;
      }
    }
    if (!m.fullScreen && wantZoom != m.zoom) {
      m.zoom = wantZoom;
      SDL_SetWindowSize(m.window, m.pictureWidth * m.zoom / 100, m.pictureHeight * m.zoom / 100);
    }
    if (wantMin != m.minimized) {
      if (wantMin) SDL_MinimizeWindow(m.window);
      else SDL_RestoreWindow(m.window);
      m.minimized = wantMin;
    }
    SDL_ShowCursor(wantCursor ? SDL_ENABLE : SDL_DISABLE);
    if (titleChanged) SDL_SetWindowTitle(m.window, title.c_str());
  }
  const Frame& frame = m.showing;
  if (!hasFrame || frame.width <= 0 || frame.height <= 0) {
    if (m.exposed && m.texture) {
      m.exposed = false;
      ShowTexture(nullptr, capture);
    }
    return false;
  }
  m.exposed = false;

  if (!m.texture || m.textureWidth != frame.width || m.textureHeight != frame.height) {
    if (m.texture) SDL_DestroyTexture(m.texture);
    m.texture = SDL_CreateTexture(m.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, frame.width,
                                  frame.height);
    if (!m.texture) return false;
    m.textureWidth = frame.width;
    m.textureHeight = frame.height;
    m.pictureWidth = frame.width;
    m.pictureHeight = frame.height;
    SDL_RenderSetLogicalSize(m.renderer, frame.width, frame.height);
  }
  void* texels = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(m.texture, nullptr, &texels, &pitch) != 0) return false;
  const size_t row = static_cast<size_t>(frame.width) * 4;
  if (static_cast<size_t>(pitch) == row) {
    std::memcpy(texels, frame.pixels.data(), row * frame.height);
  } else {
    for (int y = 0; y < frame.height; ++y)
      std::memcpy(static_cast<uint8_t*>(texels) + static_cast<size_t>(y) * pitch, &frame.pixels[y * row / 4], row);
  }
  SDL_UnlockTexture(m.texture);
  ShowTexture(nullptr, capture);
  return true;
}

void SdlPresenter::PumpOverlay(const std::function<void(void*)>& draw) {
  Impl& m = *impl_;
  if (!m.open || std::this_thread::get_id() != m.owner) return;
  bool capture;
  {
    std::lock_guard<std::mutex> lock(m.mutex);
    capture = m.capture;
  }
  if (m.pictureWidth <= 0) {
    // Nothing shown yet (start-up): a plain background in the picture's size.
    int w = 0, h = 0;
    SDL_GetWindowSize(m.window, &w, &h);
    m.pictureWidth = w * 100 / m.zoom;
    m.pictureHeight = h * 100 / m.zoom;
    SDL_RenderSetLogicalSize(m.renderer, m.pictureWidth, m.pictureHeight);
  }
  ShowTexture(&draw, capture);
}

void* SdlPresenter::NativeWindow() const { return impl_->window; }
void* SdlPresenter::NativeRenderer() const { return impl_->renderer; }

void SdlPresenter::ShowTexture(const std::function<void(void*)>* overlay, bool capture) {
  Impl& m = *impl_;
  SDL_SetRenderDrawColor(m.renderer, 0, 0, 0, 255);
  SDL_RenderClear(m.renderer);
  if (m.texture) SDL_RenderCopy(m.renderer, m.texture, nullptr, nullptr);
  if (overlay && *overlay) {
    (*overlay)(m.renderer);
    SDL_RenderSetClipRect(m.renderer, nullptr);
  }
  if (capture) {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(m.renderer, &w, &h);
    Frame shot;
    shot.width = w;
    shot.height = h;
    shot.pixels.resize(static_cast<size_t>(w) * h);
    SDL_RenderSetLogicalSize(m.renderer, 0, 0);  // read the whole output, not the picture's viewport
    bool ok = SDL_RenderReadPixels(m.renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, shot.pixels.data(), w * 4) == 0;
    SDL_RenderSetLogicalSize(m.renderer, m.pictureWidth, m.pictureHeight);
    if (ok) {
      std::lock_guard<std::mutex> lock(m.mutex);
      m.captured = std::move(shot);
    }
  }
  SDL_RenderPresent(m.renderer);
  ++m.shown;
}

uint64_t SdlPresenter::FramesShown() const { return impl_->shown; }

void SdlPresenter::SetCapture(bool on) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->capture = on;
}

Frame SdlPresenter::LastCapture() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->captured;
}

}  // namespace video
