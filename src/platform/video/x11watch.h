// The X11 display under the SDL main window, watched. The display library's default handlers print and
// call exit() while the game's threads still run, which aborts the process: on a lost connection and
// on any failed request, such as every request that still names the window after another program
// destroyed it. These handlers take their place. Nothing is linked for the library: the one that SDL
// loaded is used. Nothing happens when SDL drives another video system.
#pragma once

struct SDL_Window;
union SDL_Event;

namespace x11watch {

// Starts watching the display of the window; `lost` runs in place of the library's end on the thread
// that found the connection lost, and ends the process.
void Watch(SDL_Window* window, void (*lost)());
// Stops naming the window (the close destroys it); the handlers stay, as the library keeps them. A
// window another program destroyed is made ready for the close, which would otherwise wait for it.
void Forget();
// After the window was destroyed by the program as well: the display's answers to the requests made
// so far are taken now, while the handlers are in place; SDL puts the library's own back as its
// video ends, and a failed request answered then would end the process.
void Settle();
// Takes a system event of SDL (SDL_SYSWMEVENT): the window's destruction is noticed there as well.
void NoteEvent(const SDL_Event& e);
// True once the window was destroyed by another program.
bool WindowDestroyed();
// Waits until the display's connection has an event for the program (or is lost), `wakeFd` can be
// read, or `ms` milliseconds pass; events are left for the next pump. Other threads wake the wait
// through `wakeFd` and never through the display, whose error on a window another program destroyed
// would end the process as SDL's video ends. False, without waiting, when no X11 display is watched.
bool WaitForEvents(int wakeFd, int ms);
// In a process forked from this one that goes on using the display library on a connection of its
// own (a box of the system's): the handlers stay with the fork, and there a failed request or the lost
// connection runs `failed`, which ends that process, as the library's own handlers would end it. A
// failed request would otherwise be passed over, and the process would wait for ever for a window
// that is gone; a lost connection would end, in a process that has none of them, the program's
// threads. Safe in a fork's child handler: it only stores `failed`.
void InForkedProcess(void (*failed)());
// Gives the keyboard to the window. When the window goes (its program ends), the keyboard goes back to
// the window under the pointer, as before: without a window manager nothing else would take it back,
// and no window would get a key.
void TakeFocus(SDL_Window* window);

}  // namespace x11watch
