// The main window as the rest of the program sees it: failures that end the program post WM_CLOSE to
// it. The shell sets the handle when it makes the window and clears it when the window is destroyed.
#pragma once
#include "platform/win/types.h"

// The main window; null before it exists and after it was destroyed.
extern HWND g_hMainWnd;

// Ends the program after a failure: the run is marked failed and the main window asked to close,
// without the quit question. A failure that was told already (in a box) passes no text; a failure
// told nowhere else says `what` failed on standard error, unless a failure of the run was told there.
void CloseAfterFailure(const char* what = nullptr);
