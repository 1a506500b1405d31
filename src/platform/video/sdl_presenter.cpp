#include "platform/video/sdl_presenter.h"

#include <SDL.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/video/x11refusal.h"
#include "platform/video/x11watch.h"
#include "platform/win/winapp.h"

namespace video {

namespace {
// A streaming texture of the frames, with its pixels where they are plain memory that stays where it
// is while the texture lives (the software renderer's); null texels otherwise.
struct PictureTexture {
  SDL_Texture* texture = nullptr;
  void* texels = nullptr;
  int pitch = 0;
};
}  // namespace

struct SdlPresenter::Impl {
  mutable std::mutex mutex;
  // Handed over by any thread, taken by Pump, which swaps it with the frame it showed last: the two
  // frames' storage serves every frame.
  Frame pending;
  bool hasPending = false;
  // With the software renderer a streaming texture's pixels are plain memory, which stays where it is
  // while the texture lives and is read only while the window thread draws that texture. A surface's
  // picture is then converted once, straight into the spare texture, which the next Pump shows in
  // place of the texture it showed, the spare from then on: two textures serve every frame.
  PictureTexture spare;  // null texels: pictures go through `pending`
  int spareWidth = 0;    // the window's picture size, fixed while the spare lives
  int spareHeight = 0;
  bool pendingInSpare = false;  // the waiting picture is in the spare texture
  // While the window thread waits between pumps and the window shows the picture one pixel a pixel,
  // the window's own surface is lent to the pictures: one is converted straight into it, and showing
  // it is handing the surface to the display, without SDL's copy from a texture. The thread takes the
  // surface back, and shows a picture that came meanwhile, before it calls SDL for anything else:
  // SDL may replace the surface in any call that handles the window's events or changes.
  void* lentPixels = nullptr;  // null: nothing lent
  int lentPitch = 0;
  bool pendingInSurface = false;  // the waiting picture is in the window's surface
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
  PictureTexture onScreen;  // the texture shown, which holds the last frame
  int textureWidth = 0;
  int textureHeight = 0;
  // The window's surface keeps what the software renderer drew into it: it is cleared only when its
  // size changed since the last clear, or over a dialog's drawing (the black around a picture of
  // another shape stays). Other renderers' buffers are undefined after each present: cleared always.
  bool keepsSurface = false;
  int clearedWidth = 0;
  int clearedHeight = 0;
  bool overlaid = false;
  // The last frame shown is in the window's surface only, at surfacePixels (the texture shown holds an
  // older one). Before SDL replaces that surface (a new size of the window) the frame is copied into
  // the texture shown, which is then shown in its place.
  bool lastInSurface = false;
  void* surfacePixels = nullptr;
  int surfacePitch = 0;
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

  // Readable while a wake is waiting for WaitForEvents.
  int wakeFd = -1;

  // Called with the mutex held.
  void Wake() {
    if (!open || wakeType == static_cast<uint32_t>(-1)) return;
    if (!wakePosted) {
      SDL_Event e{};
      e.type = wakeType;
      if (SDL_PushEvent(&e) == 1) wakePosted = true;
    }
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(wakeFd, &one, sizeof one);  // a full count wakes as well
  }

  // The opening thread: the last frame, where it is in the window's surface only, goes into the
  // texture shown (same size: a surface is lent only at the texture's size).
  void KeepSurfacePicture() {
    if (!std::exchange(lastInSurface, false) || !onScreen.texels) return;
    const size_t row = static_cast<size_t>(textureWidth) * 4;
    for (int y = 0; y < textureHeight; ++y)
      std::memcpy(static_cast<uint8_t*>(onScreen.texels) + static_cast<size_t>(y) * onScreen.pitch,
                  static_cast<const uint8_t*>(surfacePixels) + static_cast<size_t>(y) * surfacePitch, row);
  }

  // Called by SDL for each event it queues, first among the watches: SDL marks the window's surface
  // for replacement before it tells the window's new size, and replaces it at the next call that asks
  // for the surface (the renderer's watch may make that call). Only the window thread changes the
  // window's size: the other threads' events (the wakes) are let by untouched.
  static int KeepSurfacePictureOnResize(void* impl, SDL_Event* e) {
    if (e->type != SDL_WINDOWEVENT || e->window.event != SDL_WINDOWEVENT_SIZE_CHANGED) return 1;
    Impl& m = *static_cast<Impl*>(impl);
    if (m.window && e->window.windowID == SDL_GetWindowID(m.window)) m.KeepSurfacePicture();
    return 1;
  }
};

SdlPresenter::SdlPresenter() : impl_(std::make_unique<Impl>()) {}

SdlPresenter::~SdlPresenter() { Close(); }

namespace {

// A streaming texture for the frames, which are opaque: it has no alpha, so that showing it is a
// copy, not a blend.
SDL_Texture* NewPictureTexture(SDL_Renderer* renderer, int width, int height) {
  SDL_Texture* texture =
      SDL_CreateTexture(renderer, SDL_PIXELFORMAT_XRGB8888, SDL_TEXTUREACCESS_STREAMING, width, height);
  if (texture) SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);
  return texture;
}

// Whether the renderer is SDL's software renderer and keeps picture textures in its own format, in
// plain memory that a lock hands out as it is.
bool DrawsInMemory(SDL_Renderer* renderer) {
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer, &info) != 0 || !(info.flags & SDL_RENDERER_SOFTWARE)) return false;
  for (Uint32 i = 0; i < info.num_texture_formats; ++i)
    if (info.texture_formats[i] == SDL_PIXELFORMAT_XRGB8888) return true;
  return false;
}

// A picture texture whose pixels are plain memory, or none.
PictureTexture NewTextureInMemory(SDL_Renderer* renderer, int width, int height) {
  PictureTexture t;
  t.texture = NewPictureTexture(renderer, width, height);
  if (t.texture && SDL_LockTexture(t.texture, nullptr, &t.texels, &t.pitch) == 0) {
    SDL_UnlockTexture(t.texture);
    return t;
  }
  if (t.texture) SDL_DestroyTexture(t.texture);
  return PictureTexture{};
}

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

namespace {
// A start of SDL's video that KeepSdlVideoForWindow kept for the next window.
std::atomic<bool> g_videoKept{false};

// A call of SDL's video that waits on the display's answer.
class DisplayWait : public WaitOnAnotherProgram {
 public:
  DisplayWait() : WaitOnAnotherProgram("the display") {}
};
}  // namespace

void KeepSdlVideoForWindow() { g_videoKept = true; }

bool StartSdlVideo(bool* noDisplay, bool* refused) {
  if (noDisplay) *noDisplay = false;
  if (refused) *refused = false;
  const char* asked = SDL_getenv("SDL_VIDEODRIVER");
  const bool choose = !(asked && *asked);
  const char* x = SDL_getenv("DISPLAY");
  const char* wayland = SDL_getenv("WAYLAND_DISPLAY");
  const auto none = [&] {
    if (noDisplay) *noDisplay = true;
    SDL_SetError("no display answers (DISPLAY=%s, WAYLAND_DISPLAY=%s)", x ? x : "", wayland ? wayland : "");
    return false;
  };
  const auto refusedBy = [&](const std::string& refusal) {
    if (noDisplay) *noDisplay = true;
    if (refused) *refused = true;
    SDL_SetError("the display %s refused the connection (%s)", x, refusal.c_str());
    return false;
  };
  if (choose && !WaylandReachable()) {
    // Wayland's library, asked for a display it cannot reach, writes its own line on standard
    // error: it is not asked then.
    if (!(x && *x)) return none();
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
  }
  // The X library, refused by a display, writes the server's reason on standard error at each try:
  // while SDL reaches for an X display, standard error is held. The server is asked its reason only
  // when no display started; a start that succeeds asks nothing more.
  const bool triesX = x && *x && (choose || SDL_strcasecmp(asked, "x11") == 0) && !SDL_WasInit(SDL_INIT_VIDEO);
  x11refusal::HeldStderr held(triesX);
  int started;
  {
    DisplayWait wait;
    started = SDL_InitSubSystem(SDL_INIT_VIDEO);
  }
  if (choose) SDL_SetHint(SDL_HINT_VIDEODRIVER, "");
  if (started == 0 && choose && ShowsNoWindow(SDL_GetCurrentVideoDriver())) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    started = -1;
  }
  const std::string said = held.End();
  const auto passOn = [&] {
    if (!said.empty()) std::fwrite(said.data(), 1, said.size(), stderr);
  };
  if (started == 0) {
    // Where X serves, what its library said goes on; where another display serves after X refused
    // (a reachable Wayland display), it told only of that refusal.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver && std::strcmp(driver, "x11") == 0) passOn();
    return true;
  }
  const std::string refusal = triesX ? x11refusal::Refusal(x) : std::string();
  if (!refusal.empty()) return refusedBy(refusal);
  passOn();
  return choose ? none() : false;
}

bool SdlPresenter::Open(const std::string& titleUtf8, int width, int height, int zoomPercent) {
  noDisplay_ = refused_ = false;
  if (impl_->open || width <= 0 || height <= 0) return false;
  if (!StartSdlVideo(&noDisplay_, &refused_)) return false;
  // The window's start of the video is the one its Close stops: a start kept for it ends here.
  if (g_videoKept.exchange(false)) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  Impl& m = *impl_;
  DisplayWait wait;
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
  // Before the renderer's own watch, which may replace the surface as the window's size changes.
  SDL_AddEventWatch(&Impl::KeepSurfacePictureOnResize, &m);
  m.renderer = SDL_CreateRenderer(m.window, -1, SDL_RENDERER_SOFTWARE);
  if (!m.renderer) m.renderer = SDL_CreateRenderer(m.window, -1, SDL_RENDERER_ACCELERATED);
  if (!m.renderer) {
    SDL_DelEventWatch(&Impl::KeepSurfacePictureOnResize, &m);
    SDL_DestroyWindow(m.window);
    m.window = nullptr;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return false;
  }
  SDL_RenderSetLogicalSize(m.renderer, width, height);
  m.owner = std::this_thread::get_id();
  m.keepsSurface = DrawsInMemory(m.renderer);
  m.clearedWidth = m.clearedHeight = 0;
  m.overlaid = false;
  m.lastInSurface = false;
  PictureTexture spare;
  if (m.keepsSurface) {
    m.onScreen = NewTextureInMemory(m.renderer, width, height);
    if (m.onScreen.texture) spare = NewTextureInMemory(m.renderer, width, height);
    if (spare.texture) {
      m.textureWidth = width;
      m.textureHeight = height;
    } else if (m.onScreen.texture) {
      SDL_DestroyTexture(m.onScreen.texture);
      m.onScreen = PictureTexture{};
    }
  }
  std::lock_guard<std::mutex> lock(m.mutex);
  m.spare = spare;
  m.spareWidth = width;
  m.spareHeight = height;
  m.pendingInSpare = m.pendingInSurface = false;
  m.lentPixels = nullptr;
  m.wantZoom = m.zoom;
  m.wakeType = SDL_RegisterEvents(1);
  m.wakePosted = false;
  m.wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  m.open = true;
  return true;
}

void SdlPresenter::Close() {
  Impl& m = *impl_;
  if (!m.open) return;
  {
    std::lock_guard<std::mutex> lock(m.mutex);
    m.open = false;
    if (m.wakeFd >= 0) close(std::exchange(m.wakeFd, -1));
  }
  DropSpare();
  if (m.onScreen.texture) SDL_DestroyTexture(m.onScreen.texture);
  SDL_DestroyRenderer(m.renderer);
  SDL_DelEventWatch(&Impl::KeepSurfacePictureOnResize, &m);
  m.lastInSurface = false;
  SDL_DestroyWindow(m.window);
  x11watch::Settle();
  m.onScreen = PictureTexture{};
  m.renderer = nullptr;
  m.window = nullptr;
  m.textureWidth = m.textureHeight = 0;
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool SdlPresenter::IsOpen() const { return impl_->open; }

void SdlPresenter::Present(Frame frame) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->pending = std::move(frame);
  impl_->pendingInSpare = impl_->pendingInSurface = false;
  impl_->hasPending = true;
  impl_->Wake();
}

void SdlPresenter::PresentPixels(const PixelBuffer& pixels, const PALETTEENTRY* palette) {
  Impl& m = *impl_;
  std::lock_guard<std::mutex> lock(m.mutex);
  const bool windowSized = pixels.Width() == m.spareWidth && pixels.Height() == m.spareHeight;
  m.pendingInSurface = m.lentPixels && windowSized;
  m.pendingInSpare = !m.pendingInSurface && m.spare.texels && windowSized;
  if (m.pendingInSurface) ToXrgb(pixels, palette, static_cast<uint32_t*>(m.lentPixels), m.lentPitch);
  else if (m.pendingInSpare) ToXrgb(pixels, palette, static_cast<uint32_t*>(m.spare.texels), m.spare.pitch);
  else ConvertInto(m.pending, pixels, palette);
  m.hasPending = true;
  m.Wake();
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

void SdlPresenter::Wake() {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->Wake();
}

void SdlPresenter::WaitForEvents(int ms) {
  Impl& m = *impl_;
  if (!m.open || std::this_thread::get_id() != m.owner) return;
  // The wakes so far are taken: what they asked for is in the queue of SDL's events.
  uint64_t count;
  [[maybe_unused]] const ssize_t taken = read(m.wakeFd, &count, sizeof count);
  if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) return;
  LendSurface();
  // Only the display library is called while the surface is lent.
  const bool waited = x11watch::WaitForEvents(m.wakeFd, ms);
  ShowLentSurface();
  if (!waited) SDL_WaitEventTimeout(nullptr, ms);
}

void SdlPresenter::LendSurface() {
  Impl& m = *impl_;
  if (!m.keepsSurface || !m.onScreen.texels || m.fullScreen || m.overlaid ||
      !(SDL_GetWindowFlags(m.window) & SDL_WINDOW_SHOWN))
    return;
  SDL_Surface* surface = SDL_GetWindowSurface(m.window);
  if (!surface || surface->w != m.textureWidth || surface->h != m.textureHeight || SDL_MUSTLOCK(surface) ||
      surface->format->format != SDL_PIXELFORMAT_XRGB8888)
    return;
  m.surfacePixels = surface->pixels;
  m.surfacePitch = surface->pitch;
  std::lock_guard<std::mutex> lock(m.mutex);
  if (!m.spare.texels || m.spareWidth != surface->w || m.spareHeight != surface->h) return;
  m.lentPixels = surface->pixels;
  m.lentPitch = surface->pitch;
}

void SdlPresenter::ShowLentSurface() {
  Impl& m = *impl_;
  bool inSurface, capture;
  {
    std::lock_guard<std::mutex> lock(m.mutex);
    if (!m.lentPixels) return;
    m.lentPixels = nullptr;
    inSurface = m.hasPending && m.pendingInSurface;
    if (inSurface) m.hasPending = m.pendingInSurface = false;
    capture = m.capture;
  }
  if (inSurface && ShowSurface(capture)) m.exposed = false;
}

bool SdlPresenter::ShowSurface(bool capture) {
  Impl& m = *impl_;
  DisplayWait wait;
  if (SDL_UpdateWindowSurface(m.window) != 0) return false;
  m.lastInSurface = true;
  if (capture) Capture();
  ++m.shown;
  return true;
}

bool SdlPresenter::Pump() {
  Impl& m = *impl_;
  if (!m.open || std::this_thread::get_id() != m.owner) return false;
  DisplayWait wait;
  bool hasFrame, inSpare, changed, wantFull, wantMin, wantCursor, wantVisible, visibilityChanged, capture;
  int wantZoom;
  bool wantRect;
  SDL_Rect rect;
  std::string title;
  bool titleChanged;
  {
    std::lock_guard<std::mutex> lock(m.mutex);
    hasFrame = m.hasPending;
    inSpare = hasFrame && m.pendingInSpare;
    if (inSpare) {
      // The picture waiting in the spare texture is shown; the texture shown so far takes the next one.
      std::swap(m.onScreen, m.spare);
    } else if (hasFrame) {
      std::swap(m.showing, m.pending);
    }
    m.hasPending = false;
    m.pendingInSpare = m.pendingInSurface = false;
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
  if (inSpare) {
    m.exposed = false;
    ShowTexture(nullptr, capture);
    return true;
  }
  const Frame& frame = m.showing;
  if (!hasFrame || frame.width <= 0 || frame.height <= 0) {
    if (m.exposed && !(m.lastInSurface && ShowSurface(capture)) && m.onScreen.texture) ShowTexture(nullptr, capture);
    m.exposed = false;
    return false;
  }
  m.exposed = false;

  if (!m.onScreen.texture || m.textureWidth != frame.width || m.textureHeight != frame.height) {
    // A frame of another size: the pictures go through `pending` from now on.
    DropSpare();
    if (m.onScreen.texture) SDL_DestroyTexture(m.onScreen.texture);
    m.onScreen = PictureTexture{};
    m.onScreen.texture = NewPictureTexture(m.renderer, frame.width, frame.height);
    if (!m.onScreen.texture) return false;
    m.textureWidth = frame.width;
    m.textureHeight = frame.height;
    m.pictureWidth = frame.width;
    m.pictureHeight = frame.height;
    SDL_RenderSetLogicalSize(m.renderer, frame.width, frame.height);
  }
  void* texels = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(m.onScreen.texture, nullptr, &texels, &pitch) != 0) return false;
  const size_t row = static_cast<size_t>(frame.width) * 4;
  if (static_cast<size_t>(pitch) == row) {
    std::memcpy(texels, frame.pixels.data(), row * frame.height);
  } else {
    for (int y = 0; y < frame.height; ++y)
      std::memcpy(static_cast<uint8_t*>(texels) + static_cast<size_t>(y) * pitch, &frame.pixels[y * row / 4], row);
  }
  SDL_UnlockTexture(m.onScreen.texture);
  ShowTexture(nullptr, capture);
  return true;
}

void SdlPresenter::PumpOverlay(const std::function<void(void*)>& draw) {
  Impl& m = *impl_;
  if (!m.open || std::this_thread::get_id() != m.owner) return;
  DisplayWait wait;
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
  m.KeepSurfacePicture();  // the dialog is drawn over the last frame
  ShowTexture(&draw, capture);
}

void* SdlPresenter::NativeWindow() const { return impl_->window; }
void* SdlPresenter::NativeRenderer() const { return impl_->renderer; }

void SdlPresenter::DropSpare() {
  PictureTexture spare;
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    spare = std::exchange(impl_->spare, PictureTexture{});
    impl_->pendingInSpare = false;
  }
  if (spare.texture) SDL_DestroyTexture(spare.texture);
}

void SdlPresenter::ShowTexture(const std::function<void(void*)>* overlay, bool capture) {
  Impl& m = *impl_;
  const bool drawsOver = overlay && *overlay;
  int width = 0, height = 0;
  SDL_GetRendererOutputSize(m.renderer, &width, &height);
  if (!m.keepsSurface || !m.onScreen.texture || drawsOver || m.overlaid || width != m.clearedWidth ||
      height != m.clearedHeight) {
    SDL_SetRenderDrawColor(m.renderer, 0, 0, 0, 255);
    SDL_RenderClear(m.renderer);
    m.clearedWidth = width;
    m.clearedHeight = height;
  }
  m.overlaid = drawsOver;
  m.lastInSurface = false;
  if (m.onScreen.texture) SDL_RenderCopy(m.renderer, m.onScreen.texture, nullptr, nullptr);
  if (drawsOver) {
    (*overlay)(m.renderer);
    SDL_RenderSetClipRect(m.renderer, nullptr);
  }
  if (capture) Capture();
  SDL_RenderPresent(m.renderer);
  ++m.shown;
}

void SdlPresenter::Capture() {
  Impl& m = *impl_;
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
