// The program's exit statuses, all in one place, and the mark that a run ends by a failure.
#pragma once

enum ExitStatus : int {
  // The game was closed: as the player chose, by the session, or by another program that destroyed
  // its window.
  kExitOk = 0,
  // The start could not go on, the run ended on an error, or the display went away.
  kExitFailed = 1,
  // The command line was not understood (also a stage that nothing would play).
  kExitUsage = 2,
  // Nothing was started: the game folder is being played, or it cannot be locked against a second copy.
  kExitRefused = 3,
};

// A failure that ends the program marks the run, so that it ends with kExitFailed rather than as a
// close the user chose. Any thread may mark it.
void MarkRunFailed();
bool RunFailed();
// For a new run in the same process (tests); what was told is forgotten too.
void ResetRunFailed();

// A failure that ends the program says what failed in one plain line on standard error, "player:
// <text>" (UTF-8): a box may go unread or show nowhere, and the logs lie in the game folder. The run
// remembers that a failure was told, so that a later failure of the same run, which the first one
// brought about as often as not, adds no line of its own where it need not.
void TellFailure(const char* text);
// The same, unless a failure was told in this run already. Any thread may tell.
void TellFailureOnce(const char* text);
bool FailureTold();
// A new frame of the game begins. A box told before it that did not fail the run (a file the player
// chose that would not load, a save refused) was one the game went on from: it is forgotten, so that a
// later failure of the run still says its own words.
void GameWentOn();
