// Message boxes. Texts are code page 932; the box shows them through SDL. In headless mode (tests,
// runs without a display) nothing is shown: each box is recorded and answered from a script. A box
// that SDL cannot show is written to standard error and takes its first button, a Yes/No question
// its No.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "platform/win/types.h"

int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type);

struct MessageBoxRecord {
  HWND owner;
  std::string text;     // code page 932, as passed
  std::string caption;  // code page 932, as passed
  UINT type;
};

namespace msgbox {
// Headless: record boxes and answer them from the script (or with the default answer) at once.
void SetHeadless(bool headless);
bool IsHeadless();
// Answers for the next boxes, first in first out; when empty, a box gets the first button of its type.
void PushAnswer(int answer);
std::vector<MessageBoxRecord> TakeRecords();
void Reset();
// Lets the shell route boxes (for example to the window thread); null restores the direct route. A
// router set is taken in headless mode as well, so that the box it routes is answered from the script.
void SetRouter(std::function<int(HWND, const char*, const char*, UINT)> router);
// Shows the box on the calling thread without routing (for the router itself).
int ShowDirect(HWND owner, const char* text, const char* caption, UINT type);
// The answer of a box that nobody could see: its first button, but No for a question, so that
// nothing is done on an answer nobody gave.
int UnansweredResult(UINT type);
// Whether a box of the system (a window of its own, outside the game's window) is open now.
bool SystemBoxOpen();
// Ends the boxes of the system that are open, unanswered, once the session asked the program to end
// (after which none opens: ModalLoopsMustEnd): each returns as a box nobody answered. Any thread.
void EndSystemBoxes();

// Modal loops told as they open and end (runs that print what they show, for tests): `open` once
// the loop shows and takes input, so that a key sent then reaches it; then its end. Kind "dialog",
// "menu", "box" (drawn in the game's window) or "system-box" (SDL's, in a process of its own: only
// its end is known, told also for one that could not show); id the dialog's resource id, 0 for a
// system box. Null, the default: nobody is told. Set before the program's threads start.
using ModalNotice = void (*)(bool open, const char* kind, int id);
void SetModalNotice(ModalNotice notice);
void NoteModal(bool open, const char* kind, int id);

// Text columns of a box line that keep the box inside the 640-pixel window (a two-byte character
// takes two).
constexpr int kBoxColumns = 72;
// The text with a line break added wherever a line would be wider than `columns`: after the last
// path separator or blank that leaves the line at least half full, else at the width; never inside
// a two-byte character.
std::string WrapText(const std::string& cp932, int columns = kBoxColumns);
}  // namespace msgbox
