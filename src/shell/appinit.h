// Start-up and shut-down of the game on the main window.
#pragma once

// 1 when the game runs in a window, 0 in full screen; decided once by AppInit.
extern int g_bWindowed;

// Loads the game-wide files, chooses the drawing back end and the screen mode, starts graphics,
// sound and music, and starts a stage named for direct play. Runs on the window thread before the game
// thread exists, with the main window made but hidden. False when the program must end; the reason has
// been shown or logged.
bool AppInit(const char* cmdLine, int showCmd);
// Whether the current folder holds a game: its data, or the default data to make it from. The start
// looks before it writes anything in the folder.
bool FolderHoldsAGame();
// The box's text when the game's data folder is missing and cannot be made.
extern const char* const kNoDataText;
// After an AppInit that returned false: whether the program was closed rather than its start failed
// (the session asked it to end, or another program destroyed its window, while the start-up dialog
// asked).
bool StartWasClosed();
// Undoes what AppInit set up outside the global objects, whatever state it left; after the message
// loop has ended (or after a failed AppInit).
void AppExit();
// The scenes, fonts, digit pictures and the graphics library, released as AppExit does when no
// thread was left running.
void ReleaseAppGraphics();
// The game's three fonts made from their records (g_FontData) with the system data's switches, and
// the digit pictures drawn with them. False when one could not be made.
bool MakeGameFonts();
