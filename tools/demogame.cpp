// Writes the demo game into a folder (the current folder when none is named); what the folder's
// "user_data\" holds is kept, and so is a "System.ini" written before: it holds the user's settings.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "gamefolder/gamefolder.h"

namespace {

constexpr const char* kUsage =
    "usage: demogame [FOLDER]\n"
    "\n"
    "Writes the demo game into FOLDER (made when missing), or into the current folder. The folder's\n"
    "user_data/ and a System.ini written before are kept.\n"
    "\n"
    "  --help  prints this text\n"
    "\"--\" ends the switches (for a folder whose name starts with '-').\n"
    "\n"
    "Exit status: 0 written, 1 a file or the folder could not be written, 2 a switch it does not know\n"
    "or more than one folder.\n";

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> folders;
  bool switches = true;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (!switches || arg[0] != '-') {
      folders.emplace_back(arg);
    } else if (std::strcmp(arg, "--") == 0) {
      switches = false;
    } else if (std::strcmp(arg, "--help") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    } else {
      std::fprintf(stderr, "demogame: bad switch %s\ndemogame: --help lists the switches\n", arg);
      return 2;
    }
  }
  if (folders.size() > 1) {
    std::fprintf(stderr, "demogame: one folder at a time (%s, then %s)\ndemogame: --help lists the switches\n",
                 folders[0].c_str(), folders[1].c_str());
    return 2;
  }
  std::error_code ec;
  if (!folders.empty()) {
    std::filesystem::create_directories(folders[0], ec);
    std::filesystem::current_path(folders[0], ec);
    if (ec) {
      std::fprintf(stderr, "demogame: cannot use folder %s (%s)\n", folders[0].c_str(), ec.message().c_str());
      return 1;
    }
  }
  GameFolder demo = DemoGame();
  if (std::filesystem::exists("System.ini", ec)) demo.systemIni.clear();  // an empty text writes no file
  if (!WriteGameFolder(demo)) {
    std::fprintf(stderr, "demogame: a file of the game could not be written\n");
    return 1;
  }
  return 0;
}
