// The program entry on the window thread and the game thread's loop.
#pragma once
#include <string>

#include "core/exitstatus.h"
#include "platform/win/winapp.h"

extern HINSTANCE g_hInstance;

// The whole run: logs and report, the single-instance rule, the main window, start-up, the game
// thread and the message loop, shut-down. Returns WM_QUIT's code after a normal run, kStartFailed
// after a start that failed and after a run that a failure ended (the user was told why: in a box and
// on standard error), kExitOk after a start closed by the session or by the window's destruction
// (the start-up dialog asking), and kStartRefused when nothing was started because the game folder is
// being played (by another copy, or its lock is held by another program) or cannot be locked.
int WinMain(HINSTANCE instance, HINSTANCE previous, const char* cmdLine, int showCmd);
constexpr int kStartFailed = kExitFailed;
constexpr int kStartRefused = kExitRefused;
// The window thread's message loop: serves the main window's messages and the requests sent to it,
// pumping the window between them and sleeping in the window's wait while nothing comes, until
// WM_QUIT, whose code it returns.
int MessageLoop();
// The game thread: frames while the program is active, until WM_QUIT or the end of the game.
unsigned GameLoop(void* unused);

// Lets go of the game folder's lock (its record in the folder goes too) when this run holds it; at
// once, from any thread, and once whichever way the run ends.
void LetGoOfTheGameFolder();

// The name of the single-instance mutex. The mutex is one per game folder (the folder itself is
// locked), so that games in different folders run side by side.
std::string SingleInstanceName();

// The main window's client size.
constexpr int kMainClientWidth = 640;
constexpr int kMainClientHeight = 480;

// How the main window is shown: by default in an SDL window; tests make it without one. `pump` runs
// on the window thread between messages, and `wait` holds it until a message or the window's next
// event; without a wait the pump runs each millisecond while the program is active, and only a
// message wakes the thread while it is not.
typedef bool (*MainWindowOpener)(HWND hwnd, int width, int height);
void SetMainWindowOpener(MainWindowOpener opener, void (*closer)(), void (*pump)(), void (*wait)() = nullptr);
