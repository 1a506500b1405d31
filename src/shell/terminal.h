// Lines for the terminal that started the program, where no box is shown: one plain line each, in the
// terminal's language where the program has the text in both.
#pragma once
#include <string>

// True when the terminal's locale (LC_ALL, LC_MESSAGES, LANG, the first one set) is Japanese.
bool TerminalReadsJapanese();
// The text a terminal reads (UTF-8): the Japanese text (code page 932) for a Japanese terminal, else
// the English one.
std::string TerminalText(const char* japanese, const char* english);
// "player: <text>" on standard error, the text as TerminalText chooses it.
void TellTerminal(const char* japanese, const char* english);
