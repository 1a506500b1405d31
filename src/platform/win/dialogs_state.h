// The dialog layer's own state, shared by its files: the dialogs and their controls as the dialog
// manager keeps them (dialogs.cpp) and the window calls that answer from them (windowstate.cpp).
// Everything in it lives on the dialogs' thread, but the script queues.
#pragma once
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/win/dialogs.h"

namespace dlgstate {

constexpr int kCaptionPx = 18;

struct Control {
  HWND hwnd = nullptr;
  HWND dlg = nullptr;
  int id = 0;
  DlgCtl kind = DlgCtl::Static;
  std::string text;  // code page 932
  int selStart = 0, selEnd = 0;
  int checked = 0;
  bool enabled = true;
  std::vector<std::string> entries;
  int listSel = -1;
  int x = 0, y = 0, cx = 0, cy = 0;  // pixels in the dialog's client area
};

struct Dialog {
  HWND hwnd = nullptr;
  HWND parent = nullptr;
  const DlgTemplate* tmpl = nullptr;
  DLGPROC proc = nullptr;
  std::vector<std::unique_ptr<Control>> controls;
  HWND focus = nullptr;
  std::set<int> pressed;   // keys pressed while the dialog is open and not yet released
  bool staleText = false;  // the last key down repeats a key held from before: its text is dropped
  bool ended = false;
  INT_PTR result = 0;
  bool closePosted = false;
};

struct State {
  std::mutex mutex;  // the script queues; everything else lives on the dialogs' thread
  bool headless = true;
  std::map<int, DlgTemplate> templates;
  std::vector<Dialog*> open;
  std::map<HWND, Dialog*> dialogs;
  std::map<HWND, Control*> controls;
  std::map<HWND, std::map<std::string, HANDLE>> props;
  std::map<HWND, RECT> rects;
  std::map<HWND, bool> disabled;
  HOOKPROC hook = nullptr;
  std::string preedit;  // code page 932
  std::deque<dlg::WholeAnswer> whole;
  std::deque<dlg::ScriptStep> steps;
  POINT cursor{0, 0};
  int screenW = 640, screenH = 480;
  std::function<void(const std::vector<HWND>&)> driver;
  std::function<void(int, int)> warp;
  std::function<void()> endHook;
  std::function<int(const std::string&)> measure;
  HWND desktop = nullptr;
};

// The one state of the dialog layer.
State& S();

// The dialog or the control of a window handle; null for any other window.
Dialog* DialogOf(HWND hwnd);
Control* ControlOf(HWND hwnd);
// The dialog that takes input now: the last one opened; null when none is open.
Dialog* Innermost();
// Tells the control's dialog of a notification (WM_COMMAND) from the control.
void Command(Control& c, WORD code);

}  // namespace dlgstate
