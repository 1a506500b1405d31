// The window calls that the dialog layer answers for its own windows: enabled state and focus,
// window properties, place and size in the picture's coordinates, the system metrics and work area,
// the cursor, the thread keyboard hook and the input method's composition.
#include <algorithm>
#include <string>

#include "platform/video/window.h"
#include "platform/win/dialogs_state.h"

namespace {

using namespace dlgstate;

// Fixed handles: UnhookWindowsHookEx accepts only kHookHandle, and ImmGetCompositionStringA
// answers only kImc; neither is ever dereferenced.
HHOOK const kHookHandle = reinterpret_cast<HHOOK>(static_cast<uintptr_t>(0x4B00));
HIMC const kImc = reinterpret_cast<HIMC>(static_cast<uintptr_t>(0x1AC0));

}  // namespace

// Returns whether the window was disabled before the call. Controls keep their own enabled flag;
// any other window uses the disabled map, where operator[] adds an entry for a window not seen
// before.
BOOL EnableWindow(HWND hwnd, BOOL enable) {
  if (Control* c = ControlOf(hwnd)) {
    bool was = !c->enabled;
    c->enabled = enable != 0;
    return was;
  }
  bool was = S().disabled[hwnd];
  S().disabled[hwnd] = !enable;
  return was;
}

// A window with no entry in the disabled map and no control counts as enabled.
BOOL IsWindowEnabled(HWND hwnd) {
  if (Control* c = ControlOf(hwnd)) return c->enabled;
  auto it = S().disabled.find(hwnd);
  return it == S().disabled.end() || !it->second;
}

// Returns the earlier focus, or null for a window that is no control or whose dialog is unknown;
// asking for the focused control again sends nothing. The focus changes before the old edit gets
// EN_KILLFOCUS, and the composition is cleared then so the next edit starts without one.
HWND SetFocus(HWND hwnd) {
  Control* c = ControlOf(hwnd);
  if (!c) return nullptr;
  Dialog* d = DialogOf(c->dlg);
  if (!d) return nullptr;
  HWND before = d->focus;
  if (before == hwnd) return before;
  Control* old = ControlOf(before);
  d->focus = hwnd;
  if (old && old->kind == DlgCtl::Edit) {
    S().preedit.clear();
    Command(*old, EN_KILLFOCUS);
  }
  if (c->kind == DlgCtl::Edit) Command(*c, EN_SETFOCUS);
  return before;
}

// Only the innermost dialog's focus counts.
HWND GetFocus() {
  Dialog* d = Innermost();
  return d ? d->focus : nullptr;
}

BOOL SetPropA(HWND hwnd, const char* name, HANDLE data) {
  if (!hwnd || !name) return FALSE;
  S().props[hwnd][name] = data;
  return TRUE;
}

HANDLE GetPropA(HWND hwnd, const char* name) {
  auto it = S().props.find(hwnd);
  if (it == S().props.end() || !name) return nullptr;
  auto p = it->second.find(name);
  return p == it->second.end() ? nullptr : p->second;
}

HANDLE RemovePropA(HWND hwnd, const char* name) {
  HANDLE old = GetPropA(hwnd, name);
  auto it = S().props.find(hwnd);
  if (it != S().props.end() && name) it->second.erase(name);
  return old;
}

LRESULT CallWindowProcA(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return proc ? proc(hwnd, msg, wParam, lParam) : 0;
}

// The insert-after window is ignored. The current rect is the starting point: (10,20)-(110,220)
// with SWP_NOSIZE, x 50 and y 60 becomes (50,60)-(150,260), and this stored rect then wins in
// GetWindowRect. A dialog's video client starts kCaptionPx lower and is that much shorter.
BOOL SetWindowPos(HWND hwnd, HWND, int x, int y, int cx, int cy, UINT flags) {
  if (!hwnd) return FALSE;
  RECT r{};
  GetWindowRect(hwnd, &r);
  int w = r.right - r.left, h = r.bottom - r.top;
  if (!(flags & SWP_NOMOVE)) {
    r.left = x;
    r.top = y;
  }
  if (!(flags & SWP_NOSIZE)) {
    w = cx;
    h = cy;
  }
  S().rects[hwnd] = RECT{r.left, r.top, r.left + w, r.top + h};
  if (Dialog* d = DialogOf(hwnd)) {
    int top = d->tmpl->caption ? kCaptionPx : 0;
    video::SetWindowClient(hwnd, r.left, r.top + top, w, h - top);
  }
  return TRUE;
}

// Order of lookup: the desktop is the whole screen, then a stored rect, then a control placed
// inside its dialog below the caption, else the 640 by 480 picture.
BOOL GetWindowRect(HWND hwnd, RECT* rect) {
  if (!rect) return FALSE;
  State& s = S();
  auto it = s.rects.find(hwnd);
  if (hwnd && hwnd == s.desktop) {
    *rect = RECT{0, 0, s.screenW, s.screenH};
  } else if (it != s.rects.end()) {
    *rect = it->second;
  } else if (Control* c = ControlOf(hwnd)) {
    RECT d{};
    GetWindowRect(c->dlg, &d);
    Dialog* dl = DialogOf(c->dlg);
    int top = dl && dl->tmpl->caption ? kCaptionPx : 0;
    *rect = RECT{d.left + c->x, d.top + top + c->y, d.left + c->x + c->cx, d.top + top + c->y + c->cy};
  } else {
    // Any other window (the main window) is the picture.
    *rect = RECT{0, 0, 640, 480};
  }
  return TRUE;
}

// E.g. (150, 90) on an uncaptioned window at (100, 50) gives (50, 40); a captioned dialog also
// takes kCaptionPx off y.
BOOL ScreenToClient(HWND hwnd, POINT* point) {
  if (!point) return FALSE;
  RECT r{};
  GetWindowRect(hwnd, &r);
  Dialog* d = DialogOf(hwnd);
  int top = d && d->tmpl->caption ? kCaptionPx : 0;
  point->x -= r.left;
  point->y -= r.top + top;
  return TRUE;
}

int GetSystemMetrics(int index) {
  switch (index) {
    case SM_CXSCREEN:
      return S().screenW;
    case SM_CYSCREEN:
      return S().screenH;
    case SM_CYCAPTION:
      return kCaptionPx;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
      return 17;
    case SM_CYMENU:
      return 19;
    case SM_CXFRAME:
    case SM_CYFRAME:
      return 4;
    default:
      return 0;  // dialogs have no frame inside the picture
  }
}

BOOL SystemParametersInfoA(UINT action, UINT, void* out, UINT) {
  if (action != SPI_GETWORKAREA || !out) return FALSE;
  *static_cast<RECT*>(out) = RECT{0, 0, S().screenW, S().screenH};
  return TRUE;
}

// Created once and kept, so GetWindowRect can recognise its handle.
HWND GetDesktopWindow() {
  if (!S().desktop) S().desktop = CreateWindowStandIn("#32769");
  return S().desktop;
}

BOOL GetCursorPos(POINT* point) {
  if (!point) return FALSE;
  *point = S().cursor;
  return TRUE;
}

// Records what GetCursorPos returns, then moves the pointer through the warp callback if one is
// set.
BOOL SetCursorPos(int x, int y) {
  S().cursor = POINT{x, y};
  if (S().warp) S().warp(x, y);
  return TRUE;
}

// Only one keyboard hook at a time: a second call replaces the procedure and returns the same
// handle.
HHOOK SetWindowsHookExA(int kind, HOOKPROC proc, HINSTANCE, DWORD) {
  if (kind != WH_KEYBOARD || !proc) return nullptr;
  S().hook = proc;
  return kHookHandle;
}

BOOL UnhookWindowsHookEx(HHOOK hook) {
  if (hook != kHookHandle || !S().hook) return FALSE;
  S().hook = nullptr;
  return TRUE;
}

LRESULT CallNextHookEx(HHOOK, int, WPARAM, LPARAM) { return 0; }

HIMC ImmGetContext(HWND hwnd) { return hwnd ? kImc : nullptr; }
BOOL ImmReleaseContext(HWND, HIMC) { return TRUE; }

// Copies at most size bytes with no terminator but returns the full length, so a call with a null
// buffer asks for the size.
LONG ImmGetCompositionStringA(HIMC imc, DWORD index, void* buf, DWORD size) {
  if (imc != kImc || index != GCS_COMPSTR) return 0;
  const std::string& p = S().preedit;
  if (buf && size) p.copy(static_cast<char*>(buf), std::min<size_t>(p.size(), size));
  return static_cast<LONG>(p.size());
}
