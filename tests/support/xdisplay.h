// A virtual X display of a test's own (Xvfb), with a window manager (openbox) when asked, so that the
// player runs in a real window: keys and clicks reach it through the X test extension (xdotool) as a
// keyboard and a mouse send them, and the screen can be read back as a picture.
//
// A display starts only in a test that runs in the window steps of scripts/test.sh (CTest label
// "window", whose tests have PLAYER_WINDOW_STEP=1 in their environment): a window keeps to its own
// pace only with no build beside it. The label follows from this header: the suites of a source that
// includes it (or a header of tests/ that does) are labelled so, but for those named "Headless..."
// (tests/support/list_suites.cmake).
// Elsewhere Start fails the test and says so; by hand, run such a test with PLAYER_WINDOW_STEP=1.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "support/process.h"

class VirtualDisplay {
 public:
  // True when Xvfb, xdotool, xwininfo and (for a window manager) openbox are installed.
  static bool Available(bool windowManager = false);

  VirtualDisplay() = default;
  ~VirtualDisplay() { Stop(); }
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;

  // Starts a server on the first free display number, `screen` as Xvfb takes it ("1024x768x24"),
  // with more of the server's arguments when given, and the window manager when asked; `work` is a
  // folder for the servers' output. The server's key repeat is off: a key held while the machine is
  // busy repeats only as the game's own repeat does.
  bool Start(const std::string& work, bool windowManager = false, const std::string& screen = "1024x768x24",
             const std::vector<std::string>& serverArgs = {});
  // True in the window steps; otherwise false, after failing the test with why.
  static bool InWindowStep();
  // Ends the window manager and the server at once, as a desktop session that goes away does.
  void Stop();
  bool Running() const { return server_ != nullptr; }
  // ":N", for DISPLAY.
  const std::string& Name() const { return name_; }
  // The server's pid, for a test that ends it as a crash would.
  pid_t ServerPid() const { return server_ ? server_->Pid() : -1; }
  // What the server has written so far (with "-audit 2" among its arguments, each client's connection
  // and its end).
  std::string ServerLog() const { return server_ ? server_->Err() : std::string(); }

  // Runs a command with DISPLAY set to this display and waits for it; its exit code, the output in `out`.
  int Run(std::vector<std::string> args, std::string* out = nullptr) const;
  // xdotool's key names ("Return", "Escape", "Down", "alt+space"), one after the other.
  bool Keys(const std::vector<std::string>& keys, int delayMs = 60) const;
  // A key held for `holdMs`, as a finger holds it: the game reads the keys once a frame, where a tap
  // may fall between two reads. Press, hold and release are one xdotool command, so that a busy
  // machine cannot stretch the hold into the game's key repeat.
  bool HoldKey(const std::string& key, int holdMs = 150) const;
  // Keys held so one after another, with a pause between them, in one command as well.
  bool HoldKeys(const std::vector<std::string>& keys, int holdMs = 150) const;
  // The window of a process, searched until it is mapped (0 after `seconds`).
  unsigned long WaitForWindow(int pid, int seconds) const;
  // The window's position and size on the screen (its client area, as X sees the window, inside the
  // frame of a window manager).
  bool Geometry(unsigned long window, int* x, int* y, int* width, int* height) const;
  // The whole screen as a PNG file.
  bool Screenshot(const std::string& png) const;
  // True when ImageMagick's import, which Pixels and Screenshot use, is installed.
  static bool CanReadPixels();
  // A rectangle of the screen as it shows now, 0xRRGGBB row after row.
  bool Pixels(int x, int y, int width, int height, std::vector<uint32_t>* out) const;

 private:
  std::string work_, name_;
  Process* server_ = nullptr;
  Process* manager_ = nullptr;
};
