// Why an X display refuses this program, and standard error held aside while the display library is
// given a display: the library writes a server's refusal there by itself, once for each try, where
// the program has one line of its own to say. Nothing is linked for the library; it is loaded only to
// ask, and asked only after a display did not open.
#pragma once
#include <string>

namespace x11refusal {

// The server's reason when the display named refuses a connection (for want of the authorization it
// asks for, say), "" when it takes one, cannot be reached or cannot be asked. The library's own words
// on standard error are kept off it meanwhile.
std::string Refusal(const char* display);

// Standard error as the program was given it: while a HeldStderr holds it, the descriptor it keeps
// aside, for a line that must reach the terminal then (the process ends); else STDERR_FILENO.
int StandardErrorAsGiven();

// While it lives (and `hold` is true), standard error is a file in memory: what is written there
// meanwhile is given back by End, which puts standard error back. For a step that runs before the
// program's threads write there (the start of the display): another thread's line meanwhile would
// be held as well.
class HeldStderr {
 public:
  explicit HeldStderr(bool hold);
  ~HeldStderr();
  HeldStderr(const HeldStderr&) = delete;
  HeldStderr& operator=(const HeldStderr&) = delete;
  std::string End();

 private:
  int kept_ = -1;
  int capture_ = -1;
};

}  // namespace x11refusal
