/*
 * Implements the window calls that the graphics code makes (geometry, style, title, minimized
 * state and the cursor counter) on per-window records kept in a map behind a single mutex. Each
 * call looks up or creates the record for a live window under that lock. Show-state and cursor
 * changes are then passed to the current presenter after the lock is released. The shell reports
 * the client area through SetWindowClient, and once a window has been placed, later changes reach
 * its procedure as WM_MOVE or WM_SIZE. Of the display settings, only the refresh rate can change.
 */
#include "platform/video/window.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <mutex>

#include "platform/video/display.h"
#include "platform/video/presenter.h"
#include "platform/win/messages.h"
#include "platform/win/winapp.h"

namespace {

// A record starts visible with the overlapped style and a 640x480 client area at the desktop
// origin, until the shell places the window.
struct WindowState {
  int x = 0;
  int y = 0;
  int width = 640;
  int height = 480;
  LONG style = WS_OVERLAPPEDWINDOW | WS_VISIBLE;
  LONG exStyle = 0;
  bool minimized = false;
  bool placed = false;  // SetWindowClient has given the window its first place
  std::string title;
};

// Guards both g_windows and g_cursorCount; every caller copies what it needs and then calls the
// presenter outside the lock.
std::mutex g_windowMutex;
std::map<HWND, WindowState> g_windows;
// The cursor's display counter. After two hides it is -2, and it takes two shows to bring it back
// to 0, where the cursor shows again.
int g_cursorCount = 0;

// The state of a live window, made on first use; null for a window that does not exist.
WindowState* StateOf(HWND hwnd) {
  if (!IsWindow(hwnd)) return nullptr;
  // The caller must hold g_windowMutex; operator[] inserts a default record for a window that has
  // none yet.
  return &g_windows[hwnd];
}

// A message about the window's own geometry goes to its procedure at once on the window's thread,
// as the system sends it while it moves the window; another thread's change is posted.
void TellWindow(HWND hwnd, UINT msg, int low, int high) {
  if (!GetWindowProcStandIn(hwnd)) return;
  const LPARAM both = MAKELPARAM(low, high);
  if (GetWindowThreadStandIn(hwnd) == GetCurrentThreadId()) TrySendMessage(hwnd, msg, 0, both, nullptr);
  else PostMessage(hwnd, msg, 0, both);
}

}  // namespace

BOOL GetClientRect(HWND hwnd, RECT* rect) {
  std::lock_guard<std::mutex> lock(g_windowMutex);
  WindowState* w = StateOf(hwnd);
  // The client rectangle always starts at 0,0, so only its size comes from the record.
  if (!w || !rect) return FALSE;
  *rect = {0, 0, w->width, w->height};
  return TRUE;
}

BOOL ClientToScreen(HWND hwnd, POINT* point) {
  std::lock_guard<std::mutex> lock(g_windowMutex);
  WindowState* w = StateOf(hwnd);
  if (!w || !point) return FALSE;
  // Adds the client area's top-left: a point at 10,5 in a window placed at 100,200 becomes
  // 110,205.
  point->x += w->x;
  point->y += w->y;
  return TRUE;
}

LONG SetWindowLongA(HWND hwnd, int index, LONG value) {
  std::lock_guard<std::mutex> lock(g_windowMutex);
  WindowState* w = StateOf(hwnd);
  if (!w) return 0;
  LONG old = 0;
  // Only the style and extended style are stored; any other index changes nothing and returns 0.
  if (index == GWL_STYLE) {
    old = w->style;
    w->style = value;
  } else if (index == GWL_EXSTYLE) {
    old = w->exStyle;
    w->exStyle = value;
  }
  return old;
}

LONG GetWindowLongA(HWND hwnd, int index) {
  std::lock_guard<std::mutex> lock(g_windowMutex);
  WindowState* w = StateOf(hwnd);
  if (!w) return 0;
  if (index == GWL_STYLE) return w->style;
  if (index == GWL_EXSTYLE) return w->exStyle;
  return 0;
}

BOOL ShowWindow(HWND hwnd, int command) {
  bool wasVisible, minimize;
  {
    std::lock_guard<std::mutex> lock(g_windowMutex);
    WindowState* w = StateOf(hwnd);
    if (!w) return FALSE;
    wasVisible = (w->style & WS_VISIBLE) != 0;
    if (command == SW_HIDE) {
      w->style &= ~WS_VISIBLE;
    } else {
      w->style |= WS_VISIBLE;
      // Only these commands change the minimized flag; any other show command, such as SW_SHOW,
      // leaves it as it was.
      if (command == SW_SHOWMINNOACTIVE || command == SW_MINIMIZE || command == SW_SHOWMINIMIZED)
        w->minimized = true;
      else if (command == SW_SHOWNORMAL || command == SW_RESTORE)
        w->minimized = false;
    }
    minimize = w->minimized;
  }
  std::shared_ptr<video::Presenter> presenter = video::CurrentPresenter();
  // Hiding leaves the minimized flag alone, so the presenter is only told the window is not
  // visible.
  if (command == SW_HIDE) {
    presenter->SetVisible(false);
    return wasVisible;
  }
  // The presenter learns the minimized state before it is told to show the window.
  presenter->SetMinimized(minimize);
  presenter->SetVisible(true);
  return wasVisible;
}

BOOL IsIconic(HWND hwnd) {
  std::lock_guard<std::mutex> lock(g_windowMutex);
  WindowState* w = StateOf(hwnd);
  return w && w->minimized;
}

int ShowCursor(BOOL show) {
  int count;
  {
    std::lock_guard<std::mutex> lock(g_windowMutex);
    count = show ? ++g_cursorCount : --g_cursorCount;
  }
  video::CurrentPresenter()->SetCursorVisible(count >= 0);
  return count;
}

LONG ChangeDisplaySettingsA(DEVMODEA* mode, DWORD flags) {
  // A null mode succeeds without changing anything.
  if (!mode) return DISP_CHANGE_SUCCESSFUL;
  // A change of resolution or colour depth is refused, even when a frequency comes with it.
  if (mode->dmFields & (DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT)) return DISP_CHANGE_BADMODE;
  if (!(mode->dmFields & DM_DISPLAYFREQUENCY)) return DISP_CHANGE_SUCCESSFUL;
  int hz = static_cast<int>(mode->dmDisplayFrequency);
  if (!video::RefreshSupported(hz)) return DISP_CHANGE_BADMODE;
  // A test is only answered after the rate check, so it reports BADMODE exactly as a real change
  // would.
  if (flags & CDS_TEST) return DISP_CHANGE_SUCCESSFUL;
  return video::SetDesktopRefresh(hz) ? DISP_CHANGE_SUCCESSFUL : DISP_CHANGE_FAILED;
}

BOOL SetWindowTextA(HWND hwnd, const char* text) {
  std::lock_guard<std::mutex> lock(g_windowMutex);
  WindowState* w = StateOf(hwnd);
  if (!w) return FALSE;
  w->title = text ? text : "";
  return TRUE;
}

int GetWindowTextA(HWND hwnd, char* text, int size) {
  std::lock_guard<std::mutex> lock(g_windowMutex);
  WindowState* w = StateOf(hwnd);
  if (!w || !text || size <= 0) return 0;
  // With the title "abcdef" and a size of 4, the call copies "abc" and a zero and returns 3.
  const size_t n = std::min(w->title.size(), static_cast<size_t>(size - 1));
  std::memcpy(text, w->title.data(), n);
  text[n] = 0;
  return static_cast<int>(n);
}

namespace video {

void SetWindowClient(HWND hwnd, int x, int y, int width, int height) {
  bool moved, sized;
  {
    std::lock_guard<std::mutex> lock(g_windowMutex);
    WindowState* w = StateOf(hwnd);
    if (!w) return;
    // The first call only places the window and sends nothing. With a first call at 10,10 and a
    // second at 20,10 of the same size, only WM_MOVE is told.
    moved = w->placed && (w->x != x || w->y != y);
    sized = w->placed && (w->width != width || w->height != height);
    w->placed = true;
    w->x = x;
    w->y = y;
    w->width = width;
    w->height = height;
  }
  // What the window keeps of its place (the rectangle a picture is drawn to in a window) follows
  // every later move and size, wherever it comes from: the saved place at start, a zoom, the user.
  if (moved) TellWindow(hwnd, WM_MOVE, x, y);
  // When both changed, the move is told before the size.
  if (sized) TellWindow(hwnd, WM_SIZE, width, height);
}

namespace test {
void ResetWindows() {
  {
    std::lock_guard<std::mutex> lock(g_windowMutex);
    g_windows.clear();
    g_cursorCount = 0;
  }
  video::CurrentPresenter()->SetCursorVisible(true);
}
}  // namespace test

}  // namespace video
