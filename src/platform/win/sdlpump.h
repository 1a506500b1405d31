// The window thread's event source for a window shown through SDL: each pump takes SDL's events and
// turns them into the window's messages (close, activation, keys, moves and sizes) and the input state,
// applies a changed title and shows the newest frame.
#pragma once
#include <memory>
#include <string>

#include "platform/win/types.h"

namespace video {
class SdlPresenter;
}
union SDL_Event;

// Opens the SDL window for `hwnd` at the given client size and makes it the presenter of the frames;
// false when SDL cannot show a window (no display answers, say), with the reason in
// SdlMainWindowError (UTF-8; empty after an open that worked).
bool OpenSdlMainWindow(HWND hwnd, int width, int height);
const std::string& SdlMainWindowError();
// Whether the last open failed for want of a display: then no box can show either.
bool SdlMainWindowFoundNoDisplay();
// And whether that was a display that refused the connection.
bool SdlMainWindowDisplayRefused();
// A box (MB_OK or MB_YESNO) asked before the program has a window: shown as the game's boxes are, in
// a window of its own that takes the keyboard while it shows. Where no window can be opened it is an
// ordinary box (MessageBoxA).
int MessageBoxInOwnWindow(const char* text, const char* caption, UINT type);
// Closes it again; frames go to a headless presenter afterwards.
void CloseSdlMainWindow();
// One pump on the window thread; nothing while no SDL window is open.
void PumpSdlMainWindow();
// The window's part of one event of the display, taken alike by every loop that takes the display's
// events on the window thread (the pump, and the dialogs' loop while a box, dialog or menu is open):
// the close, the keyboard coming and going (the keys held let go with it), moves, sizes and exposure
// reach the window as its messages and its kept place, and a key or a click shows that the window
// has the keyboard. True when the event was the window's alone; false for input, which the caller
// takes, and for anything while no SDL window is open.
bool TakeSdlMainWindowEvent(const SDL_Event& e);
// Told by the dialogs while the window shows for a dialog's time only (one before the program shows
// its window): its place is not the game's.
void SetSdlMainWindowShownForDialog(bool shown);
// The window thread's wait between pumps: until a message is posted or sent to it, the display has an
// event for the window or a frame or a window change is waiting to be shown. Without an SDL window
// open, until a message comes.
void WaitSdlMainWindow();
// The presenter of the open SDL main window and its window handle; null while none is open.
video::SdlPresenter* SdlMainPresenter();
HWND SdlMainWindowHandle();
// True once another program destroyed the window (some desktops and tools do): the pump has then
// asked the window to close, which must not wait for an answer from a window that is gone.
bool SdlMainWindowDestroyed();
// The same, for the pump and the dialogs' loop, which take the window's events: the first time the
// game's window is found destroyed, standard error is told and the window is asked to close (a box's
// window of its own only ends its box). Nothing may be shown or hidden in a window that is gone:
// the display would never answer.
bool NoticeSdlMainWindowDestroyed();

// When the display goes away under an open window (the server stopped, the session ended), the
// display library would end the process from under the running threads. The handler runs instead,
// on the thread that found the connection lost, and must end the process; without one the process
// ends at once with a line on standard error and a failure code.
void SetDisplayLostHandler(void (*handler)());
