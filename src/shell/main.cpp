// The player program: runs the game in the current folder. `--test-play stage` starts the editor's
// test play of that stage; the other switches serve tests and benchmarks only (shell/headless.h).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/fs/path.h"
#include "platform/text/cp932.h"
#include "platform/thread/thread.h"
#include "platform/win/winapp.h"
#include "shell/headless.h"
#include "shell/winmain.h"

namespace {

constexpr const char* kUsage =
    "usage: player [--test-play STAGE]\n"
    "\n"
    "Plays the game in the current folder: start it in the game's folder (the one that holds data/,\n"
    "bmp/ and System.ini).\n"
    "\n"
    "  --test-play STAGE  plays one stage file of the game and ends, as the editor's test play does\n"
    "                     (STAGE as the game names it, for example data\\stg4\\Meadow.stg4_914)\n"
    "  --help             prints this text\n"
    "For tests and benchmarks: --headless (no window, no sound), --frames=N (close after N frames),\n"
    "--print-frames (a line per frame on standard output), --keys=FILE (keys held at input polls,\n"
    "in sections that wait for the scenes), --soundfont=FILE (the SoundFont to load), --frame-clock\n"
    "(with --headless: time moves by presented frames, which follow each other at once).\n"
    "Switches may come before or after the stage; \"--\" ends them.\n"
    "\n"
    "Saves, replays, rankings and the options chosen in the game go to user_data/ in the game folder;\n"
    "the settings (full screen: WindowMode=0) are System.ini there. The run log Report_Game.txt is\n"
    "written into the game folder.\n"
    "\n"
    "Exit status:\n"
    "  0  the game ran and was closed: by its window, Esc on the title, the title's quit entry, a\n"
    "     signal (SIGTERM, SIGINT, SIGHUP), or another program that destroyed its window (the game\n"
    "     then closes as its close button closes it, saves written)\n"
    "  1  the start failed, the start was cancelled in the start-up dialog, the game ended on an\n"
    "     error of its own (a file of the game that its play needs and cannot use, memory), or the\n"
    "     display went away (the reason is on standard error, and in a box where one can show);\n"
    "     a file chosen in the game that cannot be loaded (said in a box) and a save that cannot be\n"
    "     written (said on standard error) end nothing: the game goes on\n"
    "  2  a switch the player does not know, or a stage without --test-play\n"
    "  3  not started: the game folder is being played by another copy (or its lock is held by\n"
    "     another program), or it cannot be locked against a second copy (its file system takes no\n"
    "     lock, or a folder with files in it stands where the copy playing it keeps its record,\n"
    "     .player-lock-holder or .player-lock-holder.new)\n";

}  // namespace

int main(int argc, char** argv) {
  IgnoreFileSizeLimitSignal();
  HeadlessSwitches switches;
  std::string stage;
  if (!ParseHeadlessSwitches(argc, argv, switches, stage)) {
    std::fputs("player: --help lists the switches\n", stderr);
    return kExitUsage;
  }
  if (switches.help) {
    std::fputs(kUsage, stdout);
    return kExitOk;
  }
  StartHeadlessRun(switches);
  // The command line names a stage for a test play; it is read as the game's own text. A stage named
  // by its absolute place inside the game folder is taken relative to the folder first, whose own
  // name need not have a code page 932 form.
  std::string cmdLine = stage.empty() ? "" : Utf8ToCp932(HostPathRelativeToCurrent(stage));
  // A test play is what the editor asks for with show command 5.
  const int code = WinMain(nullptr, nullptr, cmdLine.c_str(), switches.testPlay ? 5 : 1);
  EndHeadlessRun();
  // Every failure says what failed where it happens; one that found no words there still leaves a
  // line, so that no run ends on a failure without one.
  if (code == kExitFailed && !FailureTold())
    TellFailure("the game ended on an error; the run log Report_Game.txt in the game folder may say more");
  // A thread that did not end when shut-down asked it to may still be drawing: the process ends here,
  // without the destruction of the program's statics that it could still be using.
  if (AbandonedThreadCount() > 0) {
    std::fflush(nullptr);
    std::_Exit(code);
  }
  return code;
}
