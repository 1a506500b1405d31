#include "platform/win/sdlpump.h"

#include <SDL.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <string>

#include "platform/text/cp932.h"
#include "platform/video/display.h"
#include "platform/video/presenter.h"
#include "platform/video/sdl_presenter.h"
#include "platform/video/window.h"
#include "platform/video/x11watch.h"
#include "platform/win/keys.h"
#include "platform/win/dialogs.h"
#include "platform/win/menu.h"
#include "platform/win/msgbox.h"
#include "platform/win/messages.h"
#include "platform/win/sdlinput.h"
#include "platform/win/winapp.h"

namespace {

std::atomic<void (*)()> g_displayLost{nullptr};

[[noreturn]] void OnDisplayConnectionLost() {
  if (auto handler = g_displayLost.load()) handler();
  std::fputs("player: the display went away\n", stderr);
  std::fflush(nullptr);
  std::_Exit(EXIT_FAILURE);
}

std::shared_ptr<video::SdlPresenter> g_presenter;
HWND g_hwnd = nullptr;
std::string g_title;
// The window's place as last handed to the display or reported by it.
RECT g_placed{0, 0, 0, 0};
// The machine's desktop before a real display's took its place.
video::DisplayMode g_desktopBefore;
video::Area g_workBefore;

// Where the shell keeps the window: its client area on the desktop.
RECT PlaceOfWindow() {
  RECT client{};
  GetClientRect(g_hwnd, &client);
  POINT origin{0, 0};
  ClientToScreen(g_hwnd, &origin);
  return RECT{origin.x, origin.y, origin.x + client.right, origin.y + client.bottom};
}

// A place the shell gave the window goes to the display.
void FollowPlacement() {
  RECT now = PlaceOfWindow();
  if (now.left == g_placed.left && now.top == g_placed.top && now.right == g_placed.right &&
      now.bottom == g_placed.bottom)
    return;
  g_placed = now;
  g_presenter->SetWindowRect(now.left, now.top, now.right - now.left, now.bottom - now.top);
}

std::string g_openError;  // why the last open failed (UTF-8)
bool g_openFoundNoDisplay = false;
bool g_openDisplayRefused = false;
bool g_destroyedTold = false;
bool g_boxWindow = false;  // the window shows a box before the program has its own

// Whether the window has the keyboard, as last told to the game.
bool g_active = true;
// The window shows for a dialog's time only, hidden before and after it.
bool g_shownForDialog = false;

void SetActive(bool active) {
  g_active = active;
  PostMessage(g_hwnd, WM_ACTIVATEAPP, active ? 1 : 0, 0);
}

void HandleWindowEvent(const SDL_WindowEvent& w) {
  switch (w.event) {
    case SDL_WINDOWEVENT_CLOSE:
      PostMessage(g_hwnd, WM_CLOSE, 0, 0);
      break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      SetActive(true);
      break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
      SetActive(false);
      break;
    case SDL_WINDOWEVENT_MOVED: {
      // Full screen moves the window over the display; its place in a window stays. A hidden window
      // is moved by nobody but the program: a move reported for it is the display's, as the window
      // manager lets go of a window that a dialog showed for its own time. Nor is the place of a
      // window that shows for a dialog alone the game's: the program places the game's window itself.
      if (!g_presenter->IsShown() || g_shownForDialog || g_presenter->IsFullScreen() ||
          g_presenter->SettleMove(w.data1, w.data2))
        break;
      RECT client{};
      GetClientRect(g_hwnd, &client);
      // The window is told of its new place as the stand-in takes it.
      video::SetWindowClient(g_hwnd, w.data1, w.data2, client.right, client.bottom);
      g_placed = PlaceOfWindow();
      break;
    }
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_RESTORED:
      g_presenter->Exposed();
      break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      PostMessage(g_hwnd, WM_SIZE, 0, MAKELPARAM(w.data1, w.data2));
      break;
    default:
      break;
  }
}

}  // namespace

bool OpenSdlMainWindow(HWND hwnd, int width, int height) {
  auto presenter = std::make_shared<video::SdlPresenter>();
  if (!presenter->Open("", width, height, 100)) {
    g_openError = SDL_GetError();
    g_openFoundNoDisplay = presenter->FoundNoDisplay();
    g_openDisplayRefused = presenter->DisplayRefused();
    return false;
  }
  g_openFoundNoDisplay = g_openDisplayRefused = false;
  g_openError.clear();
  g_destroyedTold = false;
  g_active = true;
  g_shownForDialog = false;
  x11watch::Watch(static_cast<SDL_Window*>(presenter->NativeWindow()), &OnDisplayConnectionLost);
  g_presenter = presenter;
  g_hwnd = hwnd;
  g_title.clear();
  g_placed = RECT{0, 0, 0, 0};
  // Windows are placed on the display's own desktop.
  g_desktopBefore = video::DesktopMode();
  g_workBefore = video::WorkArea();
  SDL_DisplayMode mode{};
  SDL_Rect usable{};
  if (SDL_GetDesktopDisplayMode(0, &mode) == 0 && SDL_GetDisplayUsableBounds(0, &usable) == 0)
    video::SetDesktopArea(mode.w, mode.h, video::Area{usable.x, usable.y, usable.w, usable.h});
  video::SetPresenter(presenter);
  OpenSdlJoysticks();
  return true;
}

int MessageBoxInOwnWindow(const char* text, const char* caption, UINT type) {
  if (g_presenter || msgbox::IsHeadless()) return MessageBoxA(nullptr, text, caption, type);
  HWND box = CreateWindowStandIn("MessageBoxOwner");
  if (!OpenSdlMainWindow(box, 640, 480)) {
    DestroyWindowStandIn(box);
    return MessageBoxA(nullptr, text, caption, type);
  }
  g_boxWindow = true;
  const bool dialogsHeadless = dlg::IsHeadless();
  dlg::AttachDisplay();
  const int answer = DialogMessageBox(box, text, caption, type);
  dlg::DetachDisplay();
  dlg::SetHeadless(dialogsHeadless);
  CloseSdlMainWindow();
  g_boxWindow = false;
  DestroyWindowStandIn(box);
  return answer;
}

void CloseSdlMainWindow() {
  if (!g_presenter) return;
  CloseSdlJoysticks();
  x11watch::Forget();
  video::SetPresenter(nullptr);
  g_presenter->Close();
  g_presenter.reset();
  g_hwnd = nullptr;
  video::SetDesktopArea(g_desktopBefore.width, g_desktopBefore.height, g_workBefore);
}

void PumpSdlMainWindow() {
  if (!g_presenter || !g_presenter->IsOpen()) return;
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    if (TakeSdlMainWindowEvent(e)) continue;
    // The window's menu: the right button on the picture, or Alt+Space (which the game does not see).
    // SDL's renderer has already put the click in the picture's coordinates (its logical size), at
    // every zoom and past the bars of full screen.
    if (e.type == SDL_MOUSEBUTTONDOWN && e.button.button == SDL_BUTTON_RIGHT) {
      PostMessage(g_hwnd, WM_SYSCOMMAND, SC_MOUSEMENU, MAKELPARAM(e.button.x, e.button.y));
    } else if (e.type == SDL_KEYDOWN && e.key.keysym.scancode == SDL_SCANCODE_SPACE && (e.key.keysym.mod & KMOD_ALT)) {
      if (!e.key.repeat) PostMessage(g_hwnd, WM_SYSCOMMAND, SC_KEYMENU, ' ');
      continue;
    }
    int vKey = 0;
    bool down = false;
    if (HandleSdlInputEvent(e, &vKey, &down) && vKey)
      PostMessage(g_hwnd, down ? WM_KEYDOWN : WM_KEYUP, static_cast<WPARAM>(vKey), 0);
  }
  NoticeSdlMainWindowDestroyed();
  char title[512];
  GetWindowTextA(g_hwnd, title, sizeof title);
  if (g_title != title) {
    g_title = title;
    g_presenter->SetTitle(Cp932ToUtf8(g_title));
  }
  FollowPlacement();
  g_presenter->Pump();
}

namespace {

// The longest wait without an event: a change that wakes nobody (a title set by another thread, a
// change of the keyboard's window that SDL holds back for a moment) waits no longer than this.
constexpr int kLongestWaitMs = 100;

void WaitForWindowEvents() { g_presenter->WaitForEvents(kLongestWaitMs); }

// Runs only while the window thread waits in WaitForWindowEvents, which keeps the presenter.
void WakeWindowThread() { g_presenter->Wake(); }

}  // namespace

void WaitSdlMainWindow() {
  if (g_presenter && g_presenter->IsOpen()) WaitForMessageOr(&WaitForWindowEvents, &WakeWindowThread);
  else WaitMessageTimeout(~0u);
}

bool TakeSdlMainWindowEvent(const SDL_Event& e) {
  if (!g_presenter) return false;
  switch (e.type) {
    case SDL_SYSWMEVENT:
      x11watch::NoteEvent(e);  // the window's destruction by another program
      return true;
    case SDL_QUIT:  // SDL's own handling of the session's signals, before the program's takes them
      PostMessage(g_hwnd, WM_CLOSE, 0, 0);
      return true;
    case SDL_WINDOWEVENT:
      HandleSdlInputEvent(e, nullptr, nullptr);  // the keys held are let go with the keyboard
      HandleWindowEvent(e.window);
      return true;
    case SDL_KEYDOWN:
    case SDL_MOUSEBUTTONDOWN:
      // Without a window manager, the keyboard returns to the window under the pointer when a window
      // that took it goes, and the display tells no window that it has it: a key or a click that
      // reaches the window shows that it has the keyboard again.
      if (!g_active) SetActive(true);
      return false;
    default:
      return false;
  }
}

void SetSdlMainWindowShownForDialog(bool shown) { g_shownForDialog = shown; }

video::SdlPresenter* SdlMainPresenter() { return g_presenter.get(); }
const std::string& SdlMainWindowError() { return g_openError; }
bool SdlMainWindowFoundNoDisplay() { return g_openFoundNoDisplay; }
bool SdlMainWindowDisplayRefused() { return g_openDisplayRefused; }
HWND SdlMainWindowHandle() { return g_presenter ? g_hwnd : nullptr; }
bool SdlMainWindowDestroyed() { return x11watch::WindowDestroyed(); }

bool NoticeSdlMainWindowDestroyed() {
  if (!g_presenter || !x11watch::WindowDestroyed()) return false;
  // A window that another program destroyed cannot be played in any more, nor asked whether to
  // quit: the game closes as a close request of the session closes it.
  if (!g_destroyedTold && !g_boxWindow) {
    std::fputs("player: the game's window was destroyed by another program: the game closes\n", stderr);
    PostMessage(g_hwnd, WM_CLOSE, 0, 0);
  }
  g_destroyedTold = true;
  return true;
}

void SetDisplayLostHandler(void (*handler)()) { g_displayLost.store(handler); }
