#include "support/xdisplay.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace {

bool OnPath(const std::string& program) { return !FindProgram(program).empty(); }

// The most a command of the display's (or the window manager's start) may take.
constexpr int kCommandLimitSeconds = 60;

}  // namespace

bool VirtualDisplay::Available(bool windowManager) {
  return OnPath("Xvfb") && OnPath("xdotool") && OnPath("xwininfo") && (!windowManager || OnPath("openbox"));
}

bool VirtualDisplay::InWindowStep() {
  const char* step = std::getenv("PLAYER_WINDOW_STEP");
  if (step && std::string(step) == "1") return true;
  ADD_FAILURE() << "This test starts a virtual display outside the window steps (PLAYER_WINDOW_STEP=1 is not "
                   "set). CTest gives it to the suites of a source that includes support/xdisplay.h (or a header "
                   "of tests/ that does) and runs them in the steps asan-window and tsan-window of "
                   "scripts/test.sh; run by hand, set PLAYER_WINDOW_STEP=1.";
  return false;
}

bool VirtualDisplay::Start(const std::string& work, bool windowManager, const std::string& screen,
                           const std::vector<std::string>& serverArgs) {
  Stop();
  if (!InWindowStep()) return false;
  work_ = work;
  // Xvfb writes the number of the first free display to the descriptor it is given.
  int fds[2];
  if (pipe(fds) != 0) return false;
  const std::string fd = std::to_string(fds[1]);
  std::vector<std::string> env = ChildEnvironment(std::getenv("HOME") ? std::getenv("HOME") : "/tmp");
  {
    // The pipe's write end stays open in the server: the launcher passes on descriptors without
    // FD_CLOEXEC (and keeps none of them).
    // Without -noreset the server starts anew whenever its last client leaves (a player that ended,
    // an xdotool call), and a client that connects meanwhile is refused.
    // -r: no key repeat of the server's.
    std::vector<std::string> args{"Xvfb", "-displayfd", fd, "-noreset", "-r", "-screen", "0", screen, "-nolisten", "tcp"};
    args.insert(args.end(), serverArgs.begin(), serverArgs.end());
    server_ = new Process(args, work, env, work + "/xvfb");
  }
  close(fds[1]);
  std::string number;
  char c;
  while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  if (number.empty() || !server_->Running()) {
    Stop();
    return false;
  }
  name_ = ":" + number;
  if (windowManager) {
    env.push_back("DISPLAY=" + name_);
    manager_ = new Process({"openbox"}, work, env, work + "/openbox");
    // The manager is ready once it has taken the root window's substructure: wait for its check window
    // (a manager that never gets there, or ends, fails the start rather than letting a test go on
    // without it).
    for (const double end = NowSeconds() + kCommandLimitSeconds;; usleep(25 * 1000)) {
      std::string out;
      if (Run({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}, &out) == 0 && out.find("window id") != std::string::npos)
        break;
      if (!manager_->Running() || NowSeconds() >= end) {
        Stop();
        return false;
      }
    }
    // On a display just started, a key of the manager's own (Alt+F4) that is the first key the test
    // extension ever sends is now and then lost on a busy machine, never a later one: one key that
    // does nothing goes first, before any window shows (the manager takes its events in order, so it
    // has had this one by the time it shows the player's window).
    if (!Keys({"Shift_L"}, 0)) {
      Stop();
      return false;
    }
  }
  return true;
}

void VirtualDisplay::Stop() {
  if (manager_) {
    kill(manager_->Pid(), SIGKILL);
    delete manager_;
    manager_ = nullptr;
  }
  if (server_) {
    kill(server_->Pid(), SIGKILL);
    delete server_;
    server_ = nullptr;
  }
}

int VirtualDisplay::Run(std::vector<std::string> args, std::string* out) const {
  std::vector<std::string> env = ChildEnvironment(std::getenv("HOME") ? std::getenv("HOME") : "/tmp");
  env.push_back("DISPLAY=" + name_);
  static int serial = 0;
  const std::string base = work_ + "/cmd" + std::to_string(getpid()) + "_" + std::to_string(++serial);
  Process p(args, work_, env, base);
  // A tool that waits for something that never comes (a window that never shows or moves) fails the
  // step rather than hanging the test; the process is killed when `p` goes.
  const int code = p.WaitFor(kCommandLimitSeconds) ? p.Wait() : -1;
  if (out) *out = p.Out();
  unlink((base + ".out").c_str());
  unlink((base + ".err").c_str());
  return code;
}

bool VirtualDisplay::Keys(const std::vector<std::string>& keys, int delayMs) const {
  for (const std::string& key : keys) {
    if (Run({"xdotool", "key", "--delay", "0", key}) != 0) return false;
    usleep(delayMs * 1000);
  }
  return true;
}

bool VirtualDisplay::HoldKey(const std::string& key, int holdMs) const { return HoldKeys({key}, holdMs); }

bool VirtualDisplay::HoldKeys(const std::vector<std::string>& keys, int holdMs) const {
  char hold[32];
  std::snprintf(hold, sizeof hold, "%.3f", holdMs / 1000.0);
  std::vector<std::string> args{"xdotool"};
  for (const std::string& key : keys) {
    if (args.size() > 1) args.insert(args.end(), {"sleep", "0.3"});
    args.insert(args.end(), {"keydown", key, "sleep", hold, "keyup", key});
  }
  return Run(args) == 0;
}

unsigned long VirtualDisplay::WaitForWindow(int pid, int seconds) const {
  const double end = NowSeconds() + seconds;
  while (NowSeconds() < end) {
    std::string out;
    if (Run({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid)}, &out) == 0 && !out.empty())
      return std::stoul(out.substr(0, out.find('\n')));
    usleep(50 * 1000);
  }
  return 0;
}

bool VirtualDisplay::Geometry(unsigned long window, int* x, int* y, int* width, int* height) const {
  // xwininfo reports the window's own place on the root: xdotool adds the frame of a window
  // manager to it once more.
  std::string out;
  if (Run({"xwininfo", "-id", std::to_string(window)}, &out) != 0) return false;
  std::stringstream lines(out);
  std::string line;
  int found = 0;
  while (std::getline(lines, line)) {
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string key = line.substr(0, colon);
    key.erase(0, key.find_first_not_of(' '));
    const int value = std::atoi(line.c_str() + colon + 1);
    if (key == "Absolute upper-left X") *x = value, ++found;
    if (key == "Absolute upper-left Y") *y = value, ++found;
    if (key == "Width") *width = value, ++found;
    if (key == "Height") *height = value, ++found;
  }
  return found == 4;
}

bool VirtualDisplay::Screenshot(const std::string& png) const {
  return Run({"import", "-window", "root", png}) == 0;
}

bool VirtualDisplay::CanReadPixels() { return OnPath("import"); }

bool VirtualDisplay::Pixels(int x, int y, int width, int height, std::vector<uint32_t>* out) const {
  static int serial = 0;
  const std::string file = work_ + "/pixels" + std::to_string(getpid()) + "_" + std::to_string(++serial) + ".rgb";
  const std::string crop = std::to_string(width) + "x" + std::to_string(height) + "+" + std::to_string(x) + "+" +
                           std::to_string(y);
  const bool taken = Run({"import", "-window", "root", "-crop", crop, "+repage", "-depth", "8", "rgb:" + file}) == 0;
  const std::string bytes = taken ? ReadWholeFile(file) : std::string();
  unlink(file.c_str());
  if (bytes.size() != static_cast<size_t>(width) * height * 3) return false;
  out->resize(static_cast<size_t>(width) * height);
  for (size_t i = 0; i < out->size(); ++i)
    (*out)[i] = static_cast<uint32_t>(static_cast<uint8_t>(bytes[3 * i])) << 16 |
                static_cast<uint32_t>(static_cast<uint8_t>(bytes[3 * i + 1])) << 8 |
                static_cast<uint8_t>(bytes[3 * i + 2]);
  return true;
}
