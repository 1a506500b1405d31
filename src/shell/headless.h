// Runs of the player program without a display, for tests and benchmarks only, and the program's
// command line. Switches and the stage may come in any order; "--" ends the switches.
//   --headless         no window and no SDL: frames go to a headless presenter, sound to the null
//                      device, every box and dialog takes its first button (a confirmation: yes; the
//                      start-up dialog: Start, with the choice it offers), and the window's saved
//                      place is left as it is
//   --frames=N         the run stops at N presented frames: the main window is asked to close, and
//                      no frame past the N-th is shown
//   --print-frames     one line per presented frame on standard output: "frame <n> scene <id> state
//                      <state>", the scene's state as a key script names it; scene and state -1 for
//                      a frame shown before the first scene exists (start-up's picture). Ahead of
//                      the frame line, when the menus' cursor has moved since the last frame line
//                      (or a scene's first frame shows): "cursor <column> <row>". And a line for
//                      each modal loop as it opens and as it ends:
//                        modal open <kind> <id>   once it shows and has read its input: a key
//                                                 sent from now on reaches it
//                        modal end <kind> <id>    its loop is over
//                      kind: dialog (the start-up dialog, the name box, the file chooser), menu
//                      (the window's menu), box (a box drawn in the window: the quit question, a
//                      failure, a second start's question), system-box (the system's box in a
//                      process of its own: only its end is told); id: the dialog's resource id
//                      (102 name box, 103 start-up, 30001 file chooser, 30002 box, 30003 menu), 0
//                      for a system box
//   --keys=FILE        keys held at input polls (the key script below)
//   --soundfont=FILE   the SoundFont to load in place of the system's (a slow or blocked one shows
//                      that nothing waits for its load)
//   --test-play        play the stage named on the command line, as the editor's test play does
//   --frame-clock      with --headless: the program's time moves by one frame time at each presented
//                      frame and by nothing else, so frames follow each other as fast as they are
//                      drawn (a long run that is not about timing ends sooner)
// --frames and --print-frames count the frames in a window as well, on their way to it.
// and --help, which asks for the usage.
//
// A key script has a line per change, virtual-key numbers after a poll number:
//   <poll> <vk> ...        the keys held at that input poll (a poll without a line holds none)
//   <from>-<to> <vk> ...   held at each poll from..to
//   <from>- <vk> ...       held from that poll until the next section begins
//   @<scene> [<state>]     a new section: it begins at the first poll, after the section before began,
//                          at which that scene (in that state, when named) runs, and its polls count
//                          from there (0 at that poll). Polls ahead of the first section count from
//                          the run's start (1 the first).
//   # ...                  a comment
// A road through the game's scenes thus waits for each scene however long the one before lasts.
#pragma once
#include <climits>
#include <set>
#include <string>
#include <utility>
#include <vector>

// A parsed key script.
struct KeyScript {
  static constexpr int kUntilNextSection = -1;
  struct Hold {
    int from = 0;
    int to = 0;  // kUntilNextSection: as long as the section lasts
    std::set<int> keys;
    bool operator==(const Hold&) const = default;
  };
  struct Section {
    int scene = -1;  // -1: the run's start (the first section only)
    int state = -1;  // -1: any state of the scene
    std::vector<Hold> holds;
    bool operator==(const Section&) const = default;
  };
  std::vector<Section> sections;
  bool Empty() const {
    for (const Section& s : sections)
      if (!s.holds.empty()) return false;
    return true;
  }
  bool operator==(const KeyScript&) const = default;
};

// Follows a key script through a run: the keys of each poll, given the scene and its state at it.
class KeyScriptPlayer {
 public:
  explicit KeyScriptPlayer(KeyScript script) : script_(std::move(script)) {}
  std::set<int> KeysAt(int poll, int scene, int state);

 private:
  KeyScript script_;
  size_t section_ = 0;
  int base_ = 0;           // the poll that the current section counts from
  int begunAt_ = INT_MIN;  // the poll at which the last section began
};

struct HeadlessSwitches {
  bool headless = false;
  int frameLimit = 0;  // 0: no limit
  bool printFrames = false;
  KeyScript keys;
  std::string soundFont;  // empty: the system's
  // --test-play: start as the editor's test play (show command 5), playing the named stage.
  bool testPlay = false;
  // --frame-clock: time moves by presented frames (headless only).
  bool frameClock = false;
  // --help: print the usage and end.
  bool help = false;
};

// Takes the switches of the arguments (argv[1] onwards) into `out` and the stage to play into `stage`.
// False, with a line on standard error, for an unknown or malformed switch, an unreadable key file, a
// stage without --test-play, --test-play without a stage, more than one stage, or --frame-clock
// without --headless.
bool ParseHeadlessSwitches(int argc, char** argv, HeadlessSwitches& out, std::string& stage);

// Parses a key script (the text of a --keys file); false for a malformed line.
bool ParseKeyScript(const std::string& text, KeyScript& script);

// Sets the process up for the run the switches ask for, before WinMain; a run with no switch is left
// as it is. EndHeadlessRun after WinMain writes the boxes shown to standard error, in UTF-8.
void StartHeadlessRun(const HeadlessSwitches& switches);
void EndHeadlessRun();
// Between the two, for a --headless run: the program has no window and nobody sees it. Such a run
// has no window place to keep, and a start-up dialog that nobody can answer starts with its own
// choice.
bool RunWithoutWindow();
