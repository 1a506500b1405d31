/*
 * Chooses Japanese or English text from the locale variables and writes it as UTF-8 to standard
 * error.
 */
#include "shell/terminal.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/text/cp932.h"

bool TerminalReadsJapanese() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    // The first variable that is set and non-empty decides alone: LC_ALL=C with LANG=ja_JP gives
    // false.
    if (value && *value) return std::strncmp(value, "ja", 2) == 0;
  }
  return false;
}

std::string TerminalText(const char* japanese, const char* english) {
  return TerminalReadsJapanese() ? Cp932ToUtf8(japanese) : std::string(english);
}

void TellTerminal(const char* japanese, const char* english) {
  std::fprintf(stderr, "player: %s\n", TerminalText(japanese, english).c_str());
  std::fflush(stderr);
}
