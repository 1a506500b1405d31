#include "shell/terminal.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/text/cp932.h"

bool TerminalReadsJapanese() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value && *value) return std::strncmp(value, "ja", 2) == 0;
  }
  return false;
}

void TellTerminal(const char* japanese, const char* english) {
  if (TerminalReadsJapanese()) std::fprintf(stderr, "player: %s\n", Cp932ToUtf8(japanese).c_str());
  else std::fprintf(stderr, "player: %s\n", english);
  std::fflush(stderr);
}
