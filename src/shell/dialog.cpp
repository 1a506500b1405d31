/*
 * Ties Win32 dialog controls to game variables and keeps edit boxes within a line length and a
 * line count. A cDialog holds its controls in m_vCtrl. DataToControls pushes the bound values into
 * the controls with m_bLoading set, and ControlsToData reads them back. OnCommand routes each
 * notification to the first control with the matching id. Edit boxes run ApplyEditLimits on every
 * update, comparing against the last accepted text. DoModal can hide or disable the dialog's group
 * while it runs, OnInitDialog subclasses the window and installs a keyboard hook, and DefProc
 * turns navigation keys into scroll-bar steps.
 */
#include "shell/dialog.h"

#include <algorithm>

#include "core/log.h"
#include "core/mainwnd.h"
#include "core/text.h"
#include "platform/win/keys.h"

namespace {

// Measures with SjisCharCount when dbcs is nonzero and in bytes otherwise; every limit below is
// compared in this unit.
int Length(const std::string& s, int dbcs) { return dbcs ? SjisCharCount(s) : static_cast<int>(s.size()); }

int LineCount(const std::string& s) {
  // Empty text has no lines; otherwise the count is one more than the newlines, so both "a\r\nb"
  // and "a\r\n" count 2.
  return s.empty() ? 0 : 1 + static_cast<int>(std::count(s.begin(), s.end(), '\n'));
}

// Byte position of the start of the last character of s[from, to): a lead byte and its trail byte are
// one character, so a trail byte 0x5C is never taken alone.
size_t LastCharStart(const std::string& s, size_t from, size_t to) {
  // The walk goes forward from `from`, so a step never starts in the middle of a pair. For bytes
  // [x, lead, trail] it sets last to 0, then 1, then stops at 3; it returns 1, and cutting there
  // drops the whole pair.
  size_t i = from, last = from;
  while (i < to) {
    last = i;
    i += (i + 1 < to && IsSjisDoubleByte(s.data() + i)) ? 2 : 1;
  }
  return last;
}

// Drops characters from the end of s until it holds at most `chars` characters.
std::string CutToChars(const std::string& s, int chars, int dbcs) {
  std::string out = s;
  // The guard bounds the loop; each pass removes one character from the end.
  int guard = 0;
  while (Length(out, dbcs) > chars && !out.empty() && guard++ < 999999) out.resize(LastCharStart(out, 0, out.size()));
  return out;
}

// The "DLG_CLASS" procedure: forwards every message unchanged to the procedure it replaced.
LRESULT DlgClassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // OnInitDialog stores the dialog as this window property; until then, or without a saved
  // procedure, the message yields 0.
  cDialog* dlg = static_cast<cDialog*>(GetPropA(hwnd, "DLG_CLASS"));
  return dlg && dlg->m_pfnOrgProc ? CallWindowProcA(dlg->m_pfnOrgProc, hwnd, msg, wParam, lParam) : 0;
}

}  // namespace

EditLimitResult ApplyEditLimits(const std::string& input, int selStart, int selEnd, const std::string& prev,
                                int lineLen, int maxLines, int dbcs, bool initialFill, bool backspaceHeld) {
  std::string text = input;
  const int readStart = selStart, readEnd = selEnd;
  // With neither limit positive the text and selection pass through untouched.
  if (lineLen <= 0 && maxLines <= 0) return {text, selStart, selEnd};
  // Joining two lines with backspace is refused when the earlier line is already full.
  if (backspaceHeld && selStart == selEnd && prev.size() == text.size() + 2 && LineCount(prev) > LineCount(text)) {
    std::string before = prev.substr(0, std::min<size_t>(selStart, prev.size()));
    size_t nl = before.rfind('\n');
    std::string line = nl == std::string::npos ? before : before.substr(nl + 1);
    if (Length(line, dbcs) >= lineLen) {
      int n = static_cast<int>(prev.size());
      return {prev, std::min(selStart, n), std::min(selEnd, n)};
    }
  }
  // Wrapping: an overlong line is cut and its overflow runs into the next line.
  size_t pos = 0;
  // Each pass looks at one line ending at '\r'; only the first maxLines lines are wrapped.
  for (int line = 0; line < maxLines && pos <= text.size(); ++line) {
    size_t cr = text.find('\r', pos);
    size_t lineEnd = cr == std::string::npos ? text.size() : cr;
    if (Length(text.substr(pos, lineEnd - pos), dbcs) > lineLen) {
      size_t cut = lineEnd;
      int drops = 0;
      // Backs off one character at a time until the line fits; drops bounds the loop.
      while (cut > pos && Length(text.substr(pos, cut - pos), dbcs) > lineLen && drops++ < 999999)
        cut = LastCharStart(text, pos, cut);
      // The inserted "\r\n" shifts any caret at or after the cut by two.
      text.insert(cut, "\r\n");
      if (selStart >= static_cast<int>(cut)) selStart += 2;
      if (selEnd >= static_cast<int>(cut)) selEnd += 2;
      // Example with lineLen 3: "abcd\r\nef" becomes "abc\r\nd\r\nef", and the old break at 6 is
      // erased to give "abc\r\ndef". The overflow joins the next line instead of becoming a line
      // of its own, so wrapping cascades.
      size_t oldEnd = lineEnd + 2;
      if (text.compare(oldEnd, 2, "\r\n") == 0) {
        text.erase(oldEnd, 2);
        if (selStart > static_cast<int>(oldEnd)) selStart -= 2;
        if (selEnd > static_cast<int>(oldEnd)) selEnd -= 2;
      }
      pos = cut + 2;
    } else {
      // After a line that fits, the scan skips its "\r\n" to the next line's start.
      if (cr == std::string::npos) break;
      pos = cr + 1;
      if (pos < text.size() && text[pos] == '\n') ++pos;
    }
  }
  // With too many lines after wrapping, the first fill keeps prev cut to lineLen characters in
  // all. Any later edit is undone, and the selection goes back to where it was read.
  if (LineCount(text) > maxLines) {
    if (initialFill) {
      text = CutToChars(prev, lineLen, dbcs);
    } else {
      text = prev;
      selStart = readStart;
      selEnd = readEnd;
    }
  }
  int n = static_cast<int>(text.size());
  // A caret left on the '\n' of a pair is moved past it so it never sits between '\r' and '\n';
  // both carets are then clamped to [0, n].
  for (int* p : {&selStart, &selEnd}) {
    if (*p >= 0 && *p < n && text[*p] == '\n') ++*p;
    *p = std::clamp(*p, 0, n);
  }
  return {text, selStart, selEnd};
}

// ---- controls ----

void cCtrl::Enable(BOOL enable) { EnableWindow(m_hWnd, enable); }

void cCtrl::Attach(cDialog* dlg, int id) {
  // Attach must run before the other methods, as they send to m_hWnd and m_hDlg.
  m_pDlg = dlg;
  m_hDlg = dlg ? dlg->m_hWnd : nullptr;
  m_nId = static_cast<int16_t>(id);
  m_hWnd = GetDlgItem(m_hDlg, id);
  UpdatePos();
}

void cCtrl::UpdatePos() {
  // Keeps the old position when the control has no window or its rectangle cannot be read.
  RECT r{};
  if (!m_hWnd || !GetWindowRect(m_hWnd, &r)) return;
  m_nScreenX = r.left;
  m_nScreenY = r.top;
  POINT p{r.left, r.top};
  ScreenToClient(m_hDlg, &p);
  // Resize places the control at this dialog-relative point, so UpdatePos must run again after the
  // control moves.
  m_nRelX = p.x;
  m_nRelY = p.y;
}

void cCtrl::Resize(int w, int h) {
  if (m_hWnd) SetWindowPos(m_hWnd, nullptr, m_nRelX, m_nRelY, w, h, SWP_NOZORDER);
}

// True only while DataToControls runs, so the ControlToData methods write nothing back as values
// are pushed in.
bool cCtrl::Loading() const { return m_pDlg && m_pDlg->m_bLoading; }

void cEditCtrl::Bind(cDialog* dlg, const cEditBind& bind) {
  Attach(dlg, bind.id);
  m_pText = bind.pText;
  // A zero in the binding takes the default: 4096 characters, 1024 per line, 32 lines.
  m_nMaxChars = bind.maxChars ? bind.maxChars : 4096;
  m_nLineLen = bind.lineLen ? bind.lineLen : 1024;
  m_nMaxLines = bind.maxLines ? bind.maxLines : 32;
  m_bDbcs = bind.dbcs;
  std::string text = m_pText ? *m_pText : std::string();
  SetDlgItemTextA(m_hDlg, m_nId, text.c_str());
  m_strPrev = text;
  // The flag makes the first pass through OnChange cut an overlong bound text instead of refusing
  // it, and leaves the selection alone.
  m_bInitialFill = 1;
  OnChange();
  m_bInitialFill = 0;
}

void cEditCtrl::DataToControl() {
  if (m_pText) SetDlgItemTextA(m_hDlg, m_nId, m_pText->c_str());
}

void cEditCtrl::ControlToData() {
  if (Loading() || !m_pText) return;
  std::string text;
  GetDlgItemString(m_hDlg, m_nId, text, BufferSize());
  *m_pText = SjisCut(text, BufferSize() - 1);
}

void cEditCtrl::OnChange() {
  // SetDlgItemTextA below changes the text and raises EN_UPDATE again; this flag stops that nested
  // call.
  if (m_bInChange) return;
  m_bInChange = 1;
  std::string text;
  GetDlgItemString(m_hDlg, m_nId, text, BufferSize());
  text = SjisCut(text, BufferSize() - 1);
  DWORD start = 0, end = 0;
  SendMessage(m_hWnd, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  m_nSelStart = static_cast<int32_t>(start);
  m_nSelEnd = static_cast<int32_t>(end);
  // The key state at the moment of the update is what tells a line join from other deletions.
  bool backspace = (GetAsyncKeyState(VK_BACK) & 0x8000) != 0;
  EditLimitResult r = ApplyEditLimits(text, m_nSelStart, m_nSelEnd, m_strPrev, m_nLineLen, m_nMaxLines, m_bDbcs,
                                      m_bInitialFill != 0, backspace);
  SetDlgItemTextA(m_hDlg, m_nId, r.text.c_str());
  if (!m_bInitialFill) SendMessage(m_hWnd, EM_SETSEL, static_cast<WPARAM>(r.selStart), r.selEnd);
  // The accepted text is the base that the next edit is compared against.
  m_strPrev = r.text;
  m_bInChange = 0;
}

void cCheckBox::Bind(cDialog* dlg, int id, int* value) {
  Attach(dlg, id);
  m_pValue = value;
}

void cCheckBox::DataToControl() {
  // The stored int is sent as the check state, so 0 unchecks and 1 checks.
  if (m_pValue) SendMessage(m_hWnd, BM_SETCHECK, static_cast<WPARAM>(*m_pValue), 0);
}

void cCheckBox::ControlToData() {
  if (Loading() || !m_pValue) return;
  *m_pValue = static_cast<int>(SendMessage(m_hWnd, BM_GETCHECK, 0, 0));
}

void cRadioButton::Bind(cDialog* dlg, int id, int* value, int index) {
  Attach(dlg, id);
  m_pValue = value;
  m_nIndex = index;
}

void cRadioButton::DataToControl() {
  // Several buttons share one value; a button is checked only when the value equals its index.
  if (m_pValue) SendMessage(m_hWnd, BM_SETCHECK, *m_pValue == m_nIndex ? BST_CHECKED : BST_UNCHECKED, 0);
}

void cRadioButton::ControlToData() {
  if (Loading() || !m_pValue) return;
  // Only the checked button writes, so the unchecked ones leave the value to it.
  if (SendMessage(m_hWnd, BM_GETCHECK, 0, 0) == BST_CHECKED) *m_pValue = m_nIndex;
}

// ---- the dialog ----

cDialog::cDialog() = default;

cDialog::~cDialog() {
  // A modeless dialog still in its group is ended and taken out of it.
  if (m_bModeless && m_pGroup && m_pGroup->Contains(this)) {
    End(0);
    m_pGroup->Remove(this);
  }
}

void cDialog::Create(int resId, cWnd* parent, int dialogFlag, cWndGroup* group) {
  m_bDialog = dialogFlag;
  m_bModeless = 0;
  m_nModalFlags = 0;
  Init(static_cast<uint16_t>(resId), parent ? parent->m_hWnd : nullptr, group);
}

int cDialog::DoModal(int flags) {
  // A dialog whose window is open is not shown again; 0 is returned.
  if (m_hWnd) return 0;
  End(0);
  m_bModeless = 0;
  m_nModalFlags = flags;
  // When no hook was installed beforehand, UnhookAll after the dialog closes removes the dialog's
  // hook too. Flag 2 hides the group and flag 4 disables it, each undone afterwards.
  m_bHookWasInstalled = cHook::IsInstalled() ? 1 : 0;
  if (m_pGroup && (flags & 2)) m_pGroup->ShowAll(0);
  if (m_pGroup && (flags & 4)) m_pGroup->EnableAll(0);
  INT_PTR result = DialogBoxParamA(m_hInstance, m_nResId, m_hParent, m_pfnProc, 0);
  // DialogBoxParamA returns only after EndDialog; clearing the handle lets DoModal run again.
  m_hWnd = nullptr;
  if (m_pGroup && (flags & 2)) m_pGroup->ShowAll(1);
  if (m_pGroup && (flags & 4)) m_pGroup->EnableAll(1);
  if (!m_bHookWasInstalled) cHook::UnhookAll();
  return static_cast<int>(result);
}

void cDialog::End(int result) {
  m_nResult = result;
  // The control list is cleared even when there is no window.
  m_vCtrl.clear();
  if (!m_hWnd) return;
  if (m_bModeless) DestroyWindow(m_hWnd);
  else EndDialog(m_hWnd, result);
}

void cDialog::DataToControls() {
  m_bLoading = 1;
  for (cCtrl* c : m_vCtrl) c->DataToControl();
  m_bLoading = 0;
}

void cDialog::ControlsToData() {
  for (cCtrl* c : m_vCtrl) c->ControlToData();
}

void cDialog::RefreshLists() {
  for (cCtrl* c : m_vCtrl)
    if (c->m_nKind == 8) c->RefreshList();
}

void cDialog::OnCommand(WPARAM wParam, LPARAM) {
  // Only the first control with the id and a matching kind and code handles the notification.
  const int id = LOWORD(wParam), code = HIWORD(wParam);
  for (cCtrl* c : m_vCtrl) {
    if (c->m_nId != id) continue;
    if (c->m_nKind == 2 || c->m_nKind == 3) {
      if (code == EN_UPDATE) {
        c->OnChange();
        break;
      }
      if (code == EN_KILLFOCUS) {
        c->OnKillFocus();
        break;
      }
    } else if (c->m_nKind == 7 && code == 1) {
      c->OnChange();
      break;
    } else if (c->m_nKind == 8 && (code == 1 || code == 5)) {
      if (code == 1) c->OnChange();
      else c->OnKillFocus();
      break;
    }
  }
  // After any command, every kind-8 control has redrawing switched off and then calls its own
  // Redraw.
  for (cCtrl* c : m_vCtrl) {
    if (c->m_nKind != 8) continue;
    SendMessage(c->m_hWnd, WM_SETREDRAW, 0, 0);
    c->Redraw();
  }
}

void cDialog::OnInitDialog() {
  m_vCtrl.clear();
  if (m_bModeless && m_pGroup) m_pGroup->Add(this);
  // The window is subclassed only once; the property holds this dialog for DlgClassProc.
  if (!GetPropA(m_hWnd, "DLG_CLASS")) {
    SetPropA(m_hWnd, "DLG_CLASS", this);
    m_pfnOrgProc = GetWindowProcStandIn(m_hWnd);
    SetWindowProcStandIn(m_hWnd, &DlgClassProc);
  }
  RefreshStyle();
  Place();
  // A failed hook shows a box, but setting up goes on.
  if (!m_Hook.Install(m_hWnd, m_bModeless)) ErrorBoxF("KeyboardHookに失敗!");
  TrackMouse(1, 7);
  // The stored client size applies only when both sides are positive, after Place.
  if (m_nClientW > 0 && m_nClientH > 0) SetClientSize(m_nClientW, m_nClientH);
}

int cDialog::DefProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  int handled = cWnd::DefProc(hwnd, msg, wParam, lParam);
  switch (msg) {
    case WM_DESTROY:
      // Restores the group when the window is destroyed, whatever closed it.
      if (m_pGroup && (m_nModalFlags & 2)) m_pGroup->ShowAll(1);
      if (m_pGroup && (m_nModalFlags & 4)) m_pGroup->EnableAll(1);
      return 1;
    case WM_NOTIFY:
      for (cCtrl* c : m_vCtrl)
        if (c->OnNotify(wParam, lParam)) return 1;
      return handled;
    case WM_KEYDOWN: {
      // PageUp and PageDown page vertically, Home and End page horizontally, and the arrows step
      // one line. They are posted, so they run after this message.
      LPARAM vbar = reinterpret_cast<LPARAM>(m_VScroll.m_hWnd), hbar = reinterpret_cast<LPARAM>(m_HScroll.m_hWnd);
      switch (static_cast<int>(wParam)) {
        case VK_PRIOR: PostMessage(hwnd, WM_VSCROLL, SB_PAGEUP, vbar); break;
        case VK_NEXT: PostMessage(hwnd, WM_VSCROLL, SB_PAGEDOWN, vbar); break;
        case VK_HOME: PostMessage(hwnd, WM_HSCROLL, SB_PAGEUP, hbar); break;
        case VK_END: PostMessage(hwnd, WM_HSCROLL, SB_PAGEDOWN, hbar); break;
        case VK_LEFT: PostMessage(hwnd, WM_HSCROLL, SB_LINEUP, hbar); break;
        case VK_RIGHT: PostMessage(hwnd, WM_HSCROLL, SB_LINEDOWN, hbar); break;
        case VK_UP: PostMessage(hwnd, WM_VSCROLL, SB_LINEUP, vbar); break;
        case VK_DOWN: PostMessage(hwnd, WM_VSCROLL, SB_LINEDOWN, vbar); break;
        default: break;
      }
      if (!m_bModeless) {
        // A copy is walked because a handler may end the dialog, and End clears m_vCtrl.
        std::vector<cCtrl*> ctrls = m_vCtrl;
        for (cCtrl* c : ctrls) c->OnKeyDown(static_cast<int>(wParam), lParam, cHook::CtrlHeld());
      }
      return 1;
    }
    case WM_INITDIALOG:
      OnInitDialog();
      return 1;
    case WM_HSCROLL:
    case WM_VSCROLL: {
      cScrollCtrl& bar = msg == WM_HSCROLL ? m_HScroll : m_VScroll;
      // Only the dialog's own scroll bars are handled here.
      if (reinterpret_cast<HWND>(lParam) != bar.m_hWnd || !bar.m_hWnd) return handled;
      int step = static_cast<int>(LOWORD(wParam));
      int pos = bar.m_nPos;
      if (step == SB_LINEUP) --pos;
      else if (step == SB_LINEDOWN) ++pos;
      else if (step == SB_PAGEUP) pos -= bar.m_nPage;
      else if (step == SB_PAGEDOWN) pos += bar.m_nPage;
      // The position stays within [min, max - page + 1]; for min 0, max 99 and page 10 the highest
      // is 90. Other scroll codes leave it unchanged.
      pos = std::clamp(pos, bar.m_nMin, std::max(bar.m_nMin, bar.m_nMax - bar.m_nPage + 1));
      if (pos != bar.m_nPos) {
        bar.m_nPos = pos;
        OnPaint();
      }
      for (cCtrl* c : m_vCtrl) c->OnScroll(msg, wParam, lParam);
      return 1;
    }
    default:
      break;
  }
  if (msg == WMU_HOOKKEY) {
    // Keys caught by the hook take the same path as ordinary key presses.
    SendMessage(hwnd, WM_KEYDOWN, wParam, lParam);
    return 1;
  }
  return handled;
}

LRESULT cDialog::WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_DESTROY) {
    DefProc(hwnd, msg, wParam, lParam);
    return 1;
  }
  if (msg == WM_CLOSE) {
    // End acts only with m_hWnd set, so the handle is stored first.
    m_hWnd = hwnd;
    End(0);
    return 1;
  }
  return DefProc(hwnd, msg, wParam, lParam);
}

INT_PTR cDialog::Dispatch(cDialog* self, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Without a dialog the message is reported as not handled.
  return self ? self->WndProc(hwnd, msg, wParam, lParam) : 0;
}

void cDialog::ReportMissingControl(unsigned id) {
  DebugErrorBoxF("コントロールID 【%u】 が見つかりません！", id);
  DebugLogFatal(g_hMainWnd, "コントロールID 【%u】 が見つかりません！", id);
}

void GetDlgItemString(HWND dlg, int id, std::string& out, int maximum) {
  char buf[5120];
  // The read is clamped between 1 byte and the 5120-byte buffer; longer text comes back cut.
  int size = std::clamp(maximum, 1, static_cast<int>(sizeof buf));
  GetDlgItemTextA(dlg, id, buf, size);
  out = buf;
}

void SetDlgItemString(HWND dlg, int id, const std::string& text) { SetDlgItemTextA(dlg, id, text.c_str()); }
