/*
 * Keeps menus as plain lists of entries and shows a popup menu as a modal dialog built from them.
 * GetSystemMenu keeps one menu per window in a map guarded by a mutex. The insert, query and check
 * calls edit or read entries found by position or by id. TrackPopupMenu lays out one button per
 * non-separator entry and runs MenuProc, which maps the clicked control back to its entry's id.
 * The control ids are kPopupMenuFirstItem plus the entry's index, separators counted, so both
 * sides agree on that arithmetic.
 */
#include "platform/win/menu.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/win/dialogs.h"

struct HMENU__ {
  struct Entry {
    UINT type = MFT_STRING;
    UINT state = 0;
    UINT id = 0;
    std::string text;
  };
  std::vector<Entry> entries;
};

namespace {

std::mutex g_menuMutex;
std::map<HWND, std::unique_ptr<HMENU__>> g_systemMenus;

// By position the index counts separators too; by id the first non-separator entry with that id
// wins.
HMENU__::Entry* Find(HMENU menu, UINT item, BOOL byPosition) {
  if (!menu) return nullptr;
  if (byPosition) return item < menu->entries.size() ? &menu->entries[item] : nullptr;
  for (HMENU__::Entry& e : menu->entries)
    if (e.id == item && !(e.type & MFT_SEPARATOR)) return &e;
  return nullptr;
}

// Sizes of a line and of the menu, in dialog units.
constexpr short kLineUnits = 12;
constexpr short kSeparatorUnits = 5;
constexpr short kWidthUnits = 100;

// Handed to MenuProc as the WM_INITDIALOG lParam; it lives on TrackPopupMenu's stack while the
// modal dialog runs.
struct Shown {
  HMENU menu;
  int x, y;
};

INT_PTR MenuProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) {
    const auto* shown = reinterpret_cast<const Shown*>(lParam);
    SetPropA(dlg, kPopupMenuProp, reinterpret_cast<HANDLE>(shown->menu));
    // The menu opens on its checked entry (the current one of its choices), else on its first.
    HWND current = nullptr;
    // Every checked entry gets its button checked, but the focus goes only to the first one.
    for (size_t i = 0; i < shown->menu->entries.size(); ++i)
      if (shown->menu->entries[i].state & MFS_CHECKED) {
        HWND item = GetDlgItem(dlg, kPopupMenuFirstItem + static_cast<int>(i));
        SendMessage(item, BM_SETCHECK, BST_CHECKED, 0);
        if (!current) current = item;
      }
    if (current) SetFocus(current);
    // Kept inside the picture, as a menu never leaves the screen.
    RECT rc{};
    GetWindowRect(dlg, &rc);
    const int w = rc.right - rc.left, h = rc.bottom - rc.top;
    // For example, a 640-wide screen and a 200-wide menu asked at x 600 give x 440; a menu wider
    // than the screen sits at 0.
    const int x = std::clamp(shown->x, 0, std::max(GetSystemMetrics(SM_CXSCREEN) - w, 0));
    const int y = std::clamp(shown->y, 0, std::max(GetSystemMetrics(SM_CYSCREEN) - h, 0));
    SetWindowPos(dlg, nullptr, x, y, 0, 0, SWP_NOSIZE);
    return 1;
  }
  if (msg == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
    const int id = LOWORD(wParam);
    HMENU menu = reinterpret_cast<HMENU>(GetPropA(dlg, kPopupMenuProp));
    // Control 1003 gives entry 3, the same index TrackPopupMenu used to number it.
    const int index = id - kPopupMenuFirstItem;
    // Cancel ends with 0, which TrackPopupMenu reports as no choice.
    if (id == IDCANCEL) EndDialog(dlg, 0);
    // Return chooses the entry that has the focus.
    else if (id == IDOK && GetFocus()) SendMessage(dlg, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID(GetFocus())), BN_CLICKED), 0);
    else if (menu && index >= 0 && index < static_cast<int>(menu->entries.size()))
      EndDialog(dlg, menu->entries[index].id);
    return 1;
  }
  if (msg == WM_CLOSE) {
    EndDialog(dlg, 0);
    return 1;
  }
  return 0;
}

}  // namespace

HMENU GetSystemMenu(HWND hwnd, BOOL revert) {
  std::lock_guard<std::mutex> lock(g_menuMutex);
  // Dropping the stored menu means the next call for this window makes a new empty one.
  if (revert) {
    g_systemMenus.erase(hwnd);
    return nullptr;
  }
  if (!IsWindow(hwnd)) return nullptr;
  // operator[] makes an empty slot the first time, which is then filled once.
  std::unique_ptr<HMENU__>& menu = g_systemMenus[hwnd];
  if (!menu) menu = std::make_unique<HMENU__>();
  return menu.get();
}

BOOL InsertMenuItemA(HMENU menu, UINT item, BOOL byPosition, const MENUITEMINFOA* info) {
  if (!menu || !info) return FALSE;
  HMENU__::Entry e;
  if (info->fMask & MIIM_TYPE) {
    e.type = info->fType;
    if (!(e.type & MFT_SEPARATOR) && info->dwTypeData) e.text = info->dwTypeData;
  }
  if (info->fMask & MIIM_STATE) e.state = info->fState;
  if (info->fMask & MIIM_ID) e.id = info->wID;
  // Appends by default: position 7 in a 3-entry menu gives 3, and an id that is not found also
  // appends.
  size_t at = menu->entries.size();
  if (byPosition) {
    at = std::min<size_t>(item, at);
  } else if (HMENU__::Entry* before = Find(menu, item, FALSE)) {
    at = static_cast<size_t>(before - menu->entries.data());
  }
  menu->entries.insert(menu->entries.begin() + static_cast<std::ptrdiff_t>(at), e);
  return TRUE;
}

int GetMenuItemCount(HMENU menu) { return menu ? static_cast<int>(menu->entries.size()) : -1; }

BOOL GetMenuItemInfoA(HMENU menu, UINT item, BOOL byPosition, MENUITEMINFOA* info) {
  HMENU__::Entry* e = Find(menu, item, byPosition);
  if (!e || !info) return FALSE;
  info->fType = e->type;
  info->fState = e->state;
  info->wID = e->id;
  if (info->dwTypeData && info->cch > 0) {
    // One byte is kept for the terminator: with cch 5 and text "Window", "Wind" is copied and cch
    // becomes 6, the full length.
    const size_t n = std::min<size_t>(e->text.size(), info->cch - 1);
    e->text.copy(info->dwTypeData, n);
    info->dwTypeData[n] = 0;
  }
  info->cch = static_cast<UINT>(e->text.size());
  return TRUE;
}

DWORD CheckMenuItem(HMENU menu, UINT id, UINT check) {
  HMENU__::Entry* e = Find(menu, id, FALSE);
  if (!e) return static_cast<DWORD>(-1);
  const DWORD before = e->state & MFS_CHECKED;
  // Only the MF_CHECKED bit of check counts; the returned state before is 8 or 0.
  e->state = (e->state & ~MFS_CHECKED) | (check & MF_CHECKED ? MFS_CHECKED : 0);
  return before;
}

BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const RECT*) {
  if (!menu || menu->entries.empty()) return 0;
  std::vector<DlgItem> items;
  // Two entries with a separator between them give tops 4 and 21 and a menu height of 35 units.
  short top = 4;
  for (size_t i = 0; i < menu->entries.size(); ++i) {
    const HMENU__::Entry& e = menu->entries[i];
    if (e.type & MFT_SEPARATOR) {
      top = static_cast<short>(top + kSeparatorUnits);
      continue;
    }
    // A radio-checked entry shows as a radio button, any other as a check box.
    const DlgCtl kind = (e.type & MFT_RADIOCHECK) ? DlgCtl::Radio : DlgCtl::Check;
    // The id uses the index i, separators included, so that MenuProc can find the entry again.
    items.push_back({static_cast<WORD>(kPopupMenuFirstItem + i), kind, e.text.c_str(), 6, top, kWidthUnits - 12, 10});
    top = static_cast<short>(top + kLineUnits);
  }
  // The template is registered again on each show, so it always matches the menu's current
  // entries.
  RegisterDialogTemplate(DlgTemplate{kPopupMenuResId, true, false, nullptr, kWidthUnits, static_cast<short>(top + 2), items});
  Shown shown{menu, x, y};
  INT_PTR chosen = DialogBoxParamA(nullptr, kPopupMenuResId, owner, &MenuProc, reinterpret_cast<LPARAM>(&shown));
  // A failed dialog counts as no choice, and so does an entry whose id is 0.
  if (chosen < 0) chosen = 0;
  return (flags & TPM_RETURNCMD) ? static_cast<BOOL>(chosen) : chosen != 0;
}
