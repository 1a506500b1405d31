// The open and save file choosers inside the window: a list of one folder (sub-folders first, then the
// files the filter's patterns match without regard to case), a name field, OK and Cancel. Paths are
// game paths: code page 932 with backslashes, relative to the game folder, whose own list has no way
// up. Each folder shows with its first entry selected, unless the chooser opens with a name. The
// chooser stays inside the game folder whatever is typed, and takes only names that the folder can
// hold and that the game lists again, on this system and on Windows, where the games come from: any
// other name is refused with a box that says why (the name quoted), and the chooser stays open.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/fs/path.h"
#include "platform/text/cp932.h"
#include "platform/video/window.h"
#include "platform/win/dialogs.h"
#include "platform/win/keys.h"
#include "platform/win/msgbox.h"

namespace {

struct Chooser {
  OPENFILENAMEA* ofn;
  bool save;
  std::string folder;  // with a trailing backslash, or "" for the game folder
  std::vector<std::string> patterns;
  std::vector<std::string> entries;  // folders end with a backslash
  HWND dlg = nullptr;
  WNDPROC nameProc = nullptr;  // the name field's own procedure
};

Chooser* g_chooser = nullptr;

// Splits on ';' and drops leading blanks: "*.stg4_*;*.rpl4_*".
std::vector<std::string> SplitPatterns(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(';', start);
    if (end == std::string::npos) end = text.size();
    std::string p = text.substr(start, end - start);
    while (!p.empty() && p[0] == ' ') p.erase(0, 1);
    if (!p.empty()) out.push_back(p);
    start = end + 1;
  }
  return out;
}

char LowerChar(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// '*' and '?' over code page 932 bytes; ASCII letters match without regard to case.
bool Match(const char* p, const char* s) {
  if (!*p) return !*s;
  if (*p == '*') {
    for (const char* t = s;; ++t) {
      if (Match(p + 1, t)) return true;
      if (!*t) return false;
    }
  }
  if (!*s) return false;
  if (*p == '?' || LowerChar(*p) == LowerChar(*s)) return Match(p + 1, s + 1);
  return false;
}

// A pattern with an extension matches by the name's end, as the desktop's file dialog does: the text
// after the pattern's last dot matches the whole of the name's extension (after its last dot), so
// "*.rpl4_*" takes "a.rpl4_914" but not the temporary "a.rpl4_914.tmp~". A dot is never a byte of a
// two-byte character.
bool MatchPattern(const std::string& pattern, const std::string& name) {
  const size_t patternDot = pattern.rfind('.');
  if (patternDot == std::string::npos) return Match(pattern.c_str(), name.c_str());
  const size_t nameDot = name.rfind('.');
  if (nameDot == std::string::npos) return false;
  return Match(pattern.substr(0, patternDot).c_str(), name.substr(0, nameDot).c_str()) &&
         Match(pattern.c_str() + patternDot + 1, name.c_str() + nameDot + 1);
}

bool ChooserMatches(const Chooser& c, const std::string& name) {
  if (c.patterns.empty()) return true;
  for (const std::string& p : c.patterns)
    if (MatchPattern(p, name)) return true;
  return false;
}

// The last separator between components: a backslash that is not the trail byte of a two-byte
// character, or a slash (an absolute path of the host, as the program makes them, uses slashes).
size_t LastSeparator(const std::string& path) {
  size_t last = std::string::npos;
  for (size_t i = 0; i < path.size(); ++i) {
    if (IsCp932LeadByte(static_cast<unsigned char>(path[i])) && i + 1 < path.size()) {
      ++i;
      continue;
    }
    if (path[i] == '\\' || path[i] == '/') last = i;
  }
  return last;
}

// An absolute path inside the game folder as a game path relative to it (`*relative`); false for an
// absolute path elsewhere. A game folder whose name has no code page 932 form holds no absolute game
// path.
bool RelativeToGameFolder(const std::string& absolute, std::string* relative) {
  const auto named = [](const std::string& path) {
    std::vector<std::string> parts;
    for (std::string& part : SplitGamePath(path))
      if (!part.empty() && part != ".") parts.push_back(std::move(part));
    return parts;
  };
  const std::string game = GetCurrentGameDirectory();
  if (game.empty()) return false;
  const std::vector<std::string> base = named(game), parts = named(absolute);
  if (base.empty() || parts.size() < base.size() || !std::equal(base.begin(), base.end(), parts.begin())) return false;
  relative->clear();
  for (size_t i = base.size(); i < parts.size(); ++i) *relative += (i > base.size() ? "\\" : "") + parts[i];
  return true;
}

// Where a name typed in the chooser leads from the folder shown: a game path relative to the game
// folder, with "." and ".." taken away, or why it is refused when it leads out of the game folder.
struct Destination {
  std::string path;          // a folder's ends with a backslash; "" is the game folder
  bool folder = false;       // the name ends with a separator, "." or ".."
  const char* refusal = nullptr;
};

constexpr const char* kDriveRefusal = "Drives cannot be chosen: only the game folder and the folders inside it.";
constexpr const char* kOutsideRefusal = "This place is outside the game folder: only the game folder and the "
                                        "folders inside it can be chosen.";
constexpr const char* kAboveRefusal = "This leads above the game folder: only the game folder and the folders "
                                      "inside it can be chosen.";
constexpr const char* kLinkRefusal = "A link on this path leads out of the game folder: only the game folder and "
                                     "the folders inside it can be chosen.";

// Why a game path relative to the game folder, without "." and "..", leads out of it (a drive, or a
// symbolic link inside the folder that points elsewhere on its way or as its last name), or null.
const char* LeadsOut(const std::string& path) {
  if (path.empty()) return nullptr;
  if (path.size() >= 2 && path[1] == ':') return kDriveRefusal;
  return ResolveHostPath(path, PathOrigin::Data).empty() ? kLinkRefusal : nullptr;
}

Destination Follow(const std::string& folder, const std::string& typed) {
  Destination to;
  // A drive letter, as the resolver takes one: the second byte a colon.
  if (typed.size() >= 2 && typed[1] == ':') {
    to.refusal = kDriveRefusal;
    return to;
  }
  std::string rest = typed;
  std::vector<std::string> parts;
  if (IsAbsoluteGamePath(typed)) {
    if (!RelativeToGameFolder(typed, &rest)) {
      to.refusal = kOutsideRefusal;
      return to;
    }
  } else {
    for (std::string& part : SplitGamePath(folder))
      if (!part.empty()) parts.push_back(std::move(part));
  }
  for (const std::string& part : SplitGamePath(rest)) {
    if (part.empty() || part == ".") continue;
    if (part != "..") {
      parts.push_back(part);
    } else if (parts.empty()) {
      to.refusal = kAboveRefusal;
      return to;
    } else {
      parts.pop_back();
    }
  }
  const std::string last = SplitGamePath(typed).back();
  to.folder = parts.empty() || last.empty() || last == "." || last == "..";
  for (const std::string& part : parts) to.path += part + "\\";
  if (!to.folder && !to.path.empty()) to.path.pop_back();
  to.refusal = LeadsOut(to.path);
  return to;
}

void Refill(HWND dlg, Chooser& c) {
  std::vector<std::string> folders, files;
  std::string where = c.folder.empty() ? "" : c.folder.substr(0, c.folder.size() - 1);
  for (const std::string& name : ListGameDirectory(where)) {
    // A name the code page cannot express came back with '?', which no file name can hold.
    if (name.find('?') != std::string::npos) continue;
    std::string path = c.folder + name;
    // Only what can be chosen: a folder, or a file of the chooser's kind (not a link that leads out of
    // the game folder, a named pipe or a device).
    if (GamePathIsDirectory(path)) folders.push_back(name + "\\");
    else if (ChooserMatches(c, name) && GamePathIsFile(path)) files.push_back(name);
  }
  std::sort(folders.begin(), folders.end());
  std::sort(files.begin(), files.end());
  c.entries = folders;
  if (!c.folder.empty()) c.entries.insert(c.entries.begin(), "..\\");
  c.entries.insert(c.entries.end(), files.begin(), files.end());
  dlg::SetListEntries(dlg, kChooserList, c.entries);
  SetDlgItemTextA(dlg, kChooserFolder, c.folder.empty() ? "." : c.folder.c_str());
}

// The first entry of the list is selected, and the name field follows it: Return takes what shows
// highlighted.
void SelectFirst(HWND dlg) { SendMessage(GetDlgItem(dlg, kChooserList), WM_KEYDOWN, VK_HOME, 0); }

// Shows a folder of the game folder (its game path, "" for the game folder itself).
void Enter(HWND dlg, Chooser& c, const std::string& folder) {
  c.folder = folder;
  SetDlgItemTextA(dlg, kChooserName, "");
  Refill(dlg, c);
  SelectFirst(dlg);
}

// ---- names that a file can have ----

// The longest name of a file that this system's folders take, in bytes of UTF-8 (where a two-byte
// character of code page 932 takes three), less the room that a save needs beside it: it writes its
// file first under the file's name with ".N.tmp~" after it.
constexpr size_t kHostNameMax = 255 - 7;
// The names that Windows keeps for devices, with or without an extension.
constexpr const char* kDeviceNames[] = {"CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3", "COM4",
                                        "COM5", "COM6", "COM7", "COM8", "COM9", "LPT1", "LPT2", "LPT3",
                                        "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9"};
constexpr const char* kNotInANameRefusal = ": none of : * ? \" < > | can stand in one, nor a control character "
                                           "(\\ and / separate folders).";
constexpr const char* kDeviceRefusal = "CON, PRN, AUX, NUL, COM1 to COM9 and LPT1 to LPT9 name devices on Windows: "
                                       "a file cannot take one of these names, with or without an extension.";
constexpr const char* kEndRefusal = "A file name cannot end with a space or a dot: Windows drops them, and the "
                                    "file would not be found again under its name.";
constexpr const char* kNoFolderRefusal = "This folder does not exist.\nCheck the path and try again.";
constexpr const char* kNotFound = "File not found.\nCheck the file name and try again.";

bool IsDeviceName(const std::string& name) {
  std::string base = name.substr(0, name.find('.'));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  for (const char* device : kDeviceNames) {
    const std::string d = device;
    if (base.size() == d.size() && std::equal(base.begin(), base.end(), d.begin(),
                                              [](char a, char b) { return LowerChar(a) == LowerChar(b); }))
      return true;
  }
  return false;
}

// Why `name`, the last name of a path (code page 932), with `added` bytes of an extension after it,
// cannot be the name of a file that the game writes and finds again, here and on Windows; "" when it
// can.
std::string NameRefusal(const std::string& name, size_t added) {
  const size_t hostBytes = Cp932ToUtf8(name).size() + added;
  if (hostBytes > kHostNameMax) {
    char text[320];
    std::snprintf(text, sizeof text,
                  "The name is too long: this system stores it in %zu bytes (a Japanese character takes "
                  "three), and a file name can take at most %zu, with room for the copy a save writes first.",
                  hostBytes, kHostNameMax);
    return text;
  }
  for (size_t i = 0; i < name.size(); ++i) {
    const unsigned char b = static_cast<unsigned char>(name[i]);
    // A trail byte may be a '|' or a backslash: only single characters are looked at.
    if (IsCp932LeadByte(b) && i + 1 < name.size()) {
      ++i;
      continue;
    }
    if (b < 0x20) return std::string("A file name cannot hold a control character") + kNotInANameRefusal;
    if (std::string(":*?\"<>|").find(static_cast<char>(b)) != std::string::npos)
      return std::string("A file name cannot hold the character '") + static_cast<char>(b) + "'" + kNotInANameRefusal;
  }
  if (IsDeviceName(name)) return kDeviceRefusal;
  if (!name.empty() && (name.back() == ' ' || name.back() == '.')) return kEndRefusal;
  return "";
}

// Why a game path is refused as the chooser's answer: it must fit the buffer the answer is given
// back in (the game keeps paths in buffers of MAX_PATH bytes, its zero included); "" when it fits.
std::string PathRefusal(const std::string& path, DWORD bufferBytes) {
  if (path.size() + 1 <= bufferBytes) return "";
  char text[320];
  std::snprintf(text, sizeof text,
                "The name is too long: with the folders it is in, a path can hold at most %u characters (a "
                "Japanese character counts as two), and this one would hold %zu.",
                static_cast<unsigned>(bufferBytes - 1), path.size());
  return text;
}

// The name as a box quotes it: whole when it fits a line of the box, else its beginning and its end
// (where its extension stands) with "…" between them. A character takes as many columns as bytes.
// (This layer's literals are UTF-8: the code page's "…" is spelled in bytes.)
std::string QuotedName(const std::string& name) {
  constexpr const char* kEllipsis = "\x81\x63";
  constexpr size_t kWhole = msgbox::kBoxColumns - 2, kHead = 44, kTail = kWhole - kHead - 2;
  if (name.size() <= kWhole) return "\"" + name + "\"";
  size_t head = 0, tail = name.size();
  for (size_t i = 0; i < name.size();) {
    const size_t next = i + (IsCp932LeadByte(static_cast<unsigned char>(name[i])) && i + 1 < name.size() ? 2 : 1);
    if (next <= kHead) head = next;
    if (tail == name.size() && i >= name.size() - kTail) tail = i;
    i = next;
  }
  return "\"" + name.substr(0, head) + kEllipsis + name.substr(tail) + "\"";
}

// How the save chooser makes a typed name whole, so that the chooser lists it again: the dots at its
// end go ("name." is the name with its extension left out), and the default extension follows unless
// the name has one that the filter takes (without a filter, any extension). `*name` becomes the name
// before the extension added; returns that extension, "" for none.
std::string ExtensionToAdd(const Chooser& c, std::string* name) {
  const char* ext = c.ofn->lpstrDefExt;
  std::string bare = *name;
  while (!bare.empty() && bare.back() == '.') bare.pop_back();
  if (!ext || !*ext || bare.empty()) return "";
  *name = bare;
  const bool has = c.patterns.empty() ? bare.find('.') != std::string::npos : ChooserMatches(c, bare);
  return has ? "" : std::string(".") + ext;
}

// A refused name: a box says why, the name quoted, and the chooser stays as it was, the name selected
// whole so that typing replaces it.
void Refuse(HWND dlg, const Chooser& c, const std::string& name, const std::string& why) {
  const std::string text = QuotedName(name) + "\n" + why;
  MessageBoxA(dlg, text.c_str(), c.ofn->lpstrTitle ? c.ofn->lpstrTitle : "", MB_OK | MB_ICONWARNING);
  SendMessage(GetDlgItem(dlg, kChooserName), EM_SETSEL, 0, -1);
}

// The name field's text, whole (an edit of the desktop holds up to 32767 characters).
std::string NameTyped(HWND dlg) {
  std::string text(32768, '\0');
  text.resize(GetDlgItemTextA(dlg, kChooserName, text.data(), static_cast<int>(text.size())));
  return text;
}

void Accept(HWND dlg, Chooser& c) {
  const std::string name = NameTyped(dlg);
  if (name.empty()) return;
  const Destination to = Follow(c.folder, name);
  if (to.refusal) {
    Refuse(dlg, c, name, to.refusal);
    return;
  }
  if (to.path.empty() || GamePathIsDirectory(to.path)) {
    Enter(dlg, c, to.folder ? to.path : to.path + "\\");
    return;
  }
  const size_t sep = LastSeparator(to.path);
  const std::string folder = sep == std::string::npos ? "" : to.path.substr(0, sep);
  if (to.folder || (!folder.empty() && !GamePathIsDirectory(folder))) {
    Refuse(dlg, c, name, kNoFolderRefusal);
    return;
  }
  OPENFILENAMEA& o = *c.ofn;
  std::string file = to.path.substr(sep + 1);
  const std::string added = c.save ? ExtensionToAdd(c, &file) : "";
  const std::string path = to.path.substr(0, sep + 1) + file + added;
  // A file that is there is opened whatever its name; one to be made, or not found, must have a name
  // that the game finds again.
  std::string notAFile;
  const bool there = !c.save && GamePathIsFile(path, PathOrigin::Program, &notAFile);
  std::string why = PathRefusal(path, o.nMaxFile);
  if (why.empty() && !there) why = NameRefusal(file, added.size());
  // Something that is there but no file (a named pipe, a device) is said as what it is.
  if (why.empty() && !there && !c.save && (o.Flags & OFN_FILEMUSTEXIST))
    why = notAFile == std::strerror(ENOENT) ? kNotFound : "This is " + notAFile + ": only a file can be opened.";
  // The extension may name another entry: a link out is refused as the name typed would be.
  if (const char* out = c.save ? LeadsOut(path) : nullptr; why.empty() && out) why = out;
  if (!why.empty()) {
    Refuse(dlg, c, name, why);
    return;
  }
  if (c.save && (o.Flags & OFN_OVERWRITEPROMPT) && GamePathExists(path)) {
    const std::string text = QuotedName(path) + " already exists.\nDo you want to replace it?";
    if (MessageBoxA(dlg, text.c_str(), o.lpstrTitle ? o.lpstrTitle : "", MB_YESNO | MB_ICONWARNING) != IDYES) return;
  }
  path.copy(o.lpstrFile, path.size());
  o.lpstrFile[path.size()] = 0;
  EndDialog(dlg, 1);
}

// The name field passes the keys that move through a list on to the list, so the keyboard walks
// the folder from where the chooser opens; the name follows the entry chosen.
LRESULT NameFieldProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Chooser* c = g_chooser;
  if (!c) return 0;
  if (msg == WM_KEYDOWN && (wParam == VK_UP || wParam == VK_DOWN || wParam == VK_PRIOR || wParam == VK_NEXT))
    SendMessage(GetDlgItem(c->dlg, kChooserList), WM_KEYDOWN, wParam, 0);
  return CallWindowProcA(c->nameProc, hwnd, msg, wParam, lParam);
}

INT_PTR ChooserProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM) {
  Chooser* c = g_chooser;
  if (!c) return 0;
  switch (msg) {
    case WM_INITDIALOG: {
      if (c->ofn->lpstrTitle) SetWindowTextA(dlg, c->ofn->lpstrTitle);
      std::string start = c->ofn->lpstrFile ? c->ofn->lpstrFile : "";
      size_t sep = LastSeparator(start);
      std::string shown = sep == std::string::npos ? start : start.substr(sep + 1);
      // The name's folder, when it has one and it lies inside the game folder, is where the chooser opens.
      if (sep != std::string::npos) {
        const Destination from = Follow("", start.substr(0, sep + 1));
        if (!from.refusal) c->folder = from.path;
      }
      Refill(dlg, *c);
      // A name given to start with stays, with nothing highlighted; else the first entry is chosen.
      SetDlgItemTextA(dlg, kChooserName, shown.c_str());
      if (shown.empty()) SelectFirst(dlg);
      c->dlg = dlg;
      HWND name = GetDlgItem(dlg, kChooserName);
      c->nameProc = GetWindowProcStandIn(name);
      SetWindowProcStandIn(name, &NameFieldProc);
      SetFocus(name);
      SendMessage(GetDlgItem(dlg, kChooserName), EM_SETSEL, 0, -1);
      return 1;
    }
    case WM_COMMAND: {
      int id = LOWORD(wParam), code = HIWORD(wParam);
      if (id == IDOK && code == BN_CLICKED) {
        Accept(dlg, *c);
      } else if (id == IDCANCEL && code == BN_CLICKED) {
        EndDialog(dlg, 0);
      } else if (id == kChooserList && code == LBN_SELCHANGE) {
        int sel = dlg::GetListSelection(dlg, kChooserList);
        if (sel >= 0 && sel < static_cast<int>(c->entries.size())) {
          // Selected whole, so that typing replaces it.
          SetDlgItemTextA(dlg, kChooserName, c->entries[sel].c_str());
          SendMessage(GetDlgItem(dlg, kChooserName), EM_SETSEL, 0, -1);
        }
      }
      return 1;
    }
    case WM_CLOSE:
      EndDialog(dlg, 0);
      return 1;
    default:
      return 0;
  }
}

BOOL RunChooser(OPENFILENAMEA* ofn, bool save) {
  if (!ofn || !ofn->lpstrFile || ofn->nMaxFile == 0) return FALSE;
  if (!FindDialogTemplate(kChooserResId)) {
    RegisterDialogTemplate(DlgTemplate{kChooserResId, true, true, "", 260, 200,
                                       {{kChooserFolder, DlgCtl::Static, "", 7, 5, 246, 10},
                                        {kChooserList, DlgCtl::List, "", 7, 17, 246, 130},
                                        {1090, DlgCtl::Static, "File name:", 7, 155, 40, 10},
                                        {kChooserName, DlgCtl::Edit, "", 50, 153, 203, 13},
                                        {IDOK, DlgCtl::DefButton, "OK", 146, 175, 50, 14},
                                        {IDCANCEL, DlgCtl::Button, "Cancel", 203, 175, 50, 14}}});
  }
  // The folder it opens on, as a folder of the game folder: the game folder itself for any other.
  const std::string initialDir = ofn->lpstrInitialDir ? ofn->lpstrInitialDir : "";
  const Destination initial = Follow("", initialDir.empty() ? initialDir : initialDir + "\\");
  Chooser c{ofn, save, initial.refusal ? "" : initial.path, {}, {}};
  // The first filter's pattern: the text after the first NUL.
  if (ofn->lpstrFilter) {
    const char* p = ofn->lpstrFilter;
    p += std::char_traits<char>::length(p) + 1;
    c.patterns = SplitPatterns(p);
  }
  Chooser* outer = g_chooser;
  g_chooser = &c;
  INT_PTR r = DialogBoxParamA(nullptr, kChooserResId, ofn->hwndOwner, &ChooserProc, 0);
  g_chooser = outer;
  return r == 1;
}

}  // namespace

BOOL GetOpenFileNameA(OPENFILENAMEA* ofn) { return RunChooser(ofn, false); }
BOOL GetSaveFileNameA(OPENFILENAMEA* ofn) { return RunChooser(ofn, true); }
