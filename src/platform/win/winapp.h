// The program's own window and process calls in the manner of the Windows ones the shell makes: window
// classes, creation and destruction of a window served by a procedure, dispatching, the quit message,
// waiting for messages while the window thread's event source is pumped, and the close requests that a
// later start of the program sends (the game folder's lock that tells it from the first is folderlock.h).
#pragma once
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "platform/win/messages.h"
#include "platform/win/types.h"
#include "platform/video/wintypes.h"

typedef uint16_t ATOM;
typedef uintptr_t ULONG_PTR;

struct COPYDATASTRUCT {
  ULONG_PTR dwData;
  DWORD cbData;
  void* lpData;
};

struct WNDCLASSEXA {
  UINT cbSize;
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HANDLE hIcon;
  HANDLE hCursor;
  HANDLE hbrBackground;
  const char* lpszMenuName;
  const char* lpszClassName;
  HANDLE hIconSm;
};

constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_MOVE = 0x0003;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_ACTIVATEAPP = 0x001C;
constexpr UINT WM_GETMINMAXINFO = 0x0024;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_SYSCOMMAND = 0x0112;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_QUERYNEWPALETTE = 0x030F;
constexpr UINT WM_PALETTECHANGED = 0x0311;
constexpr WPARAM SC_SCREENSAVE = 0xF140;
constexpr WPARAM SC_MONITORPOWER = 0xF170;
constexpr UINT CS_VREDRAW = 0x0001;
constexpr UINT CS_HREDRAW = 0x0002;
constexpr UINT CS_OWNDC = 0x0020;
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_ALREADY_EXISTS = 183;
constexpr DWORD ERROR_CLASS_ALREADY_EXISTS = 1410;
constexpr DWORD ERROR_CANNOT_FIND_WND_CLASS = 1407;

// Registers the class by name; 0 (with the last error set) for a name taken or missing.
ATOM RegisterClassExA(const WNDCLASSEXA* wc);
// For tests: forgets every class.
void UnregisterClassesStandIn();
// Makes a window of a registered class owned by the calling thread, with its geometry, and sends it
// WM_CREATE. Null for an unknown class, or when the procedure answers WM_CREATE with -1.
HWND CreateWindowExA(DWORD exStyle, const char* className, const char* title, DWORD style, int x, int y, int width,
                     int height, HWND parent, HANDLE menu, HINSTANCE instance, void* param);
// Sends WM_DESTROY, then destroys the window.
BOOL DestroyWindow(HWND hwnd);
// Calls the procedure of the message's window; 0 for a message to no window.
LRESULT DispatchMessageA(const MSG* msg);
BOOL TranslateMessage(const MSG* msg);
// Default processing: nothing is left to do for the messages the program leaves to it.
LRESULT DefWindowProcA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Posts WM_QUIT with the code to the calling thread.
void PostQuitMessage(int exitCode);
// Waits until the calling thread has a message, running the pump hook between short waits (on the
// window thread it turns the display's events into messages).
BOOL WaitMessage();
void SetWindowPumpHook(void (*pump)());
void RunWindowPumpHook();

// The last error of the calling thread, as the calls above and below set it.
DWORD GetLastError();
void SetLastError(DWORD error);

// The first thing the program does: a write past a limit on file sizes (ulimit -f) fails, as on a
// full disk, in place of the signal that would end the process without a word, wherever the write is
// (the game folder's lock record, the run log, a save). Whatever the program inherited.
void IgnoreFileSizeLimitSignal();

// Close requests from a later start of the program reach this process as WM_CLOSE posted to hwnd. A
// request that comes while hwnd is null waits for the window. Start listening before the mutex is
// created, so that no holder is ever without a listener; StopCloseRequests when the program ends.
void ListenForCloseRequests(HWND hwnd);
void StopCloseRequests();
// Runs on the way out when a close that was asked for did not end the program in time and the process
// ends without it: lets go of what would otherwise be left behind (the game folder's record).
void SetEndWithoutCloseHandler(void (*handler)());
// While one lives, the calling thread is in a call that waits on another program's answer (`what`
// names it: "the display", whose connection's setup, windows and pictures wait on it and on its window
// manager). Such a call waits for ever on a program that took the connection and does not answer (a
// display just restarted, a stopped window manager), and the thread in it takes no close: when a close
// asked for by the session or a later start finds the same call still waiting some seconds on, the
// process ends at once, as the close would end it (status 0, a line that names what did not answer),
// the game folder let go of (SetEndWithoutCloseHandler). Waits nest; the outermost counts.
class WaitOnAnotherProgram {
 public:
  explicit WaitOnAnotherProgram(const char* what);
  ~WaitOnAnotherProgram();
  WaitOnAnotherProgram(const WaitOnAnotherProgram&) = delete;
  WaitOnAnotherProgram& operator=(const WaitOnAnotherProgram&) = delete;
};
// The signals that ask the program to close or end: a later start's close request (the first,
// CloseRequestSignal) and the session's (SIGTERM, SIGINT, SIGHUP). A close request ends the open
// dialogs and boxes; a second signal of the session, or a close that takes too long, ends the process
// without the close.
std::span<const int> EndingSignals();
int CloseRequestSignal();
// Whether a close request has come since the listening began (the close needs no confirmation then).
bool CloseWasRequested();
// Whether the session or a later start asked the program to end: modal dialogs end as cancelled, and
// none opens.
bool SessionEndRequested();
// Whether the modal loops (dialogs, boxes, menus, file choosers) must end now, as cancelled, and none
// may open: shut-down has begun, the program was asked to end (a close request), or another program
// destroyed the window they show in. Each loop looks at it every turn.
bool ModalLoopsMustEnd();
// Runs `wait` with the close and ending signals left to the program's other threads while one of
// them serves those signals: the handler then runs at once, though this thread sits in a call that
// a handler on it could not end before the call returns (a sanitizer runs handlers only between
// library calls, and a wait for another process is one call).
void WaitLeavingSignalsToOthers(const std::function<void()>& wait);
// The fields of a process's /proc/PID/stat after its name, its state first (the stat's third field);
// empty when there is no such process.
std::vector<std::string> ProcessStatFields(int pid);
