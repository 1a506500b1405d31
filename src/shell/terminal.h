// Lines for the terminal that started the program, where no box is shown: one plain line each, in the
// terminal's language where the program has the text in both.
#pragma once

// True when the terminal's locale (LC_ALL, LC_MESSAGES, LANG, the first one set) is Japanese.
bool TerminalReadsJapanese();
// "player: <text>" on standard error: the Japanese text (code page 932) for a Japanese terminal,
// else the English one.
void TellTerminal(const char* japanese, const char* english);
