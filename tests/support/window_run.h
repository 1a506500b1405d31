// The player run by a test, read through what it prints under --print-frames (src/shell/headless.h):
// its frames, the menus' cursor and its modal loops. A window test waits for these, never for a time.
#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "support/process.h"
#include "support/tempdir.h"
#include "support/xdisplay.h"

// The screen of the window tests' virtual displays: room for the window at 200 % and beside it.
constexpr int kTestScreenW = 1280, kTestScreenH = 1024;

// The player started on `display` as every window test starts it: in `folder`, printing its frames,
// the menus' cursor and its modal loops (--print-frames), with `home` as its HOME and `runtime` as its
// runtime folder (made when missing; a later start with the same one finds the copy that plays), then
// the environment `env` and the arguments `args`; its output in `outBase`.out and .err.
Process StartPlayerOn(const VirtualDisplay& display, const std::string& folder, const std::string& home,
                      const std::string& runtime, const std::string& outBase,
                      const std::vector<std::string>& env = {}, const std::vector<std::string>& args = {});

// The number of the last frame the run has shown; 0 before the first.
int LastFrame(const Process& run);
// Waits until the run has shown frames past `frame`: the game goes on. False after the seconds or
// when the run ended first.
bool WaitForFramesPast(Process& run, int frame, int seconds);
// The row of the menus' cursor that the run told last at or past byte `from` of its output; -1 for
// none.
int CursorRow(const Process& run, size_t from = 0);

// Waits for the next "modal <event> <kind>" line (event "open" or "end") at or past byte `from` of
// the run's output; the place just past that line, so that the next wait starts there, or npos after
// the seconds or when the run ended first.
size_t WaitForModal(Process& run, const std::string& event, const std::string& kind, size_t from, int seconds = 60);

// Moves the cursor of the menu the run shows in the window on `display` (which has the keyboard) to
// `row` of the menu's `rows` (a menu that wraps round): one key held at a time, Up or Down by the
// shorter way, the next one sent once the run has shown frames with the cursor still. A key that the
// game did not see, or that its repeat took too far, is answered by the next one. False when the
// cursor is not there after some keys (the keys do not reach the game).
bool MoveMenuCursor(const VirtualDisplay& display, Process& run, int row, int rows);
// The entry at `row` of that menu chosen as a player chooses it: the cursor moved there, then Z, held
// again while the menu goes on as it was; done once the scene or cursor changes or a box or dialog
// opens for the entry. The caller sees what the entry does.
bool ChooseMenuEntry(const VirtualDisplay& display, Process& run, int row, int rows);

// A test of the player in windows on a virtual display of its own, started in the test's folder.
class WindowTest : public TempDirTest {
 protected:
  // A window's client area: its top-left on the screen and its size.
  struct Place {
    int x = 0, y = 0, width = 0, height = 0;
  };

  // The player on the display, its frames, the menus' cursor and its modal loops printed, with more
  // of the environment; all starts of a test share a runtime folder of the test's own, where a later
  // start finds the one that plays.
  Process StartPlayer(const std::vector<std::string>& more = {});
  Place Where(unsigned long window) const;
  // Waits until the window's client area is as `wanted` says; false after half a minute.
  bool WaitForWindowTo(unsigned long window, const std::function<bool(const Place&)>& wanted) const;
  bool WaitForSize(unsigned long window, int width, int height) const;
  bool WaitForPlace(unsigned long window, int x, int y) const;
  // The keyboard to the window (the program takes the focus's events before any key that follows).
  void Focus(unsigned long window) const;
  // The window's menu by the right button at a point of the screen, once the title has shown its menu
  // (a click on the start-up picture may be lost); the click follows the move in one command (a move
  // that waited to be seen would wait for good where the pointer stands already). The place in the
  // player's output past the menu's "modal open" line, npos when it did not open.
  size_t OpenMenuAt(Process& player, int x, int y) const;
  // Keys in the menu that opened at `opened` of the output; true once it has ended.
  bool KeysInMenu(Process& player, size_t opened, const std::vector<std::string>& keys) const;

  VirtualDisplay display_;
  int starts_ = 0;
};
