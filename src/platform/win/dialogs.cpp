#include "platform/win/dialogs.h"

#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "platform/text/cp932.h"
#include "platform/video/window.h"
#include "platform/win/dialogs_state.h"
#include "platform/win/keys.h"
#include "platform/win/menu.h"
#include "platform/win/msgbox.h"
#include "platform/win/winapp.h"

namespace dlgstate {

State& S() {
  static State s;
  return s;
}

Dialog* DialogOf(HWND hwnd) {
  auto it = S().dialogs.find(hwnd);
  return it == S().dialogs.end() ? nullptr : it->second;
}

Control* ControlOf(HWND hwnd) {
  auto it = S().controls.find(hwnd);
  return it == S().controls.end() ? nullptr : it->second;
}

Dialog* Innermost() { return S().open.empty() ? nullptr : S().open.back(); }

void Command(Control& c, WORD code) {
  SendMessage(c.dlg, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(c.id), code), reinterpret_cast<LPARAM>(c.hwnd));
}

}  // namespace dlgstate

namespace {

using namespace dlgstate;

constexpr int kBoxResId = 30002;

Control* ItemOf(HWND dlg, int id) {
  Dialog* d = DialogOf(dlg);
  if (!d) return nullptr;
  for (auto& c : d->controls)
    if (c->id == id) return c.get();
  return nullptr;
}

Control* Focused() {
  Dialog* d = Innermost();
  return d ? ControlOf(d->focus) : nullptr;
}

bool TakesFocus(const Control& c) {
  return c.enabled && c.kind != DlgCtl::Static && c.kind != DlgCtl::Picture && c.kind != DlgCtl::Group;
}

void ClampSel(Control& c) {
  int n = static_cast<int>(c.text.size());
  c.selStart = std::clamp(c.selStart, 0, n);
  c.selEnd = std::clamp(c.selEnd, 0, n);
}

// Start of the character before byte position pos (a lead byte and its trail byte are one).
int PrevCharStart(const std::string& t, int pos) {
  int i = 0, last = 0;
  while (i < pos) {
    last = i;
    bool pair = IsCp932LeadByte(static_cast<unsigned char>(t[i])) && i + 1 < static_cast<int>(t.size());
    i += pair ? 2 : 1;
  }
  return last;
}

int NextCharEnd(const std::string& t, int pos) {
  int n = static_cast<int>(t.size());
  if (pos >= n) return n;
  bool pair = IsCp932LeadByte(static_cast<unsigned char>(t[pos])) && pos + 1 < n;
  return pos + (pair ? 2 : 1);
}

// A list's own keys: the arrows move the selection by one entry, Page Up and Page Down by a page,
// Home and End to the ends; a change is told to the dialog.
void ListKey(Control& c, int vk) {
  const int n = static_cast<int>(c.entries.size());
  if (n == 0) return;
  constexpr int kPage = 10;
  int sel = c.listSel;
  switch (vk) {
    case VK_UP: sel = sel < 0 ? 0 : sel - 1; break;
    case VK_DOWN: sel += 1; break;
    case VK_PRIOR: sel = sel < 0 ? 0 : sel - kPage; break;
    case VK_NEXT: sel = sel < 0 ? 0 : sel + kPage; break;
    case VK_HOME: sel = 0; break;
    case VK_END: sel = n - 1; break;
    default: return;
  }
  sel = std::clamp(sel, 0, n - 1);
  if (sel == c.listSel) return;
  c.listSel = sel;
  Command(c, LBN_SELCHANGE);
}

LRESULT ControlProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Control* c = ControlOf(hwnd);
  if (!c) return 0;
  switch (msg) {
    case BM_GETCHECK:
      return c->checked;
    case BM_SETCHECK:
      c->checked = static_cast<int>(wParam);
      return 0;
    case EM_GETSEL: {
      ClampSel(*c);
      if (wParam) *reinterpret_cast<DWORD*>(wParam) = static_cast<DWORD>(c->selStart);
      if (lParam) *reinterpret_cast<DWORD*>(lParam) = static_cast<DWORD>(c->selEnd);
      return static_cast<LRESULT>(static_cast<DWORD>(c->selStart) | (static_cast<DWORD>(c->selEnd) << 16));
    }
    case EM_SETSEL: {
      int n = static_cast<int>(c->text.size());
      int a = static_cast<int>(static_cast<intptr_t>(wParam)), b = static_cast<int>(lParam);
      if (a < 0) {
        c->selStart = c->selEnd = n;  // -1: no selection, caret kept at the end
      } else {
        if (b < 0) b = n;
        c->selStart = std::min(a, b);
        c->selEnd = std::max(a, b);
        ClampSel(*c);
      }
      return 0;
    }
    case WM_KEYDOWN:
      if (c->kind == DlgCtl::List) ListKey(*c, static_cast<int>(wParam));
      return 0;
    default:
      return 0;
  }
}

LRESULT DialogWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Dialog* d = DialogOf(hwnd);
  return d && d->proc ? d->proc(hwnd, msg, wParam, lParam) : 0;
}

void SetEditText(Control& c, const std::string& text) {
  c.text = text;
  c.selStart = c.selEnd = 0;
  Command(c, EN_UPDATE);
  Command(c, EN_CHANGE);
}

void ReplaceSelection(Control& c, const std::string& insert) {
  ClampSel(c);
  c.text = c.text.substr(0, c.selStart) + insert + c.text.substr(c.selEnd);
  c.selStart = c.selEnd = c.selStart + static_cast<int>(insert.size());
  Command(c, EN_UPDATE);
  Command(c, EN_CHANGE);
}

// The radio buttons of the radio button `c`: the run of them, one after the other in the template,
// that it belongs to.
std::vector<Control*> RadioGroup(Dialog& d, const Control& c) {
  auto& list = d.controls;
  auto it = std::find_if(list.begin(), list.end(), [&](auto& p) { return p.get() == &c; });
  if (it == list.end()) return {};
  auto first = it, last = it;
  while (first != list.begin() && (*(first - 1))->kind == DlgCtl::Radio) --first;
  while (last + 1 != list.end() && (*(last + 1))->kind == DlgCtl::Radio) ++last;
  std::vector<Control*> group;
  for (auto i = first; i <= last; ++i) group.push_back(i->get());
  return group;
}

void Click(Control& c) {
  if (!c.enabled) return;
  Dialog* d = DialogOf(c.dlg);
  if (TakesFocus(c)) SetFocus(c.hwnd);
  if (c.kind == DlgCtl::Radio && d) {
    // An automatic radio turns the others of its group off.
    for (Control* other : RadioGroup(*d, c)) other->checked = 0;
    c.checked = 1;
  } else if (c.kind == DlgCtl::Check) {
    c.checked = c.checked ? 0 : 1;
  }
  if (c.kind == DlgCtl::Button || c.kind == DlgCtl::DefButton || c.kind == DlgCtl::Radio || c.kind == DlgCtl::Check)
    Command(c, BN_CLICKED);
}

Control* DefaultButton(Dialog& d) {
  for (auto& c : d.controls)
    if (c->kind == DlgCtl::DefButton) return c.get();
  return nullptr;
}

// The focus to the next control that takes it (step 1) or the previous one (-1), round the dialog;
// an edit reached this way has its whole text selected.
void MoveFocus(Dialog& d, int step) {
  auto& list = d.controls;
  const size_t n = list.size();
  if (n == 0) return;
  size_t start = 0;
  for (size_t i = 0; i < n; ++i)
    if (list[i]->hwnd == d.focus) start = i;
  for (size_t k = 1; k <= n; ++k) {
    Control& c = *list[(start + (step < 0 ? n - k : k)) % n];
    if (TakesFocus(c)) {
      SetFocus(c.hwnd);
      if (c.kind == DlgCtl::Edit) {
        c.selStart = 0;
        c.selEnd = static_cast<int>(c.text.size());
      }
      break;
    }
  }
}

bool IsPushButton(const Control& c) { return c.kind == DlgCtl::Button || c.kind == DlgCtl::DefButton; }

// The control after `from` (step 1) or before it (-1) in `ring`, going round it, that `fits`; null
// when no other one does.
template <typename Fits>
Control* NextRound(const std::vector<Control*>& ring, HWND from, int step, Fits fits) {
  const size_t n = ring.size();
  size_t start = 0;
  for (size_t i = 0; i < n; ++i)
    if (ring[i]->hwnd == from) start = i;
  for (size_t k = 1; k < n; ++k) {
    Control* c = ring[(start + (step < 0 ? n - k : k)) % n];
    if (fits(*c)) return c;
  }
  return nullptr;
}

// The focus to the next push button that takes it (step 1) or the previous one (-1), round the dialog.
void MoveButtonFocus(Dialog& d, int step) {
  std::vector<Control*> all;
  for (auto& c : d.controls) all.push_back(c.get());
  if (Control* c = NextRound(all, d.focus, step, [](const Control& c) { return IsPushButton(c) && TakesFocus(c); }))
    SetFocus(c->hwnd);
}

// Whether a modifier is held: the key of either side, as the display names it, or the pair's own.
bool Held(int either, int left, int right) {
  return (GetAsyncKeyState(either) | GetAsyncKeyState(left) | GetAsyncKeyState(right)) < 0;
}

// What the dialog manager does with a key that reached it (after the hook).
void DialogKey(Dialog& d, int vk) {
  Control* f = ControlOf(d.focus);
  if (vk == VK_RETURN) {
    if (f && (f->kind == DlgCtl::Button || f->kind == DlgCtl::DefButton)) {
      Click(*f);
    } else if (Control* def = DefaultButton(d)) {
      // The default button is pressed where the focus stays: typing goes on in the same edit.
      if (def->enabled) Command(*def, BN_CLICKED);
    } else {
      SendMessage(d.hwnd, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    }
    return;
  }
  if (vk == VK_ESCAPE) {
    SendMessage(d.hwnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    return;
  }
  if (vk == VK_TAB) {
    MoveFocus(d, Held(VK_SHIFT, VK_LSHIFT, VK_RSHIFT) ? -1 : 1);
    return;
  }
  // A menu's entries are walked with the arrows, as a menu's are.
  if ((vk == VK_UP || vk == VK_DOWN) && GetPropA(d.hwnd, kPopupMenuProp)) {
    MoveFocus(d, vk == VK_UP ? -1 : 1);
    return;
  }
  if (!f) return;
  const bool arrow = vk == VK_LEFT || vk == VK_RIGHT || vk == VK_UP || vk == VK_DOWN;
  const int step = vk == VK_LEFT || vk == VK_UP ? -1 : 1;
  // The arrows walk a row of push buttons (Yes and No of a box), as a dialog's button group does.
  if (arrow && IsPushButton(*f) && !GetPropA(d.hwnd, kPopupMenuProp)) {
    MoveButtonFocus(d, step);
    return;
  }
  // In a group of radio buttons they move to the next one that takes the focus, round the group,
  // and choose it.
  if (arrow && f->kind == DlgCtl::Radio && !GetPropA(d.hwnd, kPopupMenuProp)) {
    if (Control* next = NextRound(RadioGroup(d, *f), f->hwnd, step, TakesFocus)) Click(*next);
    return;
  }
  SendMessage(f->hwnd, WM_KEYDOWN, static_cast<WPARAM>(vk), 0);
  switch (f->kind) {
    case DlgCtl::Button:
    case DlgCtl::DefButton:
    case DlgCtl::Radio:
    case DlgCtl::Check:
      if (vk == VK_SPACE) Click(*f);
      break;
    case DlgCtl::Edit: {
      ClampSel(*f);
      int n = static_cast<int>(f->text.size());
      if (vk == VK_LEFT) {
        f->selStart = f->selEnd = f->selStart < f->selEnd ? f->selStart : PrevCharStart(f->text, f->selStart);
      } else if (vk == VK_RIGHT) {
        f->selStart = f->selEnd = f->selStart < f->selEnd ? f->selEnd : NextCharEnd(f->text, f->selEnd);
      } else if (vk == VK_HOME) {
        f->selStart = f->selEnd = 0;
      } else if (vk == VK_END) {
        f->selStart = f->selEnd = n;
      } else if (vk == 'A' && Held(VK_CONTROL, VK_LCONTROL, VK_RCONTROL)) {
        // Ctrl+A selects the whole text, so that typing replaces it.
        f->selStart = 0;
        f->selEnd = n;
      } else if (vk == VK_BACK || vk == VK_DELETE) {
        if (f->selStart == f->selEnd) {
          if (vk == VK_BACK) {
            if (f->selStart == 0) break;
            f->selStart = PrevCharStart(f->text, f->selStart);
          } else {
            if (f->selEnd >= n) break;
            f->selEnd = NextCharEnd(f->text, f->selEnd);
          }
        }
        ReplaceSelection(*f, "");
      }
      break;
    }
    default:
      break;
  }
}

void DestroyDialog(Dialog& d) {
  State& s = S();
  if (d.proc) d.proc(d.hwnd, WM_DESTROY, 0, 0);
  for (auto& c : d.controls) {
    s.controls.erase(c->hwnd);
    s.props.erase(c->hwnd);
    s.rects.erase(c->hwnd);
    DestroyWindowStandIn(c->hwnd);
  }
  s.dialogs.erase(d.hwnd);
  s.props.erase(d.hwnd);
  s.rects.erase(d.hwnd);
  s.disabled.erase(d.hwnd);
  DestroyWindowStandIn(d.hwnd);
}

// One step of the headless script; false when there is none left.
bool RunScriptStep() {
  dlg::ScriptStep step;
  {
    std::lock_guard<std::mutex> lock(S().mutex);
    if (S().steps.empty()) return false;
    step = std::move(S().steps.front());
    S().steps.pop_front();
  }
  switch (step.kind) {
    case dlg::ScriptStep::Key:
      if (step.down) dlg::KeyEvent(step.vk, true, step.repeat);
      if (step.up) dlg::KeyEvent(step.vk, false);
      break;
    case dlg::ScriptStep::Text:
      dlg::TextEvent(step.text);
      break;
    case dlg::ScriptStep::Preedit:
      dlg::PreeditEvent(step.text);
      break;
    case dlg::ScriptStep::Click:
      dlg::ClickEvent(step.id);
      break;
    case dlg::ScriptStep::Pick:
      dlg::PickEvent(step.text);
      break;
    case dlg::ScriptStep::Close:
      if (Dialog* d = Innermost()) PostMessage(d->hwnd, WM_CLOSE, 0, 0);
      break;
    case dlg::ScriptStep::Call:
      if (step.call) step.call(Innermost() ? Innermost()->hwnd : nullptr);
      break;
  }
  return true;
}

}  // namespace

int DluToPixelsX(int units) { return (units * 3 + 1) / 2; }
int DluToPixelsY(int units) { return (units * 7 + 2) / 4; }

void RegisterDialogTemplate(const DlgTemplate& tmpl) { S().templates[tmpl.resId] = tmpl; }

const DlgTemplate* FindDialogTemplate(int resId) {
  auto it = S().templates.find(resId);
  return it == S().templates.end() ? nullptr : &it->second;
}

INT_PTR DialogBoxParamA(HINSTANCE, int resId, HWND parent, DLGPROC proc, LPARAM param) {
  State& s = S();
  const DlgTemplate* tmpl = FindDialogTemplate(resId);
  if (!tmpl || !proc) return -1;
  auto d = std::make_unique<Dialog>();
  d->hwnd = CreateWindowStandIn("#32770");
  d->parent = parent;
  d->tmpl = tmpl;
  d->proc = proc;
  SetWindowProcStandIn(d->hwnd, &DialogWndProc);
  LONG style = WS_POPUP | (tmpl->visible ? WS_VISIBLE : 0) | (tmpl->caption ? WS_CAPTION : 0);
  SetWindowLongA(d->hwnd, GWL_STYLE, style);
  int top = tmpl->caption ? kCaptionPx : 0;
  s.rects[d->hwnd] = RECT{0, 0, DluToPixelsX(tmpl->cx), DluToPixelsY(tmpl->cy) + top};
  s.dialogs[d->hwnd] = d.get();
  video::SetWindowClient(d->hwnd, 0, top, DluToPixelsX(tmpl->cx), DluToPixelsY(tmpl->cy));
  if (tmpl->caption_text) SetWindowTextA(d->hwnd, tmpl->caption_text);
  for (const DlgItem& item : tmpl->items) {
    auto c = std::make_unique<Control>();
    c->hwnd = CreateWindowStandIn("DlgItem");
    c->dlg = d->hwnd;
    c->id = item.id;
    c->kind = item.kind;
    c->text = item.text ? item.text : "";
    c->x = DluToPixelsX(item.x);
    c->y = DluToPixelsY(item.y);
    c->cx = DluToPixelsX(item.cx);
    c->cy = DluToPixelsY(item.cy);
    SetWindowProcStandIn(c->hwnd, &ControlProc);
    s.controls[c->hwnd] = c.get();
    d->controls.push_back(std::move(c));
  }
  for (auto& c : d->controls)
    if (TakesFocus(*c)) {
      d->focus = c->hwnd;
      break;
    }
  Dialog* dialog = d.get();
  HWND previousActive = GetActiveWindow();
  s.open.push_back(dialog);
  SetActiveWindowStandIn(dialog->hwnd);
  std::vector<MSG> held;
  bool quit = false;
  WPARAM quitCode = 0;
  proc(dialog->hwnd, WM_INITDIALOG, reinterpret_cast<WPARAM>(dialog->focus), param);
  // A dialog that shows is told once it has been drawn and has read its input (see msgbox::NoteModal).
  const char* kind = resId == kPopupMenuResId ? "menu" : resId == kBoxResId ? "box" : "dialog";
  const bool visible = tmpl->visible;
  bool told = !visible;
  while (!dialog->ended) {
    // A dialog ends as cancelled once the program closes, its window is gone or the session ends it.
    if (ModalLoopsMustEnd()) break;
    MSG m;
    while (!dialog->ended && PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
      if (m.message == WM_QUIT) {
        quit = true;
        quitCode = m.wParam;
        dialog->ended = true;
        dialog->result = 0;
        break;
      }
      bool forOwner = m.hwnd && !DialogOf(m.hwnd) && !ControlOf(m.hwnd);
      if (forOwner && (m.message == WM_CLOSE || (m.message == WM_KEYDOWN && m.wParam == VK_ESCAPE))) {
        held.push_back(m);  // the owner of a modal dialog is disabled
        continue;
      }
      DispatchMessageA(&m);
    }
    if (dialog->ended) break;
    if (s.driver && !s.headless) {
      std::vector<HWND> open;
      for (Dialog* o : s.open) open.push_back(o->hwnd);
      s.driver(open);
      if (!told) msgbox::NoteModal(told = true, kind, resId);
      WaitMessageTimeout(15);
    } else if (!told) {
      msgbox::NoteModal(told = true, kind, resId);
    } else if (!RunScriptStep()) {
      // Out of steps: the dialog is closed; one that ignores the close ends with 0.
      if (!dialog->closePosted) {
        dialog->closePosted = true;
        PostMessage(dialog->hwnd, WM_CLOSE, 0, 0);
      } else if (!PeekMessage(&m, dialog->hwnd, 0, 0, PM_NOREMOVE)) {
        dialog->ended = true;
        dialog->result = 0;
      }
    }
  }
  s.open.erase(std::find(s.open.begin(), s.open.end(), dialog));
  s.preedit.clear();
  SetActiveWindowStandIn(s.open.empty() ? previousActive : s.open.back()->hwnd);
  INT_PTR result = dialog->result;
  DestroyDialog(*dialog);
  if (s.open.empty() && s.endHook && !s.headless) s.endHook();
  if (visible) msgbox::NoteModal(false, kind, resId);
  for (const MSG& m : held) PostMessage(m.hwnd, m.message, m.wParam, m.lParam);
  if (quit) PostQuitMessage(static_cast<int>(quitCode));
  return result;
}

BOOL EndDialog(HWND dlg, INT_PTR result) {
  Dialog* d = DialogOf(dlg);
  if (!d) return FALSE;
  d->ended = true;
  d->result = result;
  return TRUE;
}

HWND GetDlgItem(HWND dlg, int id) {
  Control* c = ItemOf(dlg, id);
  return c ? c->hwnd : nullptr;
}

int GetDlgCtrlID(HWND ctl) {
  Control* c = ControlOf(ctl);
  return c ? c->id : 0;
}

BOOL SetDlgItemTextA(HWND dlg, int id, const char* text) {
  Control* c = ItemOf(dlg, id);
  if (!c) return FALSE;
  if (c->kind == DlgCtl::Edit) SetEditText(*c, text ? text : "");
  else c->text = text ? text : "";
  return TRUE;
}

UINT GetDlgItemTextA(HWND dlg, int id, char* text, int size) {
  Control* c = ItemOf(dlg, id);
  if (!text || size <= 0) return 0;
  text[0] = 0;
  if (!c) return 0;
  size_t n = std::min(c->text.size(), static_cast<size_t>(size - 1));
  c->text.copy(text, n);
  text[n] = 0;
  return static_cast<UINT>(n);
}

namespace {

constexpr int kBoxText = 100;

INT_PTR BoxProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) {
    // The texts, and the box centred in the picture.
    const auto* texts = reinterpret_cast<const std::pair<std::string, std::string>*>(lParam);
    SetWindowTextA(dlg, texts->second.c_str());
    SetDlgItemTextA(dlg, kBoxText, texts->first.c_str());
    RECT rc{};
    GetWindowRect(dlg, &rc);
    SetWindowPos(dlg, nullptr, (S().screenW - (rc.right - rc.left)) / 2, (S().screenH - (rc.bottom - rc.top)) / 2, 0,
                 0, SWP_NOSIZE);
    return 1;
  }
  // Esc, and the close button of a box in a window of its own, answer as the box's way out: No for
  // a question, OK for a notice.
  if (msg == WM_CLOSE) {
    EndDialog(dlg, ItemOf(dlg, IDNO) ? IDNO : IDOK);
    return 1;
  }
  if (msg == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
    int id = LOWORD(wParam);
    if (id == IDCANCEL) id = ItemOf(dlg, IDNO) ? IDNO : IDOK;
    if (id == IDOK || id == IDYES || id == IDNO) EndDialog(dlg, id);
    return 1;
  }
  return 0;
}

}  // namespace

int DialogMessageBox(HWND owner, const char* text, const char* caption, UINT type) {
  if (!dlg::DisplayAttached()) return MessageBoxA(owner, text, caption, type);
  // Long lines (paths) are wrapped so that the box fits the picture, and the box is as wide as its
  // widest line as the display draws it, so that the display breaks none of them again (which left a
  // letter or two alone on a line of its own). Lines wider than the box can be are wrapped again at
  // fewer columns. Where the display cannot measure, a column is taken as 7 pixels (a character of
  // code page 932 takes as many columns as bytes).
  constexpr int kWidestPx = msgbox::kBoxColumns * 7, kFewestColumns = 8;
  const std::string whole = text ? text : "";
  std::string body;
  int lines = 0, widest = 0;
  for (int columns = msgbox::kBoxColumns;;) {
    body = msgbox::WrapText(whole, columns);
    lines = 0;
    widest = 0;
    for (size_t start = 0; start <= body.size(); ++lines) {
      size_t end = body.find('\n', start);
      if (end == std::string::npos) end = body.size();
      const std::string line = body.substr(start, end - start);
      const int measured = S().measure ? S().measure(line) : -1;
      widest = std::max(widest, measured >= 0 ? measured : static_cast<int>(line.size()) * 7);
      start = end + 1;
    }
    if (widest <= kWidestPx || columns <= kFewestColumns) break;
    columns = std::max(kFewestColumns, std::min(columns - 1, columns * kWidestPx / widest));
  }
  // Dialog units across: 1.5 pixels each.
  const short textW = static_cast<short>(std::max(160, (widest * 2 + 2) / 3));
  const short cx = static_cast<short>(textW + 20);
  short textH = static_cast<short>(std::max(10, 9 * lines));
  short cy = static_cast<short>(textH + 40);
  std::vector<DlgItem> items{{kBoxText, DlgCtl::Static, nullptr, 10, 10, textW, textH}};
  const short buttonY = static_cast<short>(textH + 18);
  if ((type & MB_TYPEMASK) == MB_YESNO) {
    items.push_back({IDYES, DlgCtl::DefButton, "Yes", static_cast<short>(cx / 2 - 55), buttonY, 50, 14});
    items.push_back({IDNO, DlgCtl::Button, "No", static_cast<short>(cx / 2 + 5), buttonY, 50, 14});
  } else {
    items.push_back({IDOK, DlgCtl::DefButton, "OK", static_cast<short>(cx / 2 - 25), buttonY, 50, 14});
  }
  RegisterDialogTemplate(DlgTemplate{kBoxResId, true, true, nullptr, cx, cy, items});
  const std::pair<std::string, std::string> texts{body, caption ? caption : ""};
  INT_PTR r = DialogBoxParamA(nullptr, kBoxResId, owner, &BoxProc, reinterpret_cast<LPARAM>(&texts));
  return static_cast<int>(r);
}

namespace dlg {

void SetHeadless(bool headless) { S().headless = headless; }
bool IsHeadless() { return S().headless; }
bool DisplayAttached() { return !S().headless && S().driver; }

void PushWholeAnswer(int resId, int result, const std::string& text) {
  std::lock_guard<std::mutex> lock(S().mutex);
  S().whole.push_back(WholeAnswer{resId, result, text});
}

bool TakeWholeAnswer(int resId, WholeAnswer* out) {
  std::lock_guard<std::mutex> lock(S().mutex);
  auto& q = S().whole;
  auto it = std::find_if(q.begin(), q.end(), [&](const WholeAnswer& a) { return a.resId == resId; });
  if (it == q.end()) return false;
  if (out) *out = *it;
  q.erase(it);
  return true;
}

void PushSteps(const std::vector<ScriptStep>& steps) {
  std::lock_guard<std::mutex> lock(S().mutex);
  for (const ScriptStep& s : steps) S().steps.push_back(s);
}

void ClearScript() {
  std::lock_guard<std::mutex> lock(S().mutex);
  S().steps.clear();
  S().whole.clear();
}

void KeyEvent(int vk, bool down, bool repeat) {
  Dialog* d = Innermost();
  SetKeyStateStandIn(vk, down);
  if (!d) return;
  if (!down) {
    d->pressed.erase(vk);
  } else if (repeat && !d->pressed.count(vk)) {
    // A key held since before the dialog opened (a game key still down) repeats: neither the key nor
    // the text it repeats is the dialog's.
    d->staleText = true;
    return;
  } else {
    d->pressed.insert(vk);
    d->staleText = false;
  }
  LPARAM flags = down ? 1 : static_cast<LPARAM>(0xC0000001u);
  if (S().hook && S().hook(HC_ACTION, static_cast<WPARAM>(vk), flags) != 0) return;  // swallowed
  if (!down) return;
  if (!S().preedit.empty()) {
    // The input method composes: Enter commits the composition, Esc drops it, other keys are its own.
    if (vk == VK_RETURN) {
      std::string text = Cp932ToUtf8(S().preedit);
      S().preedit.clear();
      TextEvent(text);
    } else if (vk == VK_ESCAPE) {
      S().preedit.clear();
    }
    return;
  }
  DialogKey(*d, vk);
}

void TextEvent(const std::string& utf8) {
  if (Innermost() && Innermost()->staleText) return;
  Control* f = Focused();
  if (!f || f->kind != DlgCtl::Edit || !f->enabled) return;
  // Character by character: one without a code-page-932 form is refused.
  std::string insert;
  size_t i = 0;
  while (i < utf8.size()) {
    unsigned char b = static_cast<unsigned char>(utf8[i]);
    size_t len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    std::string ch = utf8.substr(i, len);
    i += len;
    if (ch.size() == 1 && static_cast<unsigned char>(ch[0]) < 0x20) continue;
    std::string cp = Utf8ToCp932(ch);
    if (cp.find('?') != std::string::npos && ch != "?") continue;
    insert += cp;
  }
  if (!insert.empty()) ReplaceSelection(*f, insert);
}

void PreeditEvent(const std::string& utf8) {
  Control* f = Focused();
  if (!f || f->kind != DlgCtl::Edit) return;
  S().preedit = Utf8ToCp932(utf8);
}

void ClickEvent(int id) {
  Dialog* d = Innermost();
  if (!d) return;
  if (Control* c = ItemOf(d->hwnd, id)) Click(*c);
}

void PickEvent(const std::string& cp932Name) {
  Dialog* d = Innermost();
  if (!d) return;
  for (auto& c : d->controls) {
    if (c->kind != DlgCtl::List) continue;
    auto it = std::find(c->entries.begin(), c->entries.end(), cp932Name);
    if (it == c->entries.end()) continue;
    SetFocus(c->hwnd);
    c->listSel = static_cast<int>(it - c->entries.begin());
    Command(*c, LBN_SELCHANGE);
    return;
  }
}

HWND ActiveDialog() { return Innermost() ? Innermost()->hwnd : nullptr; }

std::vector<ControlView> ViewControls(HWND dlg) {
  std::vector<ControlView> out;
  Dialog* d = DialogOf(dlg);
  if (!d) return out;
  for (auto& c : d->controls) {
    ClampSel(*c);
    out.push_back(ControlView{c->id, c->kind, c->text, c->selStart, c->selEnd, c->checked, c->enabled, c->entries,
                              c->x, c->y, c->cx, c->cy});
  }
  return out;
}

std::string DialogCaption(HWND dlg) {
  char buf[512];
  GetWindowTextA(dlg, buf, sizeof buf);
  return buf;
}

RECT DialogRect(HWND dlg) {
  RECT r{};
  GetWindowRect(dlg, &r);
  return r;
}

std::string Composition() { return S().preedit; }

void SetListEntries(HWND dlg, int id, const std::vector<std::string>& entries) {
  Control* c = ItemOf(dlg, id);
  if (!c) return;
  c->entries = entries;
  c->listSel = -1;
}

int GetListSelection(HWND dlg, int id) {
  Control* c = ItemOf(dlg, id);
  return c ? c->listSel : -1;
}

void SetScreenAreaForTest(int width, int height) {
  S().screenW = width;
  S().screenH = height;
}

void SetDisplayDriver(std::function<void(const std::vector<HWND>&)> driver) { S().driver = std::move(driver); }
void SetCursorWarp(std::function<void(int, int)> warp) { S().warp = std::move(warp); }
void SetDisplayEndHook(std::function<void()> hook) { S().endHook = std::move(hook); }
void SetTextMeasure(std::function<int(const std::string&)> measure) { S().measure = std::move(measure); }

void ResetForTest() {
  State& s = S();
  ClearScript();
  s.headless = true;
  s.props.clear();
  s.disabled.clear();
  s.hook = nullptr;
  s.preedit.clear();
  s.cursor = POINT{0, 0};
  s.screenW = 640;
  s.screenH = 480;
  for (auto it = s.rects.begin(); it != s.rects.end();) {
    if (DialogOf(it->first) || ControlOf(it->first)) ++it;
    else it = s.rects.erase(it);
  }
}

}  // namespace dlg
